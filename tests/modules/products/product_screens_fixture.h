#pragma once

#include "../shell_fixture.h"
#include "modules/products/presentation/product_form_screen.h"
#include "repositories/product_repository.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace korvel::test {

/** The product screens over the shell fixture, signed in as the owner with the product modules on. */
class ProductScreensTest : public ShellFixture
{
protected:
    ProductScreensTest()
    {
        setModules({ModuleKey::advancedProducts, ModuleKey::productPresentations, ModuleKey::specialPrices});
        signIn(QStringLiteral("local-admin"));
    }

    /** Runs @p act on the next modal dialog as soon as it opens (dialogs block in exec()). */
    void onNextDialog(std::function<void(QDialog*)> act)
    {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            act(dialog);
        });
        poll->start(10);
    }

    /** Presses @p key on the widget that has the focus. */
    void press(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    void typeInFocus(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }

    QString focusName() const
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    template <typename T = QLineEdit> T* field(QWidget* screen, const QString& name)
    {
        T* found = screen->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    ProductFormScreen* openEmbeddedForm()
    {
        auto* form = new ProductFormScreen(services, std::nullopt, true);
        show(form);
        EXPECT_TRUE(newFormReady(form));
        return form;
    }

    /**
     * Waits until the new product's @p form shows its fields with the keyboard in its code. The code field
     * takes the keyboard at once; the fields show only once the families arrive, apart.
     */
    bool newFormReady(ProductFormScreen* form)
    {
        auto* save = form->findChild<QWidget*>(QStringLiteral("saveProductButton"));
        return waitUntil([&] { return focusName() == QStringLiteral("productCodeLineEdit") && save->isVisible(); });
    }

    Product storedProduct(const QString& code)
    {
        return *runAndWait([code](Repositories& r) { return r.products().findByCode(code); });
    }

    Product addProduct(const QString& name, qint64 price, const QString& code)
    {
        return runAndWait([name, price, code](Repositories& r) {
            return r.products().create({.codes = {{code, QStringLiteral("upc_primary")}},
                                        .name = name,
                                        .salePriceCents = price,
                                        .unit = QStringLiteral("pieza")});
        });
    }

    QString snack() { return SnackBar::of(&window)->currentMessage(); }
};

} // namespace korvel::test
