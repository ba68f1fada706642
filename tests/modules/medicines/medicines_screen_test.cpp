/*
 * Uses the medicines screen mostly as a keyboard user would: receiving lots, opening medicines to
 * see their lots, switching views, and marking lots defective. Data is put in through the
 * repositories, by SQL or through the dialog, and the tests then wait, because lists and messages
 * follow a change with some delay. Medicines and lots in the main list are rows of a model, so
 * tests find them by key or position and read their roles. What was written is checked by reading
 * the lots and the stock back from the database.
 */
#include "medicines_screen_fixture.h"
#include "modules/medicines/presentation/receive_medicine_dialog.h"
#include "shared/widgets/enter_clicks_buttons.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

// Adds the steps for opening the receiving dialog and filling it in, which the tests below share.
class ReceiveLotTest : public MedicinesScreenTest
{
protected:
    // The dialog is modal, so it is looked up as the active modal widget. The wait also covers the
    // focus on the product field, because typeLot types into whatever has the keyboard. After a
    // failed wait the result may be null.
    ReceiveMedicineDialog* openDialog(QWidget* screen)
    {
        pressSpaceOn(shownButton(screen, u"addInventoryButton"_s));
        ReceiveMedicineDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = qobject_cast<ReceiveMedicineDialog*>(QApplication::activeModalWidget());
            return dialog && focusName() == u"productLineEdit"_s;
        }));
        return dialog;
    }

    /** Types the product, the lot and the quantity, each ended with Enter. */
    void typeLot(const QString& product, const QString& lot, const QString& quantity)
    {
        // Text goes to the focused widget, so the focus is checked after each Enter; with another
        // field order the lot number would end up in the wrong field.
        typeInFocus(product);
        press(Qt::Key_Return);
        EXPECT_EQ(focusName(), u"lotNumberLineEdit"_s);
        typeInFocus(lot);
        press(Qt::Key_Return);
        EXPECT_EQ(focusName(), u"quantityLineEdit"_s);
        typeInFocus(quantity);
        // Enter on the last field submits the dialog.
        press(Qt::Key_Return);
    }
};

TEST_F(ReceiveLotTest, AQuantityWithACommaIsReceivedByKeyboard)
{
    // Only this medicine receives a lot. The second one shows that the typed text picks the right
    // product and that a medicine without lots is listed as well.
    const Product amoxicilina = addMedicine(u"Amoxicilina"_s, u"AMX"_s);
    addMedicine(u"Paracetamol"_s, u"PCM"_s);
    QWidget* screen = openScreen();
    ReceiveMedicineDialog* dialog = openDialog(screen);
    ASSERT_NE(dialog, nullptr);
    // The expiry starts a year ahead.
    EXPECT_EQ(dialog->expiry().date(), QDateTime::currentDateTime().addSecs(31'536'000).date());

    // Part of the name is enough to find the product, the spaces around the lot number are
    // dropped, and the comma is read as a decimal mark. 3,0 is a whole number, so it passes the
    // rule for products sold by the piece that refuses 0,5.
    typeLot(u"amox"_s, u" L-1 "_s, u"3,0"_s);
    ASSERT_TRUE(waitUntil([&] { return snack() == u"Lote registrado."_s; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const std::vector<MedicineBatch> received = lots();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].productId, amoxicilina.id);
    EXPECT_EQ(received[0].lotNumber, u"L-1"_s);
    // The lot and the stock of the product are stored apart, and receiving must raise both by the
    // same 3.
    EXPECT_EQ(received[0].quantity, 3.0);
    EXPECT_EQ(stock(amoxicilina.id), 3.0);
    EXPECT_EQ(shownMedicines(screen, 2), (QStringList {u"Amoxicilina"_s, u"Paracetamol"_s}));
}

TEST_F(ReceiveLotTest, AnIncompleteDialogStaysOpenAndEscapeCancelsIt)
{
    addMedicine(u"Amoxicilina"_s, u"AMX"_s);
    QWidget* screen = openScreen();
    ReceiveMedicineDialog* dialog = openDialog(screen);
    ASSERT_NE(dialog, nullptr);
    press(Qt::Key_Tab); // no product chosen
    typeInFocus(u"L-1"_s);
    press(Qt::Key_Return);
    typeInFocus(u"2"_s);
    press(Qt::Key_Return);
    // Lot and quantity are filled in by now, so the missing product alone is enough to bring up
    // this message.
    auto* error = dialog->findChild<QLabel*>(u"receiveErrorLabel"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Selecciona producto, lote y cantidad válida."_s);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);

    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(lots().empty());
}

// Half a box of a medicine sold by the piece once took its stock from 0 to 0.5.
TEST_F(ReceiveLotTest, HalfABoxSoldByThePieceIsRefusedWithNothingWritten)
{
    const Product amoxicilina = addMedicine(u"Amoxicilina"_s, u"AMX"_s);
    QWidget* screen = openScreen();
    ASSERT_NE(openDialog(screen), nullptr);
    // 0,5 is a readable quantity, so the refusal comes as a snack message and not in the error
    // label of the dialog.
    typeLot(u"amox"_s, u"L-1"_s, u"0,5"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return snack() == u"Este producto se vende por pieza: la cantidad debe ser un número entero."_s; }));
    EXPECT_TRUE(lots().empty());
    // Lot and stock are checked separately, since a refusal that came between the two writes would
    // leave one of them changed.
    EXPECT_EQ(stock(amoxicilina.id), 0.0);
}

TEST_F(ReceiveLotTest, AnInfiniteQuantityIsRefusedWithNothingWritten)
{
    const Product amoxicilina = addMedicine(u"Amoxicilina"_s, u"AMX"_s);
    QWidget* screen = openScreen();
    QDialog* dialog = openDialog(screen);
    ASSERT_NE(dialog, nullptr);
    typeLot(amoxicilina.internalCode, u"L-9"_s, u"inf"_s); // found by its internal code
    // No quantity at all, as every quantity is read: the dialog says so and stays.
    auto* error = dialog->findChild<QLabel*>(u"receiveErrorLabel"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(lots().empty());
    EXPECT_EQ(stock(amoxicilina.id), 0.0);
}

TEST_F(MedicinesScreenTest, LotRowsShowTheirStateOnceTheMedicineOpens)
{
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    // The lot with the later expiry is received first, yet the rows below start with yesterday's:
    // lots are listed by expiry and not by arrival.
    receiveLot(product, u"HOY"_s, 0, 2);
    receiveLot(product, u"AYER"_s, -1, 1);
    // What sales left of yesterday's lot: a hair over one box, shown as the box it rounds to.
    executeAndWait(u"UPDATE medicine_batches SET quantity = 1.0004 WHERE lot_number = 'AYER'"_s);
    // Keeps the stock in step with the lots, 2 + 1.0004 = 3.0004, which the subtitle shows as 3.
    executeAndWait(u"UPDATE product_stock SET quantity = 3.0004 WHERE product_id = '"_s + product.id + u"'"_s);
    addMedicine(u"Naproxeno"_s, u"NAP"_s);
    QWidget* screen = openScreen();
    ASSERT_EQ(shownMedicines(screen, 2), (QStringList {u"Loratadina"_s, u"Naproxeno"_s}));
    const QModelIndex loratadina = rowOf(screen, u"tile:"_s + product.id);
    EXPECT_EQ(loratadina.data(MedicineListModel::SubtitleRole).toString(), u"2 lotes · 3 pieza"_s);
    EXPECT_FALSE(loratadina.data(MedicineListModel::ExpandedRole).toBool());
    // With everything closed there is one row for each medicine.
    EXPECT_EQ(model(screen).rowCount(), 2);

    pressOnRow(screen, loratadina);
    ASSERT_TRUE(model(screen).isExpanded(product.id));
    // The open medicine adds its two lots right below itself: two medicines and two lots make four
    // rows.
    ASSERT_EQ(model(screen).rowCount(), 4);
    QStringList rows;
    // Row 0 is the medicine, so its lots are rows 1 and 2.
    for (int row : {1, 2})
        rows.append(model(screen).index(row).data(MedicineListModel::SubtitleRole).toString());
    const QString day = QDate::currentDate().toString(u"dd/MM/yyyy"_s);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"dd/MM/yyyy"_s);
    EXPECT_EQ(rows, (QStringList {u"Caduca "_s + yesterday + u" · Caducado · venta bloqueada"_s,
                                  u"Caduca "_s + day + u" · Próximo a caducar"_s}));
    // The two lots above pushed this medicine from row 1 to row 3.
    EXPECT_EQ(model(screen).index(3).data().toString(), u"Naproxeno"_s);

    // A medicine without lots says so; Left closes an open one.
    pressOnRow(screen, model(screen).index(3), Qt::Key_Right);
    // The notice is a row of its own below the medicine, so there are five rows at this point.
    EXPECT_EQ(model(screen).index(4).data().toString(), u"Sin lotes registrados."_s);
    pressOnRow(screen, rowOf(screen, u"tile:"_s + product.id), Qt::Key_Left);
    // Closing Loratadina takes its two lots away and leaves the two medicines and the notice, 5 -
    // 2 = 3.
    EXPECT_EQ(model(screen).rowCount(), 3);
}

TEST_F(MedicinesScreenTest, ThousandsOfMedicinesCostNoMoreWidgetsThanThree)
{
    // The first three letters serve as the product code, which keeps the codes different.
    for (const QString& name : {u"Amoxicilina"_s, u"Loratadina"_s, u"Naproxeno"_s})
        receiveLot(addMedicine(name, name.left(3)), u"L-1"_s, 30, 2);
    QWidget* screen = openScreen();
    shownMedicines(screen, 3);
    // One medicine stays open during the whole comparison, so both counts are taken in the same
    // state.
    pressOnRow(screen, model(screen).index(0));
    ASSERT_EQ(model(screen).rowCount(), 4);
    // Lets pending work settle first; an object created or deleted late would shift the count that
    // the test compares against.
    QTest::qWait(50);
    // Counts every QObject below the screen and not just widgets, so a helper object for each row
    // would show as well.
    const qsizetype few = screen->findChildren<QObject*>().size();

    // The recursive query yields 1 to 2000. The names "Zeta 0001" to "Zeta 2000" sort after the
    // three existing ones, so row 0 is still the open medicine; the padding keeps them in numeric
    // order.
    executeAndWait(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                   " INSERT INTO products (id, internal_code, name, sale_price_cents)"
                   " SELECT 'med-' || i, 'M' || i, 'Zeta ' || printf('%04d', i), 1000 FROM n"_s);
    // The new products become medicines only with this row; the screen is already open and has to
    // pick them up by itself.
    executeAndWait(u"INSERT INTO medicine_products (product_id) SELECT id FROM products WHERE id LIKE 'med-%'"_s);
    executeAndWait(u"INSERT INTO medicine_batches (id, product_id, lot_number, expires_at, quantity)"
                   " SELECT 'lot-' || id, id, 'Z-' || id, 1893456000, 5 FROM products WHERE id LIKE 'med-%'"_s);
    // The 3 medicines from before and the 2000 new ones.
    ASSERT_TRUE(waitUntil([&] { return model(screen).medicines().size() == 2003; }, 15000));
    QTest::qWait(50);
    EXPECT_EQ(screen->findChildren<QObject*>().size(), few) << "no widget per medicine or lot";
    EXPECT_TRUE(model(screen).index(0).data(MedicineListModel::ExpandedRole).toBool()) << "the open one stays open";
    // The 2003 medicines plus the single lot of the open one; the lots of closed medicines take no
    // rows.
    EXPECT_EQ(model(screen).rowCount(), 2004);
}

TEST_F(MedicinesScreenTest, TheExpiringViewCountsTheDaysLeft)
{
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    // Only this lot is near its expiry; the one 200 days ahead must stay out of the view.
    receiveLot(product, u"MANANA"_s, 1, 4);
    receiveLot(product, u"LEJOS"_s, 200, 4);
    QWidget* screen = openScreen();
    pressSpaceOn(screen->findChild<QPushButton*>(u"filterSegment_1"_s));
    // Looked up again on each try, since the label may not exist until the view has been filled.
    QLabel* subtitle = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        subtitle = screen->findChild<QLabel*>(u"expirySubtitleLabel"_s);
        return subtitle && subtitle->isVisible();
    }));
    // A single label means a single row, so LEJOS is not listed.
    EXPECT_EQ(screen->findChildren<QLabel*>(u"expirySubtitleLabel"_s).size(), 1);
    EXPECT_EQ(subtitle->text(), u"Lote MANANA · Caduca "_s + QDate::currentDate().addDays(1).toString(u"dd/MM/yyyy"_s)
                                    + u" · Faltan 1 días"_s);
    EXPECT_EQ(screen->findChild<QLabel*>(u"expiryQuantityLabel"_s)->text(), u"4 pieza"_s);
}

TEST_F(MedicinesScreenTest, MarkingALotDefectiveIsConfirmedAndReleasingIsNot)
{
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    receiveLot(product, u"L-1"_s, 30, 2);
    QWidget* screen = openScreen();
    shownMedicines(screen, 1);
    pressOnRow(screen, rowOf(screen, u"tile:"_s + product.id));
    // The lot gets its id when it is received, so the id is read back to build the row's key.
    const QString lotKey = u"lot:"_s + lots().front().id;
    // Finds the row by its key on each call, because an index kept from before may no longer be
    // valid once the model reloads.
    const auto toggle = [&] { return rowOf(screen, lotKey).data(MedicineListModel::ToggleRole).toString(); };
    ASSERT_EQ(toggle(), u"Marcar lote defectuoso"_s);

    QString question;
    // The first question is turned down with Escape. The title is taken while the dialog is still
    // open and checked after the key press.
    onNextDialog([&](QDialog* dialog) {
        question = dialog->windowTitle();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    pressOnRow(screen, rowOf(screen, lotKey));
    EXPECT_EQ(question, u"¿Marcar lote defectuoso?"_s);
    // Nothing should happen here, so there is no change to wait for; the pause gives an unwanted
    // write time to land before the lot is read.
    QTest::qWait(50);
    EXPECT_FALSE(lots().front().defective);

    onNextDialog([](QDialog* dialog) { dialog->findChild<QPushButton*>(u"confirmButton"_s)->click(); });
    pressOnRow(screen, rowOf(screen, lotKey));
    ASSERT_TRUE(waitUntil([&] { return toggle() == u"Liberar lote"_s; }));
    EXPECT_TRUE(lots().front().defective);
    EXPECT_EQ(stock(product.id), 2.0) << "a defective lot keeps its stock";
    QListView* list = medicines(screen)->list();
    EXPECT_TRUE(waitUntil([&] { return screen->window()->focusWidget() == list; }));
    EXPECT_EQ(list->currentIndex(), rowOf(screen, lotKey)) << "the keyboard stays on the lot after the list redrew";

    // If releasing the lot did ask, this handler would note it and close the dialog, and the test
    // would fail without hanging on an open question.
    bool asked = false;
    onNextDialog([&](QDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    // Sent to the list without choosing a row again, so it works only if the list kept the lot as
    // its current row.
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return toggle() == u"Marcar lote defectuoso"_s; }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(lots().front().defective);
}

TEST_F(MedicinesScreenTest, TheDefectiveViewListsDefectiveLotsOrTheLotLookedUp)
{
    const Product loratadina = addMedicine(u"Loratadina"_s, u"LOR"_s);
    const Product naproxeno = addMedicine(u"Naproxeno"_s, u"NAP"_s);
    receiveLot(loratadina, u"L-1"_s, 30, 2);
    receiveLot(naproxeno, u"N-7"_s, 30, 3);
    // Marked through the repository before the screen opens, so Loratadina has the only defective
    // lot.
    runAndWait([](Repositories& r) {
        const auto lot = r.database().connection().selectOne<MedicineBatchesTable>(
            u"SELECT * FROM medicine_batches WHERE lot_number = 'L-1'"_s);
        r.medicines().setDefective(*lot, true);
    });
    QWidget* screen = openScreen();
    // openScreen leaves the keyboard in the search field. The text stays there through the
    // following steps and counts again at the end.
    typeInFocus(u"Nap"_s);
    EXPECT_EQ(shownMedicines(screen, 1), QStringList {u"Naproxeno"_s});

    // The search does not apply in the defective view.
    pressSpaceOn(screen->findChild<QPushButton*>(u"filterSegment_2"_s));
    EXPECT_EQ(shownMedicines(screen, 1), QStringList {u"Loratadina"_s});
    auto* lotField = screen->findChild<QLineEdit*>(u"defectiveLotLineEdit"_s);
    ASSERT_TRUE(lotField->isVisible());
    lotField->setFocus();
    typeInFocus(u"n-7"_s);
    // Gives a search started by typing alone time to change the list before it is checked.
    QTest::qWait(30);
    EXPECT_EQ(shownMedicines(screen, 1), QStringList {u"Loratadina"_s}) << "typing alone changes nothing";
    press(Qt::Key_Return);
    // N-7 is not defective; it is listed because it was looked up, with the letter case ignored.
    EXPECT_EQ(shownMedicines(screen, 1), QStringList {u"Naproxeno"_s});
    // The field now holds "n-7x", which no lot has.
    typeInFocus(u"x"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return medicineNames(screen).isEmpty(); }));
    EXPECT_EQ(screen->findChild<QLabel*>(u"medicineListEmpty"_s)->text(), u"No hay medicamentos para mostrar."_s);

    pressSpaceOn(screen->findChild<QPushButton*>(u"filterSegment_0"_s));
    EXPECT_FALSE(lotField->isVisible());
    EXPECT_EQ(shownMedicines(screen, 1), QStringList {u"Naproxeno"_s}) << "the search applies again";
}

TEST_F(MedicinesScreenTest, HeaderAndLotButtonsFollowThePermissions)
{
    // The permissions given to the clerk and the header buttons that must show with them.
    // addInventory also decides whether a lot offers its toggle.
    struct Case
    {
        QString permissions;
        bool newMedicine;
        bool addInventory;
    };
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    receiveLot(product, u"L-1"_s, 30, 2);
    addUser(u"clerk-1"_s, u"cashier"_s);
    // Replaces the owner from the fixture, so that what shows depends on the permissions set
    // below.
    signIn(u"clerk-1"_s);
    QWidget* screen = openScreen();
    shownMedicines(screen, 1);
    model(screen).setExpanded(product.id, true);
    const QString lotKey = u"lot:"_s + lots().front().id;
    // Each case replaces the permissions of the one before, so the last one must also take away
    // the button that the second had brought.
    for (const Case& c : {Case {u"[]"_s, false, false}, Case {u"[\"create_products\"]"_s, true, false},
                          Case {u"[\"receive_inventory\"]"_s, false, true}}) {
        SCOPED_TRACE(c.permissions.toStdString());
        setPermissions(u"clerk-1"_s, c.permissions);
        // The screen is never reopened; the change has to reach it while it is showing.
        ASSERT_TRUE(waitUntil([&] {
            return (shownButton(screen, u"newMedicineButton"_s) != nullptr) == c.newMedicine
                && (shownButton(screen, u"addInventoryButton"_s) != nullptr) == c.addInventory;
        }));
        // The row must exist, which it does only while the medicine is open, and it must have a
        // toggle text exactly when the clerk may receive inventory.
        ASSERT_TRUE(waitUntil([&] {
            const QModelIndex lot = rowOf(screen, lotKey);
            return lot.isValid() && !lot.data(MedicineListModel::ToggleRole).toString().isEmpty() == c.addInventory;
        })) << "an open medicine stays open";
    }
}

TEST_F(MedicinesScreenTest, TabWalksTheViewsTheListAndTheHeader)
{
    EnterClicksButtons enterClicks;
    const Product product = addMedicine(u"Loratadina"_s, u"LOR"_s);
    receiveLot(product, u"L-1"_s, 30, 2);
    QWidget* screen = openScreen();
    shownMedicines(screen, 1);
    // Lists where each Tab lands; the starting point, the search field at first, is not included.
    const auto walk = [&](int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            press(Qt::Key_Tab);
            names.append(focusName());
        }
        return names;
    };
    // The views are one stop, as a group of choices is: the arrows move between them.
    EXPECT_EQ(walk(1), QStringList {u"filterSegment_0"_s});
    // The arrow does more than move the focus: it switches the view at once, as the filter below
    // shows.
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), u"filterSegment_1"_s);
    EXPECT_EQ(static_cast<MedicinesScreen*>(screen)->filter(), MedicinesScreen::Filter::Alerts);
    // Back to the first view, whose list is the next stop.
    press(Qt::Key_Left);
    EXPECT_EQ(walk(2), (QStringList {u"medicineList"_s, u"medicineCatalogMenuButton"_s}));
    // Steps back from the menu button to the list, where Enter then acts on the medicine.
    press(Qt::Key_Backtab);
    press(Qt::Key_Return); // opens the medicine
    ASSERT_TRUE(model(screen).isExpanded(product.id));
    press(Qt::Key_Down); // onto its lot
    EXPECT_EQ(medicines(screen)->list()->currentIndex().data(MedicineListModel::KindRole).toInt(),
              int(MedicineListModel::Kind::Lot));
    // Tab leaves the list from whichever row is current and does not go through the rows, which
    // belong to the arrows.
    EXPECT_EQ(walk(3), (QStringList {u"medicineCatalogMenuButton"_s, u"newMedicineButton"_s, u"addInventoryButton"_s}));
}
