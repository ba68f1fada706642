/*
 * Gives the stock screen tests three kinds of helpers on top of the shell fixture. The first seed
 * products and families and read quantities back through runAndWait, so a test checks the database
 * and not only the screen. The second send keys and clicks to whatever holds the focus or is
 * modal. The last read dialogs and snack bar messages.
 */
#pragma once

#include "../shell_fixture.h"
#include "modules/management/presentation/adjust_stock_dialog.h"
#include "repositories/family_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace korvel::test {

/** The stock screens over the shell fixture, signed in as the owner with the inventory module on. */
class StockScreensTest : public ShellFixture
{
protected:
    StockScreensTest()
    {
        setModules({ModuleKey::inventory});
        signIn(QStringLiteral("local-admin"));
    }

    // Runs before the base fixture's destructor, so the window closes while everything the base
    // holds still exists.
    ~StockScreensTest() override { window.close(); }

    /** A product with one barcode, its cost, a sale price of $20.00 and @p stock in its own stock row. */
    Product addProduct(const QString& name, const QString& code, std::optional<qint64> cost = 800, double stock = 0,
                       std::optional<QString> familyId = {}, const QString& unit = QStringLiteral("pieza"))
    {
        return runAndWait([=](Repositories& r) {
            const Product created = r.products().create({.codes = {{code, QStringLiteral("upc_primary")}},
                                                         .name = name,
                                                         .salePriceCents = 2000,
                                                         .unit = unit,
                                                         .familyId = familyId,
                                                         .costPriceCents = cost});
            // The quantity is set by SQL, bypassing the inventory repository. An UPDATE adds no
            // row, so this relies on create() having made the product's stock row.
            r.database().connection().execute(
                QStringLiteral("UPDATE product_stock SET quantity = ? WHERE product_id = ?"), {stock, created.id});
            // Read again after the update, so the caller gets the product as stored and not the
            // copy made before the stock was set.
            return *r.products().getById(created.id);
        });
    }

    Family addFamily(const QString& id, const QString& name, const QString& mode)
    {
        // The three-argument arg() fills the markers in one pass, so a "%3" inside a name is not
        // replaced in turn.
        executeAndWait(QStringLiteral("INSERT INTO families (id, name, inventory_mode) VALUES ('%1', '%2', '%3')")
                           .arg(id, name, mode));
        return *runAndWait([id](Repositories& r) { return r.families().getById(id); });
    }

    double stockOf(const QString& productId)
    {
        return runAndWait([productId](Repositories& r) { return r.inventory().getProductQuantity(productId); });
    }
    double bagOf(const QString& familyId)
    {
        return runAndWait([familyId](Repositories& r) { return r.inventory().watchSharedFamilyBag(familyId); });
    }
    // The result is dereferenced unchecked, so the id must belong to an existing product.
    Product productById(const QString& productId)
    {
        return *runAndWait([productId](Repositories& r) { return r.products().getById(productId); });
    }
    // Counts quantity changes of all products together, so a check on one action has to compare
    // the count before and after it.
    qint64 stockAuditRows()
    {
        return runAndWait([](Repositories& r) {
            return r.database()
                .connection()
                .scalar(QStringLiteral("SELECT count(*) FROM audit_logs WHERE field_name = 'quantity'"))
                ->toInteger();
        });
    }

    // Looked up again on each call, so keys follow the focus when an earlier key has moved it.
    QWidget* target() { return keyTarget(window); }
    void type(const QString& text) { QTest::keyClicks(target(), text); }
    void key(Qt::Key k) { QTest::keyClick(target(), k); }
    /** Replaces the text of the focused field. */
    void retype(const QString& text)
    {
        auto* field = qobject_cast<QLineEdit*>(target());
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(field, nullptr);
        field->selectAll();
        // Deleting the selection first clears the field even when the new text is empty and no key
        // follows.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    QString focusName() { return target() ? target()->objectName() : QString(); }

    // Null when nothing is modal or the modal widget is not a QDialog.
    QDialog* modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }
    /** Clicks the button named @p name of the open modal dialog. */
    void clickInModal(const QString& name)
    {
        QDialog* dialog = modal();
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    AdjustStockDialog* adjustDialog() { return window.findChild<AdjustStockDialog*>(); }

    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    QString snackIn(QWidget* widget) { return SnackBar::of(widget)->currentMessage(); }
};

} // namespace korvel::test
