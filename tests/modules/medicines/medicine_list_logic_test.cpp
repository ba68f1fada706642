/*
 * Checks the rules behind the medicine lists with plain values, without a screen or a database:
 * the state of a lot on a given day, the texts for quantities and expiry, and the choice of
 * medicines for the defective view. The helpers build lots and medicines around one fixed day, so
 * no result depends on the clock. Lot states run as a table of cases, while the other tests
 * compare returned texts or ids directly.
 */
#include "modules/medicines/application/defective_medicines.h"
#include "modules/medicines/application/medicine_batch_state.h"
#include "modules/medicines/application/medicine_list_texts.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Expiries are counted from this day: 21 days ahead is 31/03/2027 and 1 day ahead is 11/03/2027.
const QDateTime today = QDate(2027, 3, 10).startOfDay();

// A negative expiresInDays gives a lot already expired. The product id is the same for every lot,
// whichever medicine it is put in.
MedicineBatch lot(const QString& number, int expiresInDays, double quantity, bool defective = false)
{
    return MedicineBatch {.id = u"b-"_s + number,
                          .productId = u"p"_s,
                          .lotNumber = number,
                          .expiresAt = today.addDays(expiresInDays),
                          .quantity = quantity,
                          .defective = defective,
                          .createdAt = today,
                          .updatedAt = today};
}

// The id doubles as the name, and the unit is the "caja" seen at the end of the expected
// subtitles.
MedicineWithBatches medicine(const QString& id, std::vector<MedicineBatch> batches)
{
    Product product {};
    product.id = id;
    product.name = id;
    product.unit = u"caja"_s;
    return MedicineWithBatches {product, std::move(batches)};
}

struct StateCase
{
    const char* name;
    MedicineBatch batch;
    QString text;
};

class MedicineBatchStateTest : public ::testing::TestWithParam<StateCase>
{ };

// Chains the state and its text, so a mistake in either one fails the case.
TEST_P(MedicineBatchStateTest, ReadsTheLotOnTheDay)
{
    EXPECT_EQ(medicineBatchStateText(medicineBatchState(GetParam().batch, today)), GetParam().text);
}

// The cases sit on the limits: day -1 is expired, days 0 and 90 are both close to expiry, and day
// 91 is current. A defective lot reads as defective whether it expired 5 days ago or has 200 left.
INSTANTIATE_TEST_SUITE_P(
    Lots, MedicineBatchStateTest,
    ::testing::Values(StateCase {"ExpiringToday", lot(u"A"_s, 0, 1), u"Próximo a caducar"_s},
                      StateCase {"ExpiredYesterday", lot(u"A"_s, -1, 1), u"Caducado · venta bloqueada"_s},
                      StateCase {"NinetyDaysAhead", lot(u"A"_s, 90, 1), u"Próximo a caducar"_s},
                      StateCase {"NinetyOneDaysAhead", lot(u"A"_s, 91, 1), u"Vigente"_s},
                      StateCase {"DefectiveBeforeExpired", lot(u"A"_s, -5, 1, true), u"Defectuoso · venta bloqueada"_s},
                      StateCase {"DefectiveAndCurrent", lot(u"A"_s, 200, 1, true), u"Defectuoso · venta bloqueada"_s}),
    test::CaseName());

TEST(MedicineListTextsTest, WritesQuantitiesLotsAndDaysLeft)
{
    // Quantities are rounded to three decimals and lose their trailing zeros: 1.0004 becomes 1.000
    // and then 1, while a third stays 0.333.
    EXPECT_EQ(MedicineListTexts::quantityText(1.0004, u"caja"_s), u"1 caja"_s);
    EXPECT_EQ(MedicineListTexts::quantityText(2.5, u"caja"_s), u"2.5 caja"_s);
    EXPECT_EQ(MedicineListTexts::quantityText(1.0 / 3.0, u"frasco"_s), u"0.333 frasco"_s);
    // The subtitle adds up the lots, 40 + 8 = 48.
    EXPECT_EQ(MedicineListTexts::medicineSubtitle(medicine(u"m"_s, {lot(u"A"_s, 3, 40), lot(u"B"_s, 9, 8)})),
              u"2 lotes · 48 caja"_s);
    EXPECT_EQ(MedicineListTexts::batchSubtitle(lot(u"A"_s, 21, 1), u"Vigente"_s), u"Caduca 31/03/2027 · Vigente"_s);

    // The days left are handed over with the lot and not worked out from its date, so one lot can
    // be read with 1, 0 and -2.
    const MedicineWithBatches m = medicine(u"m"_s, {lot(u"L-7"_s, 1, 4)});
    EXPECT_EQ(MedicineListTexts::expirySubtitle({m.product, m.batches[0], 1}),
              u"Lote L-7 · Caduca 11/03/2027 · Faltan 1 días"_s);
    EXPECT_EQ(MedicineListTexts::expirySubtitle({m.product, m.batches[0], 0}),
              u"Lote L-7 · Caduca 11/03/2027 · Caduca hoy"_s);
    EXPECT_EQ(MedicineListTexts::expirySubtitle({m.product, m.batches[0], -2}),
              u"Lote L-7 · Caduca 11/03/2027 · Caducado"_s);
}

TEST(DefectiveMedicinesTest, KeepsMedicinesWithADefectiveLotOrTheLookedUpLotHoldingStock)
{
    const std::vector<MedicineWithBatches> all {
        medicine(u"with-defective"_s, {lot(u"A-1"_s, 30, 2, true), lot(u"A-2"_s, 60, 5)}),
        medicine(u"defective-but-empty"_s, {lot(u"B-1"_s, 30, 0, true)}),
        medicine(u"good"_s, {lot(u" l-9 "_s, 30, 3)}),
        medicine(u"no-lots"_s, {}),
    };
    // Writes the id and the number of lots, to show that a medicine is kept with all its lots:
    // "with-defective:2" although only A-1 is defective.
    const auto ids = [](const std::vector<MedicineWithBatches>& kept) {
        QStringList result;
        for (const MedicineWithBatches& m : kept)
            result.append(m.product.id + u':' + QString::number(m.batches.size()));
        return result;
    };
    EXPECT_EQ(ids(DefectiveMedicines::select(all, {})), QStringList {u"with-defective:2"_s});
    // A looked-up lot lists its medicine whether the lot is defective or not, trimmed and in any case.
    EXPECT_EQ(ids(DefectiveMedicines::select(all, u"  L-9"_s)), QStringList {u"good:1"_s});
    EXPECT_EQ(ids(DefectiveMedicines::select(all, u"a-2"_s)), QStringList {u"with-defective:2"_s});
    // B-1 exists but holds 0, and an empty lot does not list its medicine even when looked up.
    EXPECT_TRUE(DefectiveMedicines::select(all, u"B-1"_s).empty());
    // The lot number must match as a whole; "A" is only the start of A-1 and A-2.
    EXPECT_TRUE(DefectiveMedicines::select(all, u"A"_s).empty());
}

} // namespace
