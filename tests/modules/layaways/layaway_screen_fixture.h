/*
 * Shared ground for layaway screen tests: it fills the database with a client, a product and its
 * stock, and offers shortcuts for opening a shift, creating a layaway directly and working the
 * dialogs. The database helpers run through the repositories and return when the work is done. The
 * keyboard helpers act on the widget that has the focus, so a test must wait for the right focus
 * before typing.
 */
#pragma once

#include "../shell_fixture.h"
#include "repositories/cash_register_repository.h"
#include "repositories/layaway_repository.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

namespace korvel::test {

/**
 * The container with the owner signed in, the client "Ana" and the product "Taza" (10.50, 20 pieces),
 * and helpers that lay goods away and drive dialogs by keyboard.
 */
class LayawayScreenFixture : public ShellFixture
{
protected:
    // The stock row names the product by its id, so the product goes in first.
    LayawayScreenFixture()
    {
        signIn(QStringLiteral("local-admin"));
        executeAndWait(QStringLiteral("INSERT INTO clients (id, name) VALUES ('c-1', 'Ana')"));
        executeAndWait(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents)"
                                      " VALUES ('p-taza', 'T1', 'Taza', 1050)"));
        executeAndWait(
            QStringLiteral("INSERT INTO product_stock (id, product_id, quantity) VALUES ('s-1', 'p-taza', 20)"));
    }

    // The returned register's id is what layAway needs for its deposit.
    CashRegister openShift()
    {
        const QString deviceId = services.deviceId();
        return runAndWait(
            [deviceId](Repositories& r) { return r.cashRegisters().open(deviceId, 0, QStringLiteral("local-admin")); });
    }

    /** Lays away @p quantity cups for Ana with a cash deposit into @p registerId. */
    Layaway layAway(double quantity, qint64 depositCents, const QString& registerId)
    {
        // Read here and copied into the lambda, which then needs nothing from the fixture.
        const QString deviceId = services.deviceId();
        return runAndWait([=](Repositories& r) {
            const Product cup = *r.database().connection().selectOne<ProductsTable>(
                QStringLiteral("SELECT * FROM products WHERE id = 'p-taza'"));
            // The unit price is fixed at 1050 and not taken from the product just read, so 2 cups
            // come to 2100 even if a test changes the product's price.
            return r.layaways().create({.clientId = QStringLiteral("c-1"),
                                        .deviceId = deviceId,
                                        .deposit = {.cents = depositCents, .registerId = registerId},
                                        .lines = {{cup, quantity, 1050}},
                                        .userId = QStringLiteral("local-admin")});
        });
    }

    template <typename Dialog = QDialog> Dialog* visibleDialog(QWidget* parent, const QString& name) const
    {
        return visibleChild<Dialog>(parent, name);
    }
    // Messages are read per context: one shown on a dialog is looked up with that dialog, one on
    // the page with the page.
    static QString snack(QWidget* context) { return SnackBar::of(context)->currentMessage(); }
    static QString text(QWidget* parent, const QString& name) { return labelText(parent, name); }
    // Some widget must have the focus, as there is no check for null here or in press.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // An empty name when nothing has the focus, so it can be polled while a window is opening or
    // closing.
    static QString focusedName()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
};

} // namespace korvel::test
