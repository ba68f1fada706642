#pragma once

#include "../shell_fixture.h"
#include "repositories/product_repository.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace korvel::test {

/** The pricing screens over the shell fixture, signed in as the owner. */
class PricingScreensTest : public ShellFixture
{
protected:
    PricingScreensTest() { signIn(QStringLiteral("local-admin")); }
    ~PricingScreensTest() override { window.close(); }

    /** A product with this cost and sale price; archived or inactive when asked. */
    Product addProduct(const QString& name, std::optional<qint64> cost, qint64 sale = 1000, bool active = true,
                       bool archived = false, std::optional<QString> categoryId = {},
                       std::optional<qint64> wholesale = {})
    {
        return runAndWait([=](Repositories& r) {
            const Product created = r.products().create({.name = name,
                                                         .salePriceCents = sale,
                                                         .unit = QStringLiteral("kg"),
                                                         .categoryId = categoryId,
                                                         .costPriceCents = cost,
                                                         .wholesalePriceCents = wholesale});
            r.database().connection().execute(
                QStringLiteral("UPDATE products SET active = ?, archived = ? WHERE id = ?"),
                {active, archived, created.id});
            return *r.products().getById(created.id);
        });
    }

    Product productById(const QString& id)
    {
        return *runAndWait([id](Repositories& r) { return r.products().getById(id); });
    }

    qint64 scalar(const QString& sql)
    {
        return runAndWait([sql](Repositories& r) { return r.database().connection().scalar(sql)->toInteger(); });
    }

    QWidget* target() { return keyTarget(window); }
    void key(Qt::Key k) { QTest::keyClick(target(), k); }
    /** Replaces the text of the focused field by typing. */
    void retype(const QString& text)
    {
        auto* field = qobject_cast<QLineEdit*>(target());
        ASSERT_NE(field, nullptr) << describe(target());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    /** Gives @p widget the focus and presses @p k on it. */
    void press(QWidget* widget, Qt::Key k)
    {
        ASSERT_NE(widget, nullptr);
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, k);
    }

    QWidget* modal() { return QApplication::activeModalWidget(); }
    bool modalNamed(const QString& name) { return modal() && modal()->objectName() == name; }
    /** Presses the button named @p name of the open modal dialog with the keyboard. */
    void pressInModal(const QString& name)
    {
        QWidget* dialog = modal();
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        press(button, Qt::Key_Space);
    }

    /** The message the screen said last: refusals wait their turn behind the ones shown before them. */
    QString snack()
    {
        const SnackBar* bar = SnackBar::of(&window);
        return bar->pendingCount() > 0 ? bar->pendingMessages().last() : bar->currentMessage();
    }
};

} // namespace korvel::test
