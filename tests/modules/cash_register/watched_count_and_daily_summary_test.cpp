/*
 * Drives the watched products count and the daily summary with real key presses, then checks the
 * labels shown and the rows stored. The first fixture seeds two watched products on an open shift
 * and pushes the count screen on a navigator; its tests type counts, save, and read them back
 * through the repositories. The second fixture inserts shift rows with chosen times and states
 * directly, since its screen only has to read them. Both screens load on their own time, so tests
 * wait for a field, row or message before they look at the rest.
 */
#include "modules/cash_register/presentation/daily_summary_screen.h"
#include "modules/cash_register/presentation/watched_products_count_screen.h"
#include "register_screens_fixture.h"
#include "repositories/inventory_repository.h"
#include "services/current_user_state.h"
#include "support/case_name.h"
#include "support/keyboard.h"
#include "support/refused_quantity_text.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;
using namespace Qt::StringLiterals;

namespace {

/** Two watched products, "Cigarros" (stock 10) and "Refresco" (stock 3.25), on the owner's open shift. */
class WatchedCountTest : public RegisterScreensTest
{
protected:
    void SetUp() override
    {
        RegisterScreensTest::SetUp();
        services.currentUser().setCurrentUserId(u"local-admin"_s);
        // The shift is kept because the tests hand its id to the screen and look up the stored
        // counts by it.
        shift = openWithCount(0, 0);
        runAndWait([](Repositories& r) {
            SqlConnection& db = r.database().connection();
            int code = 0;
            // The counter is raised before it is used, so the two products get P00001 and P00002.
            // Each product's id also serves as the id of its stock row.
            for (const auto& [id, name, stock] :
                 {std::tuple {u"cigarros"_s, u"Cigarros"_s, 10.0}, std::tuple {u"refresco"_s, u"Refresco"_s, 3.25}}) {
                ProductsCompanion product = ProductsCompanion::insert(id, u"P0000%1"_s.arg(++code), name, 1000);
                product.watched = true;
                db.insert(ProductsTable(), product);
                db.execute(u"INSERT INTO product_stock (id, product_id, quantity) VALUES (?, ?, ?)"_s, {id, id, stock});
            }
        });
    }

    // Pushes the screen over a plain widget, so canPop() is true while the count is open and turns
    // false once it closes itself. It returns when the field of "refresco" exists, so the products
    // must be watched beforehand. The wait uses EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    WatchedProductsCountScreen* open(std::optional<QString> registerId)
    {
        auto* screen = new WatchedProductsCountScreen(services, std::move(registerId));
        show(new QWidget);
        navigator->push(screen);
        EXPECT_TRUE(waitUntil([&] { return input(u"refresco"_s) != nullptr; }));
        return screen;
    }

    // Gives null while no such field exists, which is what open() waits on. The pill below is
    // dereferenced at once, so ask for it only after open().
    QLineEdit* input(const QString& productId) { return find<QLineEdit>(u"countLineEdit_"_s + productId); }
    QString pill(const QString& productId) { return find<QLabel>(u"differencePill_"_s + productId)->text(); }

    /** The stored counts of the shift as "product=count", in product order. */
    QString storedCounts()
    {
        // The closure takes its own copy of the id instead of reaching into the fixture.
        const QString shiftId = shift.id;
        return runAndWait([shiftId](Repositories& r) {
            QStringList rows;
            for (const WatchedProductCount& count : r.watchedProducts().countsForRegister(shiftId))
                rows << count.productId + u'=' + QString::number(count.physicalCount);
            // Sorting makes the text independent of the order in which the repository lists the
            // counts. A shift without counts gives an empty string.
            rows.sort();
            return rows.join(u',');
        });
    }

    CashRegister shift;
};

// The product's own stock row still says 3.25, so a label of 54 can only come from the family's
// pool.
TEST_F(WatchedCountTest, AMemberOfASharedFamilyShowsThePoolAndFollowsItsMoves)
{
    runAndWait([](Repositories& r) {
        SqlConnection& db = r.database().connection();
        db.execute(u"INSERT INTO families (id, name, inventory_mode) VALUES ('f1', 'Refrescos', 'shared')"_s);
        db.execute(u"UPDATE products SET family_id = 'f1', inventory_mode = 'shared' WHERE id = 'refresco'"_s);
        r.inventory().adjustFamilyStock(u"f1"_s, u"Entrada de inventario"_s, 54);
        return true;
    });
    open(shift.id);
    EXPECT_EQ(find<QLabel>(u"systemStockLabel_refresco"_s)->text(), u"54"_s);
    runAndWait([](Repositories& r) {
        r.inventory().adjustFamilyStock(u"f1"_s, u"Entrada de inventario"_s, 1);
        return true;
    });
    // The screen is not reopened: the move from 54 to 55 has to reach the label while it is
    // showing.
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>(u"systemStockLabel_refresco"_s)->text() == u"55"_s; }));
}

TEST_F(WatchedCountTest, TheDifferenceFollowsEachKeyAndSaveStoresTheCountsOfTheShift)
{
    open(shift.id);
    EXPECT_EQ(find<QLabel>(u"systemStockLabel_refresco"_s)->text(), u"3.250"_s);
    EXPECT_TRUE(
        waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(input(u"cigarros"_s))))
        << "the keyboard starts in the first count";
    EXPECT_EQ(pill(u"cigarros"_s), u"Pendiente"_s);
    // The stock is 10, so 10.5 leaves 0.5 over, 7.25 falls 2.75 short and 8 falls 2 short. A comma
    // is read as a decimal point, and only a fractional difference shows decimals. The order
    // matters: the last row leaves 8 in the field, and that is the count saved below.
    const struct
    {
        const char* typed;
        const char* shown;
    } cases[] = {{"10.5", "Sobra 0.500"}, {"10", "Sin diferencia"}, {"7,25", "Falta 2.750"}, {"8", "Falta 2"}};
    for (const auto& row : cases) {
        // Without clearing, the next text would be appended to the previous one.
        input(u"cigarros"_s)->clear();
        ASSERT_TRUE(typeOnKeyboard(QString::fromLatin1(row.typed)));
        EXPECT_EQ(pill(u"cigarros"_s), QString::fromUtf8(row.shown)) << row.typed;
    }
    // The first Tab goes to the blank "Refresco" field and the second to the button.
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Tab));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), find<QWidget>(u"saveWatchedCountButton"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    // Cigarettes are counted by the piece: the count saved is the last one typed, a whole one.
    EXPECT_TRUE(waitUntilEquals([&] { return storedCounts(); }, u"cigarros=8"_s)) << "the blank one is left out";
    // A successful save pops the screen and leaves only the plain widget that open() put beneath
    // it.
    EXPECT_TRUE(waitUntil([&] { return !navigator->canPop(); }));
}

TEST_F(WatchedCountTest, SavingWithoutAnyCountSaysSoAndStoresNothing)
{
    open(shift.id);
    find<QWidget>(u"saveWatchedCountButton"_s)->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    // The message is awaited first: before it appears, an open screen and an empty table would
    // prove nothing about the save.
    EXPECT_TRUE(waitUntilEquals([&] { return SnackBar::of(&window)->currentMessage(); },
                                u"Captura al menos un conteo antes de guardar."_s));
    EXPECT_TRUE(navigator->canPop());
    EXPECT_EQ(storedCounts(), QString());
}

// Each case carries the text to type and the exact refusal expected for it.
class WatchedCountRefusalTest : public WatchedCountTest, public testing::WithParamInterface<RefusedQuantityText>
{
};

TEST_P(WatchedCountRefusalTest, IsSaidUnderItsRowKeptAndNothingIsSavedUntilItIsMended)
{
    open(shift.id);
    // The keyboard starts in "Cigarros", so this readable count lands there and the refused text
    // goes to "Refresco".
    ASSERT_TRUE(typeOnKeyboard(u"8"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Tab));
    ASSERT_TRUE(typeOnKeyboard(GetParam().typed));
    // The label is looked up before the field is left, so the refusal has to appear while typing.
    const auto* error = find<QLabel>(u"countLineEdit_refrescoError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), GetParam().refusal);

    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), find<QWidget>(u"saveWatchedCountButton"_s));
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    // The button clicks a moment after the key; the refusal then hands the keyboard to the refused count.
    ASSERT_TRUE(
        waitUntilEquals([] { return QApplication::focusWidget(); }, static_cast<QWidget*>(input(u"refresco"_s))))
        << "the refused count takes the keyboard";
    EXPECT_EQ(input(u"refresco"_s)->text(), GetParam().typed);
    EXPECT_EQ(storedCounts(), QString()) << "not even the readable count";
    EXPECT_TRUE(navigator->canPop());

    // Selecting everything makes the 3 replace the refused text instead of extending it.
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_A, Qt::ControlModifier));
    ASSERT_TRUE(typeOnKeyboard(u"3"_s));
    EXPECT_FALSE(error->isVisible());
    find<QWidget>(u"saveWatchedCountButton"_s)->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    // The 8 typed at the start was kept through the refusal and is stored along with the mended
    // count.
    EXPECT_TRUE(waitUntilEquals([&] { return storedCounts(); }, u"cigarros=8,refresco=3"_s));
}

INSTANTIATE_TEST_SUITE_P(Texts, WatchedCountRefusalTest,
                         testing::ValuesIn(refusedQuantityTexts(u"El conteo no puede ser negativo."_s)), CaseName());

TEST_F(WatchedCountTest, AnEarlierShiftsCountIsOfferedAndAnOwnCountWins)
{
    const QString device = services.deviceId();
    const QString current = shift.id;
    runAndWait([device, current](Repositories& r) {
        WatchedProductsRepository& watched = r.watchedProducts();
        // An earlier shift counted both; this shift so far only "Refresco".
        SqlConnection& db = r.database().connection();
        // Dated a day back and closed, so the fixture's open shift is the later of the two.
        CashRegistersCompanion earlier = CashRegistersCompanion::insert(
            u"earlier"_s, QDateTime::currentDateTime().addDays(-1), u"local-admin"_s, 0, device);
        earlier.status = u"closed"_s;
        db.insert(CashRegistersTable(), earlier);
        watched.recordCounts(u"earlier"_s, {{u"cigarros"_s, 9.0}, {u"refresco"_s, 2.0}}, u"local-admin"_s, device);
        // The two shifts hold different counts for "Refresco", 2 and 3, so the field shows which
        // one was taken.
        watched.recordCounts(current, {{u"refresco"_s, 3.0}}, u"local-admin"_s, device);
    });
    open(shift.id);
    EXPECT_EQ(input(u"cigarros"_s)->text(), u"9"_s);
    ASSERT_NE(find<QLabel>(u"lastCountLabel_cigarros"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"lastCountLabel_cigarros"_s)->text(), u"Último conteo: 9"_s);
    EXPECT_EQ(input(u"refresco"_s)->text(), u"3"_s);
    // The "Último conteo" label goes with a count offered from an earlier shift, not with the
    // shift's own.
    EXPECT_EQ(find<QLabel>(u"lastCountLabel_refresco"_s), nullptr);
}

TEST_F(WatchedCountTest, WithoutAShiftTheCountsGoBackToTheOpeningAndNothingIsStored)
{
    WatchedProductsCountScreen* screen = open(std::nullopt);
    // The spy has to be connected before the save, or the signal would be missed.
    QSignalSpy counted(screen, &WatchedProductsCountScreen::counted);
    ASSERT_TRUE(typeOnKeyboard(u"4"_s));
    find<QWidget>(u"saveWatchedCountButton"_s)->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return counted.size() == 1; }));
    // A field left blank has no entry in the map, rather than an entry of zero.
    const auto counts = counted.at(0).at(0).value<QMap<QString, double>>();
    EXPECT_EQ(counts, (QMap<QString, double> {{u"cigarros"_s, 4.0}}));
    EXPECT_EQ(storedCounts(), QString());
}

TEST_F(WatchedCountTest, WithoutWatchedProductsOnlyTheExplanationShows)
{
    runAndWait([](Repositories& r) { r.database().connection().execute(u"UPDATE products SET watched = 0"_s); });
    // open() is not used here because it waits for a count field, and this screen has none.
    auto* screen = new WatchedProductsCountScreen(services, shift.id);
    show(new QWidget);
    navigator->push(screen);
    EXPECT_TRUE(waitUntil([&] {
        return labelShown(screen,
                          u"No hay productos marcados como vigilados. Márcalos desde la pantalla de "
                          "Productos (ícono de ojo)."_s);
    }));
    EXPECT_EQ(find<QWidget>(u"saveWatchedCountButton"_s), nullptr);
}

/** "Corte general" over the shifts of every device. */
class DailySummaryTest : public RegisterScreensTest
{
protected:
    /** A shift of @p device opened by the owner at @p opened, closed with @p difference unless open. */
    void addShift(const QString& id, const QDateTime& opened, std::optional<qint64> difference, bool open = false)
    {
        runAndWait([id, opened, difference, open](Repositories& r) {
            CashRegistersCompanion row
                = CashRegistersCompanion::insert(id, opened, u"local-admin"_s, 10000, u"KV-OTRA00001"_s);
            // An open shift leaves the closing columns unset, and any difference passed in is
            // ignored.
            if (!open) {
                row.status = u"closed"_s;
                row.closedAt = opened.addSecs(3600);
                row.expectedCashCents = 10000;
                // A difference of -5000 gives 5000 counted against 10000 expected. Without a
                // difference the counted cash equals the expected, while the difference column
                // stays null.
                row.countedCashCents = 10000 + difference.value_or(0);
                row.differenceCents = difference;
            }
            r.database().connection().insert(CashRegistersTable(), row);
        });
    }

    QStringList lines(QWidget* screen)
    {
        QStringList shown;
        for (QLabel* label : screen->findChildren<QLabel*>(u"reportLineLabel"_s))
            shown << label->text();
        return shown;
    }

    QDateTime todayAt(int hour) { return QDateTime(QDate::currentDate(), QTime(hour, 0)); }
};

TEST_F(DailySummaryTest, WithoutShiftsTodayItSaysSo)
{
    addShift(u"yesterday"_s, todayAt(8).addDays(-1), -5000);
    auto* screen = new DailySummaryScreen(services);
    show(screen);
    EXPECT_TRUE(waitUntil([&] { return labelShown(screen, u"Sin turnos abiertos hoy."_s); }))
        << "a shift of yesterday belongs to yesterday";
}

TEST_F(DailySummaryTest, ShowsTheDaysTotalsAndOneRowPerShiftThatOpensItsReport)
{
    addShift(u"morning"_s, todayAt(0).addSecs(60), -5000);
    addShift(u"afternoon"_s, QDateTime::currentDateTime().addSecs(-60), std::nullopt, true);
    auto* screen = new DailySummaryScreen(services);
    show(screen);
    // The rows are indexed below, so both must exist first.
    ASSERT_TRUE(waitUntil([&] { return screen->findChildren<QPushButton*>(u"dailyShiftRow"_s).size() == 2; }));
    // Cash sales only: the lines of other means, dollars, refunds and returns stay out.
    EXPECT_EQ(
        lines(screen),
        (QStringList {u"Efectivo esperado total"_s, u"Ventas efectivo"_s, u"Ventas tarjeta"_s, u"Entradas de dinero"_s,
                      u"Salidas de dinero"_s, u"Venta bruta"_s, u"Resultado neto"_s, u"Ventas realizadas"_s}));
    const QList<QPushButton*> rows = screen->findChildren<QPushButton*>(u"dailyShiftRow"_s);
    // Joins all the labels of one row, so the checks do not depend on which label holds which
    // text.
    const auto rowTexts = [](QPushButton* row) {
        QStringList texts;
        for (QLabel* label : row->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'|');
    };
    EXPECT_TRUE(rowTexts(rows[0]).contains(u"Diferencia: -$50.00"_s)) << rowTexts(rows[0]).toStdString();
    EXPECT_TRUE(rowTexts(rows[1]).contains(u" (en curso)"_s)) << rowTexts(rows[1]).toStdString();
    EXPECT_TRUE(rowTexts(rows[1]).contains(u"⌛"_s));
    EXPECT_FALSE(rowTexts(rows[1]).contains(u"Diferencia"_s));

    rows[0]->setFocus();
    ASSERT_TRUE(pressOnKeyboard(Qt::Key_Space));
    // The report is accepted either as a window of its own or inside the current one.
    EXPECT_TRUE(
        waitUntil([&] { return topLevel(u"registerReportScreen"_s) || find<QWidget>(u"registerReportScreen"_s); }));
}

} // namespace
