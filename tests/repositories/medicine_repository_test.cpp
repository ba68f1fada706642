/*
 * Exercises a medicine's lots against a real database: receiving adds units to a lot and to the
 * product's stock, selling takes them from the usable lots by expiry, and a return puts them back.
 * The sale and the return are tied together by allocation rows written for a sale line, so that
 * line has to exist before units are consumed. Most tests share one product and a clock they can
 * move, from which expiry days are counted. Refusals are judged by their message and by the rows
 * they must not leave behind. The last tests cover search, expiry alerts and the delay until those
 * alerts are read again.
 */
#include "korvel_register_shared/sale_quantity_rule.h"
#include "repositories/inventory_repository.h"
#include "repositories/medicine_repository.h"
#include "repository_test_fixture.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

/** A lot to receive: its number, its expiry in days from today, its quantity and whether it is defective. */
struct LotSetup
{
    QString lot;
    // Counted from the test clock's day: 0 expires today and is still usable, -1 expired
    // yesterday.
    int expiresInDays;
    double quantity;
    bool defective = false;
};

class MedicineRepositoryTest : public RepositoryTest
{
protected:
    // The acting user and device set here are the ones that the audit rows must carry. The product
    // is only inserted, not registered as a medicine, because the first receipt is expected to do
    // that.
    MedicineRepositoryTest()
    {
        repositories.setActing({u"u-1"_s, u"KV-TEST"_s});
        medicine = addProduct(u"med-1"_s, u"Paracetamol"_s);
    }

    MedicineRepository& medicines() { return repositories.medicines(); }

    // Inserts the row directly, which leaves no audit entry, so a test may expect an empty audit
    // log afterwards. The row is read back to obtain the values that the database fills in itself.
    Product addProduct(const QString& id, const QString& name, const QString& itemType = u"physical"_s)
    {
        ProductsCompanion row = ProductsCompanion::insert(id, u"P"_s + id, name, 1000);
        row.itemType = itemType;
        db.insert(ProductsTable(), row);
        return *db.selectOne<ProductsTable>(u"SELECT * FROM products WHERE id = ?"_s, {id});
    }

    // Computed from the clock at each call, so it changes when a test moves the clock past
    // midnight.
    QDateTime today() const { return now.date().startOfDay(); }

    /** Receives each lot one second after the previous one, so receipt order is well defined. */
    void receive(const std::vector<LotSetup>& lots, const Product& product)
    {
        for (const LotSetup& setup : lots) {
            // The expiry is passed as one in the morning, not midnight, so the tests can show that
            // a lot keeps only the day.
            medicines().receiveBatch(product, setup.lot, today().addDays(setup.expiresInDays).addSecs(3600),
                                     setup.quantity);
            if (setup.defective)
                medicines().setDefective(batch(setup.lot), true);
            advance(1);
        }
    }

    // Searches by lot number alone and dereferences the result, so the lot must exist, be written
    // without surrounding spaces and be the only one with that number. Tests that repeat a number
    // read the table themselves.
    MedicineBatch batch(const QString& lot)
    {
        return *db.selectOne<MedicineBatchesTable>(u"SELECT * FROM medicine_batches WHERE lot_number = ?"_s, {lot});
    }

    /** A sale line row that allocations may name. */
    QString addSaleItem(const QString& id)
    {
        // The row names med-1 and one unit whatever the test sells; the quantity consumed comes
        // from the call, not from this line.
        db.execute(u"INSERT INTO sale_items (id, sale_id, product_id, product_name_snapshot, quantity,"
                   " unit_price_cents, subtotal_cents) VALUES (?, 's-1', 'med-1', 'Paracetamol', 1, 1000, 1000)"_s,
                   {id});
        return id;
    }

    // A product without a stock row also gives 0, so tests that need to know that no row was
    // written count the table instead.
    double stock(const QString& productId = u"med-1"_s)
    {
        const auto value = db.scalar(u"SELECT quantity FROM product_stock WHERE product_id = ?"_s, {productId});
        return value ? value->toReal() : 0.0;
    }

    /** (lot number, quantity) of each allocation of the line, in written order. */
    std::vector<std::pair<QString, double>> allocations(const QString& saleItemId)
    {
        std::vector<std::pair<QString, double>> result;
        // Rowid order is the order in which the lots were used, and returns follow the same order.
        for (const auto& row :
             db.rows(u"SELECT b.lot_number, a.quantity FROM sale_batch_allocations a"
                     " JOIN medicine_batches b ON b.id = a.batch_id WHERE a.sale_item_id = ? ORDER BY a.rowid"_s,
                     {saleItemId}))
            result.emplace_back(row[0].toText(), row[1].toReal());
        return result;
    }

    Product medicine;
};

// First expiry first out

struct ConsumeCase
{
    const char* name;
    std::vector<LotSetup> lots;
    double sold;
    /** What each lot gave, in order; empty when the sale is refused. */
    std::vector<std::pair<QString, double>> taken;
    QString refusal;
};

class ConsumeForSaleTest : public MedicineRepositoryTest, public ::testing::WithParamInterface<ConsumeCase>
{
};

TEST_P(ConsumeForSaleTest, TakesUsableLotsByExpiryThenReceipt)
{
    const ConsumeCase& c = GetParam();
    // A syrup sold by the litre: its lots hold any amount, as what is sold of it does.
    db.execute(u"UPDATE products SET unit = 'l' WHERE id = 'med-1'"_s);
    receive(c.lots, medicine);
    // The total includes expired and defective lots, since they still count as stock although a
    // sale may not use them.
    const double received = stock();
    const QString line = addSaleItem(u"line-1"_s);
    // Counted after the receipts, which write audit rows of their own, so a difference can only
    // come from the refused sale.
    const qint64 auditRows = count(u"audit_logs"_s);

    if (!c.refusal.isEmpty()) {
        try {
            medicines().consumeForSale(medicine, c.sold, line, u"Venta V000001"_s);
            FAIL() << "expected a refusal";
        } catch (const MedicineStockException& error) {
            EXPECT_EQ(error.message(), c.refusal);
        }
        EXPECT_EQ(count(u"sale_batch_allocations"_s), 0);
        EXPECT_EQ(count(u"audit_logs"_s), auditRows);
        EXPECT_DOUBLE_EQ(stock(), received);
        // A refusal must come before the first lot is lowered, so each lot is compared with what
        // was received.
        for (const LotSetup& setup : c.lots)
            EXPECT_DOUBLE_EQ(batch(setup.lot).quantity, setup.quantity);
        return;
    }

    EXPECT_TRUE(medicines().consumeForSale(medicine, c.sold, line, u"Venta V000001"_s));
    const auto written = allocations(line);
    // Stops here if the sizes differ, because the loop indexes both lists together.
    ASSERT_EQ(written.size(), c.taken.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].first, c.taken[i].first);
        EXPECT_NEAR(written[i].second, c.taken[i].second, 1e-9);
        // Finds the received quantity of the lot that was used. The result is dereferenced
        // unchecked, so a case may list as taken only lots that it also receives.
        const LotSetup& setup
            = *std::find_if(c.lots.begin(), c.lots.end(), [&](const LotSetup& s) { return s.lot == c.taken[i].first; });
        EXPECT_NEAR(batch(setup.lot).quantity, setup.quantity - c.taken[i].second, 1e-9);
    }
    // The stock moves by the whole quantity sold, through a "sale" movement.
    EXPECT_NEAR(stock(), received - c.sold, 1e-9);
    EXPECT_EQ(db.scalar(u"SELECT movement_type FROM audit_logs WHERE entity_type = 'product_stock'"
                        " ORDER BY rowid DESC LIMIT 1"_s)
                  ->toText(),
              u"sale"_s);
}

// In the first case A expires before B although received later, so 2.5 is 1.0 from A and 1.5 from
// B. Lots of the same day go by receipt, which puts L2 before L1. In the tolerance case the lots
// hold 2.9999995 and 3.0 is still sold, the missing 0.0000005 being ignored. In the last, A and B
// give 2.5 and the 9 units of OLD have expired, so 3.0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsumeForSaleTest,
    ::testing::Values(
        ConsumeCase {
            "EarliestExpiryFirst", {{u"B"_s, 200, 3.0}, {u"A"_s, 140, 1.0}}, 2.5, {{u"A"_s, 1.0}, {u"B"_s, 1.5}}, {}},
        ConsumeCase {"SameDayInReceiptOrder",
                     {{u"L2"_s, 30, 2.0}, {u"L1"_s, 30, 2.0}},
                     3.0,
                     {{u"L2"_s, 2.0}, {u"L1"_s, 1.0}},
                     {}},
        ConsumeCase {
            "TodayUsableYesterdayNot", {{u"OLD"_s, -1, 5.0}, {u"TODAY"_s, 0, 2.0}}, 2.0, {{u"TODAY"_s, 2.0}}, {}},
        ConsumeCase {"DefectiveSkipped", {{u"BAD"_s, 5, 5.0, true}, {u"GOOD"_s, 9, 1.0}}, 1.0, {{u"GOOD"_s, 1.0}}, {}},
        ConsumeCase {"WithinTolerance",
                     {{u"A"_s, 10, 1.4999995}, {u"B"_s, 20, 1.5}},
                     3.0,
                     {{u"A"_s, 1.4999995}, {u"B"_s, 1.5}},
                     {}},
        ConsumeCase {"ShortRefusedBeforeAnyWrite",
                     {{u"A"_s, 10, 1.0}, {u"B"_s, 20, 1.5}, {u"OLD"_s, -3, 9.0}},
                     3.0,
                     {},
                     u"No hay existencia vigente suficiente de Paracetamol. Disponible por lote: 2.50."_s}),
    [](const ::testing::TestParamInfo<ConsumeCase>& row) { return std::string(row.param.name); });

// False tells the caller that the product has no lots to take from and that nothing was done. Its
// stock is left alone, and asking does not turn it into a medicine.
TEST_F(MedicineRepositoryTest, ConsumeIgnoresProductsThatAreNotMedicines)
{
    const Product soap = addProduct(u"p-2"_s, u"Jabón"_s);
    EXPECT_FALSE(medicines().consumeForSale(soap, 1.0, addSaleItem(u"line-1"_s), u"Venta V000001"_s));
    EXPECT_FALSE(medicines().isMedicine(soap.id));
    EXPECT_EQ(count(u"sale_batch_allocations"_s), 0);
    EXPECT_EQ(count(u"product_stock"_s), 0);
}

TEST_F(MedicineRepositoryTest, ConsumptionRollsBackWithTheCallersTransaction)
{
    receive({{u"A"_s, 10, 2.0}}, medicine);
    const QString line = addSaleItem(u"line-1"_s);
    try {
        // The consumption succeeds inside the caller's transaction and the failure comes
        // afterwards. Lots, stock and allocations must all go back, so consumeForSale() may not
        // commit anything on its own.
        db.transaction([&] {
            medicines().consumeForSale(medicine, 1.5, line, u"Venta V000001"_s);
            throw StateError(u"la venta falló después"_s);
        });
    } catch (const StateError&) { }
    EXPECT_DOUBLE_EQ(batch(u"A"_s).quantity, 2.0);
    EXPECT_DOUBLE_EQ(stock(), 2.0);
    EXPECT_EQ(count(u"sale_batch_allocations"_s), 0);
}

TEST_F(MedicineRepositoryTest, RestoresToTheSameLotsInConsumptionOrder)
{
    receive({{u"A"_s, 140, 1.0}, {u"B"_s, 200, 3.0}}, medicine);
    const QString line = addSaleItem(u"line-1"_s);
    // Takes 1.0 from A and 1.5 from B, and the returns below are measured against these two
    // amounts.
    medicines().consumeForSale(medicine, 2.5, line, u"Venta V000001"_s);
    // A lot that expired or was marked defective meanwhile still takes its units back.
    medicines().setDefective(batch(u"A"_s), true);

    EXPECT_TRUE(medicines().restoreSaleItem(medicine.id, line, 1.0, u"Devolución venta V000001"_s));
    EXPECT_DOUBLE_EQ(batch(u"A"_s).quantity, 1.0);
    EXPECT_DOUBLE_EQ(batch(u"B"_s).quantity, 1.5);
    EXPECT_DOUBLE_EQ(stock(), 2.5);

    // A has all its units back, so this return goes entirely to B: 1.5 + 1.5 = 3.0.
    EXPECT_TRUE(medicines().restoreSaleItem(medicine.id, line, 1.5, u"Devolución venta V000001"_s));
    EXPECT_DOUBLE_EQ(batch(u"B"_s).quantity, 3.0);
    EXPECT_DOUBLE_EQ(stock(), 4.0);

    const qint64 auditRows = count(u"audit_logs"_s);
    // With all 2.5 units returned, a further return still answers true, since the line does have
    // lots, but it changes no stock and writes no audit row. The returned total stays at 2.5,
    // never above what the line took.
    EXPECT_TRUE(medicines().restoreSaleItem(medicine.id, line, 1.0, u"Devolución venta V000001"_s));
    EXPECT_DOUBLE_EQ(stock(), 4.0);
    EXPECT_EQ(count(u"audit_logs"_s), auditRows);
    EXPECT_EQ(db.scalar(u"SELECT sum(returned_quantity) FROM sale_batch_allocations"_s)->toReal(), 2.5);
}

// False means that no allocation exists for the line, so no lot can be credited and the stock is
// not touched here.
TEST_F(MedicineRepositoryTest, RestoreOfALineWithoutLotsIsLeftToTheCaller)
{
    EXPECT_FALSE(medicines().restoreSaleItem(medicine.id, addSaleItem(u"line-1"_s), 1.0, u"Devolución venta V1"_s));
    EXPECT_EQ(count(u"product_stock"_s), 0);
}

// Receiving and marking lots

TEST_F(MedicineRepositoryTest, ReceivingAddsUpTheSameLotAndDayAndKeepsItsFlag)
{
    // The spaces around the number are dropped, so the later "L-7" finds this lot. For day 30 the
    // two receipts give 2 + 1 = 3 and the defective mark stays; the same number for day 31 is a
    // lot of its own with 4.
    receive({{u"  L-7 "_s, 30, 2.0}}, medicine);
    medicines().setDefective(batch(u"L-7"_s), true);
    receive({{u"L-7"_s, 30, 1.0}, {u"L-7"_s, 31, 4.0}}, medicine);

    const auto lots = db.select<MedicineBatchesTable>(u"SELECT * FROM medicine_batches ORDER BY expires_at"_s);
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].lotNumber, u"L-7"_s);
    EXPECT_DOUBLE_EQ(lots[0].quantity, 3.0);
    EXPECT_TRUE(lots[0].defective);
    EXPECT_EQ(lots[0].expiresAt, today().addDays(30));
    EXPECT_DOUBLE_EQ(lots[1].quantity, 4.0);
    EXPECT_FALSE(lots[1].defective);
    EXPECT_DOUBLE_EQ(stock(), 7.0);
    EXPECT_TRUE(medicines().isMedicine(medicine.id));

    // Receipts are audited under the product's id, with the lot number as the field, while marking
    // a lot is audited under the lot's own id. The newest row comes first, here the one for 4
    // units.
    const AuditLog receipt = audit().forEntity(u"medicine_batch"_s, medicine.id).front();
    EXPECT_EQ(receipt.fieldName, u"L-7"_s);
    EXPECT_EQ(receipt.newValue, u"4.0"_s);
    EXPECT_EQ(receipt.reason,
              u"Lote recibido, caduca "_s + today().addDays(31).toString(u"yyyy-MM-dd'T'00:00:00.000"_s));
    EXPECT_EQ(receipt.userId, u"u-1"_s);
    EXPECT_EQ(receipt.deviceId, u"KV-TEST"_s);
}

TEST_F(MedicineRepositoryTest, ABoxSoldByThePieceIsReceivedInWholeBoxesASyrupByTheLitreInAnyAmount)
{
    receive({{u"L-1"_s, 30, 2.0000001}}, medicine);
    // Compared exactly and not within a tolerance, because the tiny excess has to be gone from the
    // stored value.
    EXPECT_EQ(batch(u"L-1"_s).quantity, 2.0) << "stored as the whole number it stands for";
    EXPECT_EQ(stock(), 2.0);

    const Product syrup = addProduct(u"med-2"_s, u"Jarabe"_s);
    // The product copy was read before this change, yet half a unit is accepted below, so the unit
    // that counts is the one in the database and not the one in the copy.
    db.execute(u"UPDATE products SET unit = 'l' WHERE id = 'med-2'"_s);
    receive({{u"S-1"_s, 30, 0.5}}, syrup);
    EXPECT_EQ(stock(u"med-2"_s), 0.5);
}

TEST_F(MedicineRepositoryTest, RefusedReceiptsWriteNothing)
{
    const Product service = addProduct(u"svc"_s, u"Consulta"_s, u"service"_s);
    // Each row breaks one rule and keeps the rest valid, so its message can come from that rule
    // alone. A quantity of 0.0000001 is refused as a fraction and not rounded down to zero.
    const struct
    {
        Product product;
        QString lot;
        double quantity;
        QString message;
    } cases[] = {
        {service, u"L-1"_s, 1.0, u"Sólo un producto físico puede registrarse como medicamento."_s},
        {medicine, u"   "_s, 1.0, u"Escribe el número de lote."_s},
        {medicine, u"L-1"_s, 0.0, u"La cantidad debe ser mayor a cero."_s},
        // Half a box sold by the piece could never be sold whole; nor can a box's ten-millionth.
        {medicine, u"L-1"_s, 0.5, SaleQuantityRule::fractionOfPieceMessage()},
        {medicine, u"L-1"_s, 0.0000001, SaleQuantityRule::fractionOfPieceMessage()},
    };
    for (const auto& c : cases) {
        try {
            medicines().receiveBatch(c.product, c.lot, today().addDays(10), c.quantity);
            // Records the failure and goes on to the next case, so one run reports every refusal
            // that did not happen.
            ADD_FAILURE() << "expected a refusal for " << c.lot.toStdString();
        } catch (const MedicineStockException& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // The product must not even be registered as a medicine, which a receipt would otherwise do as
    // part of its work.
    EXPECT_EQ(count(u"medicine_products"_s), 0);
    EXPECT_EQ(count(u"medicine_batches"_s), 0);
    EXPECT_EQ(count(u"product_stock"_s), 0);
    EXPECT_EQ(count(u"audit_logs"_s), 0);
}

TEST_F(MedicineRepositoryTest, MarkingDefectiveMovesNoStockAndIsAudited)
{
    receive({{u"L-1"_s, 30, 2.0}}, medicine);
    medicines().setDefective(batch(u"L-1"_s), true);
    medicines().setDefective(batch(u"L-1"_s), false);
    EXPECT_DOUBLE_EQ(stock(), 2.0);
    // Rows come newest first, so the marking is at index 1 and the release at index 0.
    const auto rows = audit().forEntity(u"medicine_batch"_s, batch(u"L-1"_s).id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].reason, u"Lote marcado defectuoso"_s);
    EXPECT_EQ(rows[1].oldValue, u"false"_s);
    EXPECT_EQ(rows[0].reason, u"Lote liberado"_s);
    EXPECT_EQ(rows[0].newValue, u"false"_s);
}

TEST_F(MedicineRepositoryTest, OtherStockAdjustmentsOfAMedicineAreRefused)
{
    receive({{u"L-1"_s, 30, 2.0}}, medicine);
    // Called without the option that allows medicines. A change of stock that no lot explains
    // would make the two disagree, so it is refused even though the product exists and the amount
    // is small.
    EXPECT_THROW(repositories.inventory().adjustProductStock(medicine.id, u"Ajuste"_s, 1.0), StateError);
}

// Lists and alerts

TEST_F(MedicineRepositoryTest, ListsBySearchOnProductOrLotNumber)
{
    const Product ibuprofen = addProduct(u"med-2"_s, u"Ibuprofeno"_s);
    const Product empty = addProduct(u"med-3"_s, u"Aspirina"_s);
    medicines().registerMedicine(empty);
    receive({{u"L-7"_s, 30, 1.0}, {u"X-1"_s, 10, 1.0}}, medicine);
    receive({{u"L-70"_s, 5, 1.0}}, ibuprofen);

    // Medicines come sorted by name and a registered one without lots is listed too. Inside a
    // medicine the lots go by expiry, so X-1, ten days away, precedes L-7.
    const auto everything = medicines().all();
    ASSERT_EQ(everything.size(), 3u);
    EXPECT_EQ(everything[0].product.name, u"Aspirina"_s);
    EXPECT_TRUE(everything[0].batches.empty());
    EXPECT_EQ(everything[2].batches.front().lotNumber, u"X-1"_s);
    EXPECT_DOUBLE_EQ(everything[2].quantity(), 2.0);

    // The text is trimmed, ignores case and may be part of a number, so " l-7 " finds both L-7 and
    // L-70. Where only the lot matches, the entry lists just the matching lots, and X-1 is left
    // out.
    const auto byLot = medicines().all(u" l-7 "_s);
    ASSERT_EQ(byLot.size(), 2u);
    EXPECT_EQ(byLot[0].product.name, u"Ibuprofeno"_s);
    ASSERT_EQ(byLot[1].batches.size(), 1u);
    EXPECT_EQ(byLot[1].batches[0].lotNumber, u"L-7"_s);

    // A match on the product's name keeps all of its lots.
    const auto byName = medicines().all(u"parace"_s);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].batches.size(), 2u);
    // Quotes and SQL in the typed text are only text.
    EXPECT_TRUE(medicines().all(u"' OR 1=1 --"_s).empty());
}

TEST_F(MedicineRepositoryTest, AlertsCoverNinetyDaysAndTheExpired)
{
    const Product archived = addProduct(u"med-2"_s, u"Archivado"_s);
    // With a lead of 90 days D90 is listed and D91 is not. An expired or defective lot is listed
    // as long as it holds units; DUST, with 0.0000005 left, counts as empty, and the lot of the
    // archived product is dropped. The remaining three come in expiry order.
    receive(
        {{u"D90"_s, 90, 1.0}, {u"D91"_s, 91, 1.0}, {u"GONE"_s, -1, 1.0}, {u"BAD"_s, 3, 1.0, true}, {u"DUST"_s, 5, 1.0}},
        medicine);
    // Sales left a speck of the lot behind.
    db.execute(u"UPDATE medicine_batches SET quantity = 0.0000005 WHERE lot_number = 'DUST'"_s);
    receive({{u"ARCH"_s, 2, 1.0}}, archived);
    db.execute(u"UPDATE products SET archived = 1 WHERE id = 'med-2'"_s);

    const auto alerts = medicines().expiryAlerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].batch.lotNumber, u"GONE"_s);
    EXPECT_EQ(alerts[0].daysLeft, -1);
    EXPECT_EQ(alerts[0].urgency(), MedicineExpiryUrgency::Expired);
    EXPECT_EQ(alerts[1].batch.lotNumber, u"BAD"_s);
    EXPECT_EQ(alerts[2].batch.lotNumber, u"D90"_s);
    EXPECT_EQ(alerts[2].daysLeft, 90);
    EXPECT_EQ(alerts[2].urgency(), MedicineExpiryUrgency::Notice);
}

TEST_F(MedicineRepositoryTest, AlertsCountFromTheDayOfEachRead)
{
    receive({{u"L-1"_s, 91, 1.0}}, medicine);
    // At 91 days the lot is one day outside the lead. Nothing is written between the two reads, so
    // the alert that appears later comes from the moved clock alone.
    EXPECT_TRUE(medicines().expiryAlerts().empty());
    // Past midnight the same lot is 90 days away.
    now = today().addDays(1).addSecs(60);
    const auto alerts = medicines().expiryAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].daysLeft, 90);
}

} // namespace
} // namespace korvel::test

#include "repositories/medicine_expiry_alerts_watch.h"

namespace korvel::test {
namespace {

// One second before midnight gives 1000 ms. Exactly at midnight the answer is the following one,
// 24 hours or 86,400,000 ms away, and not 0, which would make a timer fire again at once.
TEST(MedicineExpiryAlertsWatchTest, RunsAgainAtTheNextLocalMidnight)
{
    EXPECT_EQ(MedicineExpiryAlertsWatch::msecsToNextMidnight(QDateTime(QDate(2027, 1, 30), QTime(23, 59, 59))), 1000);
    EXPECT_EQ(MedicineExpiryAlertsWatch::msecsToNextMidnight(QDateTime(QDate(2027, 1, 30), QTime(0, 0))), 86'400'000);
}

} // namespace
} // namespace korvel::test
