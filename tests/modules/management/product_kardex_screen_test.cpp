/*
 * Drives the product movement history inside the management frame and compares its labels,
 * metrics, lists, icons and detail dialog with known database rows. Tests that need history write
 * it straight into audit_logs before they open the screen, then find the product by typing its
 * code. The screen answers after the key press in many places, so steps wait on a condition before
 * the next one relies on it. The last two tests open no window: they build entries by hand and
 * check the label and value pairs that the detail dialog makes from them.
 */
#include "modules/management/presentation/kardex_movement_detail.h"
#include "modules/management/presentation/management_screen.h"
#include "modules/management/presentation/product_history_body.h"
#include "modules/management/presentation/product_kardex_screen.h"
#include "repositories/inventory_movement_types.h"
#include "stock_screens_fixture.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QTabWidget>

namespace korvel::test {
namespace {

/** The management frame opened on "Kardex (F8)", with a product "Queso" of 12.5 kg. */
class KardexScreenTest : public StockScreensTest
{
protected:
    // The unit is set by SQL after the insert, so the product is read back to keep the member
    // equal to its stored row. Without the kg unit the subtitle could not read "12.5 kg".
    KardexScreenTest()
    {
        queso = addProduct(QStringLiteral("Queso"), QStringLiteral("7501"), 800, 12.5);
        executeAndWait(QStringLiteral("UPDATE products SET unit = 'kg' WHERE id = '%1'").arg(queso.id));
        queso = productById(queso.id);
    }

    // Returns void because ASSERT_* needs it; the screen is handed over through the member
    // instead. Call it after seeding the rows a test needs and before any helper that reads the
    // screen.
    void openKardex()
    {
        auto* frame = new ManagementScreen(services);
        show(frame);
        key(Qt::Key_F8);
        // The search field's focus marks the page as ready. pick() types without naming a target,
        // so keys sent earlier could land in another widget.
        ASSERT_TRUE(waitUntil([&] { return focusName() == QStringLiteral("kardexSearch"); }));
        screen = frame->findChild<ProductKardexScreen*>();
        ASSERT_NE(screen, nullptr);
    }

    /** A stock row written as the stock operations write it, at @p at. */
    void stockRow(const QString& entityType, const QString& entityId, const QString& before, const QString& after,
                  const QDateTime& at, const QString& movementType = QStringLiteral("adjustment_in"),
                  const QString& related = QString(), bool automatic = false)
    {
        // Static, so the count runs on across the tests of one process and ids never repeat. The
        // folio takes the same number, which is why tests compare only its leading F.
        static int next = 0;
        // The nine values go in with one arg() call, so a percent sign inside a value is not
        // substituted again. An empty related product becomes NULL, and created_at holds whole
        // seconds: rows meant to have an order need times at least one second apart.
        executeAndWait(QStringLiteral("INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value,"
                                      " new_value, movement_type, related_product_id, source_folio, automatic,"
                                      " created_at) VALUES ('k-%1', '%2', '%3', 'quantity', '%4', '%5', '%6',"
                                      " NULLIF('%7', ''), 'F%1', %8, %9)")
                           .arg(QString::number(++next), entityType, entityId, before, after, movementType, related,
                                QString::number(automatic ? 1 : 0), QString::number(at.toSecsSinceEpoch())));
    }

    QString subtitle() { return label(QStringLiteral("kardexProductSubtitle")); }
    // Uses the found label directly, so the screen must be open and the name must exist.
    QString label(const QString& name) { return screen->findChild<QLabel*>(name)->text(); }
    QListView* movements() { return screen->findChild<QListView*>(QStringLiteral("kardexMovements")); }
    QModelIndex movementAt(int row) { return movements()->model()->index(row, 0); }
    QString movementText(int row) { return movementAt(row).data().toString(); }
    // Reads kardexMetric0 to kardexMetric3 in index order. For a rise of 2.5 and a row without
    // change they read 2.5, 0, 2.5 and 2, the last being the number of rows listed.
    QStringList metrics()
    {
        QStringList values;
        for (int i = 0; i < 4; ++i)
            values << label(QStringLiteral("kardexMetric") + QString::number(i));
        return values;
    }
    // Asks for visibility as well as the row count, since a hidden list's model could hold the
    // right number of rows too.
    bool listsMovements(int count)
    {
        return waitUntil([&] { return movements()->isVisible() && movements()->model()->rowCount() == count; });
    }
    // Returns as soon as Enter is sent; the caller has to wait for the selection or for the rows
    // it expects.
    void pick(const QString& text)
    {
        type(text);
        key(Qt::Key_Return);
    }

    Product queso;
    ProductKardexScreen* screen = nullptr;
};

// One continuous session: select by code, Escape twice, select by name, type again. Each step
// starts from the text and selection the previous one left, so the order matters.
TEST_F(KardexScreenTest, AScannedCodeSelectsAndEscapeOrTypingDropsIt)
{
    openKardex();
    pick(QStringLiteral("7501"));
    ASSERT_TRUE(waitUntil([&] { return screen->selected().has_value(); }));
    // The stock in the subtitle gets its own wait, as it may be filled in after the selection is
    // already set.
    ASSERT_TRUE(
        waitUntil([&] { return subtitle() == queso.internalCode + QStringLiteral(" · Existencia actual: 12.5 kg"); }));
    EXPECT_EQ(label(QStringLiteral("kardexProductName")), QStringLiteral("Queso"));
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("kardexSearch"));
    // The typed code has been replaced by the product's name. The later Enter therefore searches
    // for "Queso" and not for 7501.
    EXPECT_EQ(search->text(), QStringLiteral("Queso"));

    key(Qt::Key_Escape);
    // Checked without a wait: the selection must be gone by the time the key press has been
    // handled.
    EXPECT_FALSE(screen->selected().has_value());
    EXPECT_EQ(search->text(), QStringLiteral("Queso")) << "the text stays, with its matches";
    ASSERT_TRUE(waitUntil([&] {
        auto* matches = screen->findChild<QListWidget*>(QStringLiteral("kardexMatches"));
        return matches->isVisible() && matches->count() == 1;
    }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(screen->isVisible()) << "nothing selected and no page to close: nothing happens";
    EXPECT_EQ(search->text(), QStringLiteral("Queso"));

    // By name this time; then any other text drops the selection.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen->selected().has_value(); }));
    type(QStringLiteral("x"));
    EXPECT_FALSE(screen->selected().has_value());
    EXPECT_TRUE(label(QStringLiteral("kardexHint")).startsWith(QStringLiteral("Selecciona un producto")));
}

// Cola is looked up, but the sale was made on Lima. The history must come from the pool both draw
// on, with the member that moved it named in the tile.
TEST_F(KardexScreenTest, ASharedProductShowsThePoolAndTheMembersThatMovedIt)
{
    const Family family = addFamily(QStringLiteral("fam-1"), QStringLiteral("Refrescos"), QStringLiteral("shared"));
    addProduct(QStringLiteral("Cola"), QStringLiteral("8801"), 800, 0, family.id);
    const Product lima = addProduct(QStringLiteral("Lima"), QStringLiteral("8802"), 800, 0, family.id);
    // The shared mode is also written on the product rows, besides the family's own mode given
    // above.
    executeAndWait(QStringLiteral("UPDATE products SET inventory_mode = 'shared' WHERE family_id = 'fam-1'"));
    // 24 matches the new value of the pool movement below, while both members have 0 of their own.
    // A subtitle showing 24 can only have read the pool.
    executeAndWait(QStringLiteral("INSERT INTO family_stock (id, family_id, quantity) VALUES ('fs-1', 'fam-1', 24)"));
    const QDateTime now = QDateTime::currentDateTime();
    stockRow(QStringLiteral("family_stock"), family.id, QStringLiteral("25.0"), QStringLiteral("24.0"), now,
             QStringLiteral("sale"), lima.id);
    // Lima's own stock row, dated like the pool's. If it were listed as well, the count would be 2
    // and not 1.
    stockRow(QStringLiteral("product_stock"), lima.id, QStringLiteral("1.0"), QStringLiteral("0.0"), now);

    openKardex();
    pick(QStringLiteral("8801"));
    ASSERT_TRUE(waitUntil([&] { return subtitle().endsWith(QStringLiteral(" · inventario compartido")); }));
    ASSERT_TRUE(waitUntil([&] { return subtitle().contains(QStringLiteral("Existencia actual: 24 pieza")); }));
    ASSERT_TRUE(listsMovements(1)) << "the pool's movement, not another member's own stock";
    const QString tile = movementText(0);
    // A tile opens with the signed difference, here 24 - 25 = -1, followed by the movement's
    // Spanish name. The inserted row names no user, so the tile shows "Sistema".
    EXPECT_TRUE(tile.startsWith(QStringLiteral("-1   Venta"))) << tile.toStdString();
    EXPECT_TRUE(tile.contains(QStringLiteral("Lima · Folio F"))) << tile.toStdString();
    EXPECT_TRUE(tile.contains(QStringLiteral("Sistema"))) << tile.toStdString();
}

// Follows the same two rows through the metrics, two filters and the detail dialog, opened first
// by mouse and then by keyboard.
TEST_F(KardexScreenTest, FilterMetricsTilesAndTheDetail)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Dated a minute back so that the order is settled: this receipt is row 1 and the unchanged
    // row below is row 0.
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("10.0"), QStringLiteral("12.5"),
             now.addSecs(-60), QStringLiteral("receipt"), queso.id, true);
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("5.0"), QStringLiteral("5.0"), now);
    openKardex();
    pick(QStringLiteral("7501"));
    ASSERT_TRUE(listsMovements(2));
    // The receipt adds 12.5 - 10 = 2.5. The 5 → 5 row adds nothing to the quantities, yet it
    // counts as a movement, hence the final 2.
    EXPECT_EQ(metrics(),
              (QStringList {QStringLiteral("2.5"), QStringLiteral("0"), QStringLiteral("2.5"), QStringLiteral("2")}));
    EXPECT_TRUE(movementText(0).startsWith(QStringLiteral("+0   Ajuste de entrada")));

    auto* filter = screen->findChild<QComboBox*>(QStringLiteral("kardexFilter"));
    // No seeded row is an outgoing adjustment, so the metrics must drop to zero along with the
    // list. They are read at once, so the filter has to take effect within this call.
    filter->setCurrentIndex(filter->findText(QStringLiteral("Ajustes de salida")));
    EXPECT_EQ(metrics(),
              (QStringList {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("kardexNoMovements"))->isVisible());
    // Keeps the receipt and leaves out the incoming adjustment. Row 0 is now the receipt, which
    // the detail checks below depend on.
    filter->setCurrentIndex(filter->findText(QStringLiteral("Entradas")));
    ASSERT_TRUE(listsMovements(1));

    // The click goes to the viewport because that is the widget which receives an item view's
    // mouse events, and visualRect() is given in its coordinates.
    QTest::mouseClick(movements()->viewport(), Qt::LeftButton, {}, movements()->visualRect(movementAt(0)).center());
    ASSERT_TRUE(waitUntil([&] { return window.findChild<KardexMovementDetail*>() != nullptr; }));
    auto* detail = window.findChild<KardexMovementDetail*>();
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Entrada de inventario"));
    QStringList values;
    for (QLabel* value : detail->findChildren<QLabel*>(QStringLiteral("detailValue")))
        values << value->text();
    ASSERT_EQ(values.size(), 7);
    // Values follow the order of the dialog's rows. Index 0 is the date, left out because it
    // depends on the clock; 1 to 4 are user, product, stock before and after, and amount.
    EXPECT_EQ(values.mid(1, 4),
              (QStringList {QStringLiteral("Sistema"), QStringLiteral("Queso"), QStringLiteral("10 → 12.5"),
                            QStringLiteral("2.5")}));
    EXPECT_TRUE(values[5].startsWith(QLatin1Char('F'))) << "the folio";
    EXPECT_EQ(values[6], QStringLiteral("Automático"));
    key(Qt::Key_Escape);
    // The first dialog has to be gone before the second opening, or the search for a detail would
    // find the old one and the count of 1 below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<KardexMovementDetail*>() == nullptr; }));
    EXPECT_TRUE(screen->selected().has_value()) << "Escape closed the dialog only";

    // From the keyboard: Enter on the current movement opens the same detail.
    movements()->setFocus();
    movements()->setCurrentIndex(movementAt(0));
    QTest::keyClick(movements(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<KardexMovementDetail*>() != nullptr; }));
    EXPECT_EQ(window.findChildren<KardexMovementDetail*>().size(), 1);
}

// Reads single pixels of the tile icons, so it depends on the 40 by 40 size requested and on the
// arrows' shape, not only on their colours.
TEST_F(KardexScreenTest, WhatCameInLeadsWithAGreenArrowDownAndWhatWentOutWithAnOrangeArrowUp)
{
    const QDateTime now = QDateTime::currentDateTime();
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("10.0"), QStringLiteral("12.5"),
             now.addSecs(-60), QStringLiteral("receipt"));
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("12.5"), QStringLiteral("11.0"), now,
             QStringLiteral("adjustment_out"));
    openKardex();
    pick(QStringLiteral("7501"));
    ASSERT_TRUE(listsMovements(2));

    // The newest row (the outgoing one) comes first; each arrow's middle is in its colour, and only the
    // arrow's own head reaches its corner (down-left for incoming, up-right for outgoing).
    const QImage outgoing = movementAt(0).data(Qt::DecorationRole).value<QIcon>().pixmap(40, 40).toImage();
    const QImage incoming = movementAt(1).data(Qt::DecorationRole).value<QIcon>().pixmap(40, 40).toImage();
    // rgb() leaves the transparency out of the comparison, so only the colour at the centre is
    // compared here.
    EXPECT_EQ(incoming.pixelColor(20, 20).rgb(), QColor(0x15, 0x80, 0x3d).rgb());
    EXPECT_EQ(outgoing.pixelColor(20, 20).rgb(), QColor(0xc2, 0x41, 0x0c).rgb());
    // The two probes mirror each other through the centre: (10, 24) turned by half a circle is
    // (30, 16). One must be nearly opaque and the other empty, which tells the two directions
    // apart; 200 leaves room for smoothed edges.
    EXPECT_GT(incoming.pixelColor(10, 24).alpha(), 200);
    EXPECT_EQ(incoming.pixelColor(30, 16).alpha(), 0);
    EXPECT_GT(outgoing.pixelColor(30, 16).alpha(), 200);
    EXPECT_EQ(outgoing.pixelColor(10, 24).alpha(), 0);
}

// Four rows sit on both sides of both edges: the second before the day, its first second, its last
// second and the next day's first. Only the middle two may remain.
TEST_F(KardexScreenTest, AOneDayRangeCoversThatWholeDay)
{
    const QDate day = QDate::currentDate().addDays(-3);
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("1"), QStringLiteral("2"),
             day.startOfDay().addSecs(-1));
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("2"), QStringLiteral("3"), day.startOfDay());
    // The last second is counted back from the next day's start, so it stays right on a day that
    // is not 24 hours long.
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("3"), QStringLiteral("4"),
             day.addDays(1).startOfDay().addSecs(-1));
    stockRow(QStringLiteral("product_stock"), queso.id, QStringLiteral("4"), QStringLiteral("5"),
             day.addDays(1).startOfDay());
    openKardex();
    pick(QStringLiteral("7501"));
    ASSERT_TRUE(listsMovements(4));
    auto* body = screen->body();
    // The range is set while another tab is shown, then the first tab is opened again, to prove
    // that the range reaches a view which was not on display.
    body->nextTab();
    screen->setRange(std::pair(day, day));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("kardexRangeChip"))->text(),
              day.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ")
                  + day.toString(QStringLiteral("dd/MM/yyyy")));
    body->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(listsMovements(2));
    EXPECT_EQ(metrics().last(), QStringLiteral("2"));
}

TEST_F(KardexScreenTest, ThePriceAndAdministrativeViewsListTheirChangesNewestFirst)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Writes a product field change. The field name decides where it is listed: the sale price and
    // tax rate appear under prices, imagePath under the administrative changes. An empty reason is
    // stored as NULL and adds no line to the tile.
    const auto change = [&](const QString& id, const QString& field, const QString& before, const QString& after,
                            const QDateTime& at, const QString& reason) {
        executeAndWait(QStringLiteral("INSERT INTO audit_logs (id, entity_type, entity_id, field_name, old_value,"
                                      " new_value, reason, automatic, created_at) VALUES ('%1', 'product', '%2', '%3',"
                                      " '%4', '%5', NULLIF('%6', ''), 0, %7)")
                           .arg(id, queso.id, field, before, after, reason, QString::number(at.toSecsSinceEpoch())));
    };
    // Cents are shown as money, so 1550 reads $15.50. The tax rate below is in hundredths of a
    // percent, so 1600 reads 16.00%.
    change(QStringLiteral("h-1"), QStringLiteral("salePriceCents"), QStringLiteral("1550"), QStringLiteral("1800"),
           now.addSecs(-120), QString());
    change(QStringLiteral("h-2"), QStringLiteral("taxRateBps"), QStringLiteral("0"), QStringLiteral("1600"),
           now.addSecs(-60), QStringLiteral("Nueva tasa"));
    // Dated a minute ahead so that it sorts before the row written when the product was created,
    // and the front of the list is known.
    const QDateTime later = now.addSecs(60);
    change(QStringLiteral("h-3"), QStringLiteral("imagePath"), QString(), QStringLiteral("queso.png"), later,
           QString());
    openKardex();
    pick(QStringLiteral("7501"));
    const auto rows = [&](const QString& list) {
        QStringList texts;
        QAbstractItemModel* model = screen->findChild<QListView*>(list)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return rows(QStringLiteral("kardexPrices")).size() == 2; }));
    const QString at = later.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    EXPECT_EQ(rows(QStringLiteral("kardexPrices")),
              (QStringList {QStringLiteral("Impuesto\n0.00% → 16.00%\nSistema · ")
                                + now.addSecs(-60).toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                + QStringLiteral("\nNueva tasa"),
                            QStringLiteral("Precio de venta\n$15.50 → $18.00\nSistema · ")
                                + now.addSecs(-120).toString(QStringLiteral("dd/MM/yyyy HH:mm"))}));
    // After the product's own creation row.
    ASSERT_TRUE(waitUntil([&] { return rows(QStringLiteral("kardexAudit")).size() == 2; }));
    // A field without a Spanish label appears under its stored name, and an empty old value reads
    // "Sin valor".
    EXPECT_EQ(rows(QStringLiteral("kardexAudit")).front(),
              QStringLiteral("imagePath\nSin valor → queso.png\nSistema · ") + at);
}

// Starts with an entry that carries almost nothing, then fills in the optional fields, to show
// that absent values give no row at all.
TEST(KardexMovementDetailRows, ListOnlyWhatTheRowCarries)
{
    KardexEntry manual {};
    manual.quantityBefore = 5;
    manual.quantityAfter = 5;
    QStringList labels;
    // The date's value is blanked because it varies, but its label stays, so its presence and its
    // place are still checked.
    for (const auto& [label, value] : KardexMovementDetail::rows(manual))
        labels << label + QLatin1Char('=') + (label == QStringLiteral("Fecha") ? QString() : value);
    EXPECT_EQ(
        labels,
        (QStringList {QStringLiteral("Fecha="), QStringLiteral("Usuario=Sistema"), QStringLiteral("Existencia=5 → 5"),
                      QStringLiteral("Entrada=0"), QStringLiteral("Registro=Manual")}));

    // The fall from 5 to 3.5 changes the label to "Salida" and shows the amount without a sign,
    // 1.5.
    KardexEntry full = manual;
    full.quantityAfter = 3.5;
    full.userName = QStringLiteral("Ana");
    full.relatedProductName = QStringLiteral("Lima");
    full.log.unitSnapshot = QStringLiteral("kg");
    full.log.costBeforeCents = 1000;
    full.log.costAppliedCents = 1200;
    full.log.costAfterCents = 1100;
    full.log.sourceFolio = QStringLiteral("V0001");
    full.log.sourceType = QStringLiteral("sale");
    full.log.reason = QStringLiteral("Venta V0001");
    full.log.automatic = true;
    labels.clear();
    for (const auto& [label, value] : KardexMovementDetail::rows(full))
        if (label != QStringLiteral("Fecha"))
            labels << label + QLatin1Char('=') + value;
    EXPECT_EQ(labels,
              (QStringList {QStringLiteral("Usuario=Ana"), QStringLiteral("Producto=Lima"),
                            QStringLiteral("Existencia=5 → 3.5"), QStringLiteral("Salida=1.5"),
                            QStringLiteral("Unidad=kg"), QStringLiteral("Costo anterior=$10.00"),
                            QStringLiteral("Costo aplicado=$12.00"), QStringLiteral("Costo resultante=$11.00"),
                            QStringLiteral("Folio=V0001"), QStringLiteral("Origen=Venta"),
                            QStringLiteral("Motivo=Venta V0001"), QStringLiteral("Registro=Automático")}));
}

// The owner reads where a movement came from in Spanish, never the stored key.
TEST(KardexMovementDetailTest, NamesEverySourceInSpanish)
{
    // The last key is not one of the named source types. It must still give a readable origin, so
    // a new type cannot show its raw key to the user.
    for (const QString& source :
         {InventorySourceTypes::sale, InventorySourceTypes::saleReturn, InventorySourceTypes::inventoryEntry,
          InventorySourceTypes::production, InventorySourceTypes::layaway, InventorySourceTypes::manualAdjustment,
          QStringLiteral("future_kind")}) {
        KardexEntry entry {};
        entry.log.sourceType = source;
        // Stays empty when there is no "Origen" row, which makes the first check below fail too.
        QString origin;
        for (const auto& [label, value] : KardexMovementDetail::rows(entry))
            if (label == QStringLiteral("Origen"))
                origin = value;
        EXPECT_FALSE(origin.isEmpty()) << source.toStdString();
        EXPECT_NE(origin, source);
        EXPECT_FALSE(origin.contains(u'_')) << origin.toStdString();
    }
}

} // namespace
} // namespace korvel::test
