// The medicine catalogue file: its exact text, each case of its import, and the round trip into a fresh
// installation.
#include "catalog_transfer_fixture.h"
#include "repositories/medicine_catalog_repository.h"
#include "support/case_name.h"

#include <QDate>
#include <QFile>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

// A file that cannot be opened gives a text naming it instead of an empty one, so the comparison
// that follows fails with the missing name in its output. The text is trimmed because a golden
// file may end with a line break that the payload lacks.
QString golden(const QString& name)
{
    QFile file(QStringLiteral(KORVEL_CATALOG_GOLDEN_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file ") + name;
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The days written as "2027-03-31" and "2027-06-30" in the JSON texts below. A lot in a file joins
// the local lot of the same number and day, so changing one side alone would turn a replaced lot
// into a second one.
const QDate march = QDate(2027, 3, 31);
const QDate june = QDate(2027, 6, 30);

class MedicineCatalogTest : public CatalogTransferTest
{
protected:
    MedicineCatalogRepository& catalog() { return repositories.medicineCatalog(); }
    MedicineRepository& medicines() { return repositories.medicines(); }

    // Creates the product and registers it at once, so a medicine can exist with no lot at all.
    // The returned copy is from before any later change; tests use its id and internal code and
    // call reread() for the rest.
    Product medicine(const QString& name, const QStringList& codes = {})
    {
        const Product created = product(name, codes, 4500);
        medicines().registerMedicine(created);
        return created;
    }

    /**
     * A lot holding @p quantity. Boxes are received whole; a lot holding part of one is left from before that
     * rule, stored with the stock it stands for, which the file carries and restores as it is.
     */
    void receive(const Product& medicine, const QString& lot, const QDate& day, double quantity)
    {
        // For 2.5 units, 3 whole boxes are received through the repository, then the lot is set to
        // 2.5 and the stock lowered by 0.5. For 8 the two numbers are equal and nothing is touched
        // by hand.
        const double boxes = std::ceil(quantity);
        medicines().receiveBatch(medicine, lot, day.startOfDay(), boxes);
        if (boxes == quantity)
            return;
        // The row is found by product and lot number without its expiry, so a fractional quantity
        // needs a lot number that the product uses once. The quantity is set, not added to.
        db.execute(u"UPDATE medicine_batches SET quantity = ? WHERE product_id = ? AND lot_number = ?"_s,
                   {quantity, medicine.id, lot});
        // Only the difference is taken off, because the stock row holds the sum of the product's
        // lots and setting it to this lot's quantity would lose the others. Without this step the
        // stock would stand half a box above its lots.
        db.execute(u"UPDATE product_stock SET quantity = quantity - ? WHERE product_id = ?"_s,
                   {boxes - quantity, medicine.id});
    }

    /** The product's lots by number: "L-1=5;L-2=0(d)", "(d)" marking a defective one. */
    QString lotsOf(const QString& productId) { return lotsIn(db, productId); }

    // Takes the connection as a parameter so that the round trip can read the second installation
    // with the same text format as the first.
    static QString lotsIn(SqlConnection& connection, const QString& productId)
    {
        QStringList lots;
        // The fixed order makes the text comparable whatever order the lots were written in. A lot
        // emptied to zero still has its row and shows as "L-2=0", which is how the tests tell
        // emptied from deleted.
        for (const MedicineBatch& batch : connection.select<MedicineBatchesTable>(
                 u"SELECT * FROM medicine_batches WHERE product_id = ? ORDER BY lot_number, expires_at"_s, {productId}))
            lots.append(batch.lotNumber + u'=' + QString::number(batch.quantity)
                        + (batch.defective ? u"(d)"_s : QString()));
        return lots.join(u';');
    }

    // No value means the product has no medicine row, which keeps that case apart from a lead of
    // zero days.
    std::optional<qint64> leadDaysOf(const QString& productId)
    {
        const auto value
            = db.scalar(u"SELECT alert_lead_days FROM medicine_products WHERE product_id = ?"_s, {productId});
        return value ? std::optional<qint64>(value->toInteger()) : std::nullopt;
    }

    /** A file with @p medicinesJson as its "medicines" and the CSV header followed by @p csvLines. */
    QString file(const QString& medicinesJson, const QString& csvLines = {}, const QString& format = u"KVMED1"_s)
    {
        // The header comes from the exporter itself, so it follows the columns that the exporter
        // writes. The lines that tests add by hand must keep to the same column order and end with
        // a line break.
        const QString csv = transfer().buildConfigurationCsv(QSet<QString>()) + csvLines;
        // The medicines text is parsed here before it is embedded, so it has to be valid JSON.
        // Tests that need a broken document or a missing key write the file directly with
        // writeFile().
        const QString text = toCompactJson(KorvelJsonObject {{u"format"_s, KorvelJsonValue(format)},
                                                             {u"catalogCsv"_s, KorvelJsonValue(csv)},
                                                             {u"medicines"_s, parseKorvelJson(medicinesJson)}});
        return writeFile(u"catalogo.kvm"_s, text.toUtf8());
    }

    /** The failure's message, or an empty text when the import went through. */
    QString importError(const QString& path, bool restore, MedicineCatalogImportResult* result = nullptr)
    {
        // Only a KorvelError becomes a message; another exception leaves this method and fails the
        // test. The result is filled only after a successful import, so after a refusal it keeps
        // the values the caller gave it.
        try {
            const MedicineCatalogImportResult done = catalog().importFile(path, restore);
            if (result)
                *result = done;
            return {};
        } catch (const KorvelError& error) {
            return error.message();
        }
    }
};

// --- The file's text ---

TEST_F(MedicineCatalogTest, WithoutMedicinesTheFileHoldsTheCsvHeaderAlone)
{
    // The plain product is there to be left out: if the export took products that are not
    // medicines, its line would follow the header and the texts would differ.
    product(u"Refresco"_s, {u"750"_s});
    EXPECT_EQ(catalog().buildPayload(), golden(u"no_medicines.kvm"_s));
}

TEST_F(MedicineCatalogTest, ExportsEveryMedicineWithItsLotsHoldingUnits)
{
    const Product paracetamol = medicine(u"Paracetamol 500"_s, {u"7501"_s});
    // The lots are received in neither number nor expiry order, so the golden text also fixes the
    // order in which the export writes them.
    receive(paracetamol, u"L-2"_s, june, 12);
    receive(paracetamol, u"L-1"_s, march, 2.5);
    receive(paracetamol, u"L-0"_s, march.addDays(-30), 1);
    medicines().setDefective(
        *db.selectOne<MedicineBatchesTable>(u"SELECT * FROM medicine_batches WHERE lot_number = 'L-1'"_s), true);
    // L-0 is emptied directly in its table and the next line takes its unit off the stock. Lots
    // and stock then agree again: 12 + 2.5 + 1 is 15.5, less 1 is 14.5, which is L-2 and L-1
    // together.
    db.execute(u"UPDATE medicine_batches SET quantity = 0 WHERE lot_number = 'L-0'"_s);
    // A medicine's stock may not be adjusted apart from its lots, and the call throws unless
    // allowMedicine is set. It is right here because the lot was lowered by the same unit just
    // before.
    repositories.inventory().adjustProductStock(paracetamol.id, u"Venta"_s, -1, {.allowMedicine = true});
    // A lead other than the default 90 shows that the export writes the stored value.
    db.execute(u"UPDATE medicine_products SET alert_lead_days = 30 WHERE product_id = ?"_s, {paracetamol.id});
    const Product archived = medicine(u"Jarabe retirado"_s);
    receive(archived, u"J-1"_s, june, 3);
    // An archived medicine that still holds units, and a plain product, stand beside the first
    // one, so the golden text settles what the export does with each of them.
    db.execute(u"UPDATE products SET archived = 1 WHERE id = ?"_s, {archived.id});
    product(u"Refresco"_s);

    EXPECT_EQ(catalog().buildPayload(), golden(u"medicines_with_lots.kvm"_s));
}

// --- Import cases on one medicine that holds L-1 (8 units, March) and L-2 (3 units, June) ---

struct ImportCase
{
    const char* name;
    bool restore;
    QString medicines;
    // Empty means that the import has to succeed. The two counts below are compared only then,
    // while lots, stock and lead days are compared after a refusal too.
    QString error = {};
    // Counts accepted entries, not distinct medicines: two entries for P00001 in one file give 2.
    int imported = 1;
    // Counts the lots taken from the file. A local lot emptied because the file lacks it is not
    // among them.
    int restored = 0;
    QString lots = u"L-1=8;L-2=3"_s;
    double stock = 11;
    qint64 leadDays = 90;
    QString format = u"KVMED1"_s;
};

class MedicineImportTest : public MedicineCatalogTest, public ::testing::WithParamInterface<ImportCase>
{
};

// Gives one medicine its two lots, imports the case's file over it and reads the state back from
// the database. Since that state is checked whatever the outcome, a refused file must also leave
// lots, stock and lead days as they were.
TEST_P(MedicineImportTest, ImportsTheEntry)
{
    const ImportCase& c = GetParam();
    const Product paracetamol = medicine(u"Paracetamol"_s);
    receive(paracetamol, u"L-1"_s, march, 8);
    receive(paracetamol, u"L-2"_s, june, 3);
    // The files name the medicine by this code, which the first product of a fresh database
    // receives. With another code the entries would be skipped as unknown and the cases would fail
    // for a misleading reason, so the test stops here instead.
    ASSERT_EQ(paracetamol.internalCode, u"P00001"_s);

    MedicineCatalogImportResult result;
    EXPECT_EQ(importError(file(c.medicines, {}, c.format), c.restore, &result), c.error);
    if (c.error.isEmpty()) {
        EXPECT_EQ(result.medicinesImported, c.imported);
        EXPECT_EQ(result.batchesRestored, c.restored);
    }
    EXPECT_EQ(lotsOf(paracetamol.id), c.lots);
    EXPECT_DOUBLE_EQ(stockOf(paracetamol.id), c.stock);
    EXPECT_EQ(leadDaysOf(paracetamol.id), c.leadDays);
}

// Shared by two cases to show what the restore flag alone changes. It mixes the accepted
// spellings: an expiry with and without a time, a quantity as 5.0 and as 4, and a lot number with
// spaces around it that is stored as "L-3". It leaves out L-2 on purpose.
const QString fivePlusDefective = uR"([{"internalCode":"P00001","alertLeadDays":30,"batches":[
    {"lotNumber":"L-1","expiresAt":"2027-03-31T00:00:00.000","quantity":5.0,"defective":false},
    {"lotNumber":" L-3 ","expiresAt":"2027-09-30","quantity":4,"defective":true}]}])"_s;

// Restoring makes the lots equal to the file's: L-1 goes from 8 to 5, L-2 to 0 and L-3 comes in
// with 4, so the stock is 5 + 0 + 4 = 9. An entry whose lots are all missing or bad still empties
// the local ones; in the bad lots case only L-9 is kept and the stock is 2. A missing, null or
// negative quantity skips its lot, but a quantity written as text refuses the import, and L-1 does
// not keep the 1 listed before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MedicineImportTest,
    ::testing::Values(
        ImportCase {.name = "WithoutRestoringOnlyTheLeadDaysChange",
                    .restore = false,
                    .medicines = fivePlusDefective,
                    .leadDays = 30},
        ImportCase {.name = "RestoringReplacesEightByFiveAndEmptiesTheLotTheFileLacks",
                    .restore = true,
                    .medicines = fivePlusDefective,
                    .restored = 2,
                    .lots = u"L-1=5;L-2=0;L-3=4(d)"_s,
                    .stock = 9,
                    .leadDays = 30},
        ImportCase {.name = "AnEntryWithoutLotsEmptiesThemAll",
                    .restore = true,
                    .medicines = uR"([{"internalCode":"P00001"}])"_s,
                    .lots = u"L-1=0;L-2=0"_s,
                    .stock = 0},
        ImportCase {.name = "AnUnknownCodeIsSkippedAndNotCounted",
                    .restore = true,
                    .medicines = uR"([{"internalCode":"P09999","batches":[]},{"internalCode":1},"x"])"_s,
                    .imported = 0},
        ImportCase {.name = "BadLotsAreSkipped",
                    .restore = true,
                    .medicines = uR"([{"internalCode":"P00001","batches":[
                        {"lotNumber":"  ","expiresAt":"2027-03-31","quantity":1},
                        {"lotNumber":"B-1","expiresAt":"mañana","quantity":1},
                        {"lotNumber":"B-2","expiresAt":"2027-02-30","quantity":1},
                        {"lotNumber":"B-3","expiresAt":"2027-03-31","quantity":-1},
                        {"lotNumber":"B-4","expiresAt":"2027-03-31"},
                        {"lotNumber":"B-5","expiresAt":"2027-03-31","quantity":null},
                        "L-7",
                        {"lotNumber":"L-9","expiresAt":"2027-03-31T18:30:00Z","quantity":2}]}])"_s,
                    .restored = 1,
                    .lots = u"L-1=0;L-2=0;L-9=2"_s,
                    .stock = 2},
        ImportCase {.name = "WholeLeadDaysWrittenAsARealCount",
                    .restore = false,
                    .medicines = uR"([{"internalCode":"P00001","alertLeadDays":30.0}])"_s,
                    .leadDays = 30},
        ImportCase {
            .name = "LeadDaysThatAreNoWholeNumberGiveTheDefault",
            .restore = false,
            .medicines
            = uR"([{"internalCode":"P00001","alertLeadDays":30.5},{"internalCode":"P00001","alertLeadDays":"45"}])"_s,
            .imported = 2},
        ImportCase {.name = "AQuantityThatIsNoNumberRollsTheMedicinePartBack",
                    .restore = true,
                    .medicines = uR"([{"internalCode":"P00001","alertLeadDays":30,"batches":[
                        {"lotNumber":"L-1","expiresAt":"2027-03-31","quantity":1},
                        {"lotNumber":"L-2","expiresAt":"2027-06-30","quantity":"3"}]}])"_s,
                    .error = u"La cantidad del lote L-2 no es un número."_s},
        ImportCase {.name = "AnotherFormatIsRefused",
                    .restore = true,
                    .medicines = uR"([{"internalCode":"P00001"}])"_s,
                    .error = u"Formato de medicamentos inválido."_s,
                    .format = u"KVMED2"_s}),
    CaseName());

// --- What the file cannot do ---

TEST_F(MedicineCatalogTest, ASharedEntryIsSkippedAndAServiceBecomesAMedicine)
{
    // Created first, so it gets P00001, and the gauze below gets P00002; the file refers to both
    // by these codes.
    const Product service = product(u"Aplicación de inyección"_s);
    // The edit starts from the product's present values and changes its type alone, so the update
    // touches nothing else.
    products().update(service, [&] {
        ProductEdit edit = unchanged(service);
        edit.itemType = u"service"_s;
        return edit;
    }());
    const Product shared = product(u"Gasas"_s);
    const QString family = familyNamed(u"Curación"_s);
    // Both the family and the product are switched to shared stock, and directly in their tables.
    // Such a product has no stock of its own for lots to stand for.
    db.execute(u"UPDATE families SET inventory_mode = 'shared' WHERE id = ?"_s, {family});
    db.execute(u"UPDATE products SET family_id = ?, inventory_mode = 'shared' WHERE id = ?"_s, {family, shared.id});

    MedicineCatalogImportResult result;
    ASSERT_EQ(importError(file(uR"([
        {"internalCode":"P00001","batches":[{"lotNumber":"S-1","expiresAt":"2027-03-31","quantity":2}]},
        {"internalCode":"P00002","batches":[{"lotNumber":"G-1","expiresAt":"2027-03-31","quantity":7}]}])"_s),
                          true, &result),
              QString());
    // The shared entry is passed over without an error and without being counted, and its lot is
    // not written either. The service is registered and takes its lot, although receiveBatch()
    // refuses a service when asked directly.
    EXPECT_EQ(result.medicinesImported, 1);
    EXPECT_EQ(result.batchesRestored, 1);
    EXPECT_TRUE(medicines().isMedicine(service.id));
    EXPECT_EQ(lotsOf(service.id), u"S-1=2"_s);
    EXPECT_FALSE(medicines().isMedicine(shared.id));
    EXPECT_EQ(lotsOf(shared.id), QString());
}

TEST_F(MedicineCatalogTest, TheCsvPartLeavesALocalMedicinesStockToItsLots)
{
    const Product paracetamol = medicine(u"Paracetamol"_s);
    receive(paracetamol, u"L-1"_s, march, 8);
    // The line renames the medicine, sets its sale price to 55.00 and carries 50 in the stock
    // column. That 50 differs from both the 8 units held locally and the 6 in the file's lot, so
    // the stock found afterwards shows which source was used.
    const QString csvLine = u"P00001,Paracetamol forte,,,physical,,,,,,20.00,55.00,,,,,50,,pieza,[],[]\n"_s;
    const QString medicinesJson
        = uR"([{"internalCode":"P00001","batches":[{"lotNumber":"L-1","expiresAt":"2027-03-31","quantity":6}]}])"_s;

    // Without restoring, the catalogue line still applies, so the name and price change, but the
    // lot keeps its 8 units and the stock stays with it.
    ASSERT_EQ(importError(file(medicinesJson, csvLine), false), QString());
    EXPECT_EQ(reread(paracetamol).name, u"Paracetamol forte"_s);
    EXPECT_EQ(reread(paracetamol).salePriceCents, 5500);
    EXPECT_DOUBLE_EQ(stockOf(paracetamol.id), 8);

    // The same file with restoring sets L-1 to 6, and the stock follows the lot. The 50 has no
    // effect in either run.
    ASSERT_EQ(importError(file(medicinesJson, csvLine), true), QString());
    EXPECT_DOUBLE_EQ(stockOf(paracetamol.id), 6) << "the lots, not the file's stock column";
}

// --- A damaged file writes nothing: neither its catalogue lines nor any medicine ---

struct DamagedFileCase
{
    const char* name;
    QString medicines;
    /** The refusal; empty when any message will do (the catalogue reader's own). */
    QString error;
    // A valid line for a product that does not exist locally. If the catalogue part were written
    // before the medicines were checked, this product would appear and change the fingerprint.
    QString csvLine = u"P00002,Ibuprofeno,,,physical,,,,,,10.00,30.00,,,,,4,,pieza,[],[]\n"_s;
    /** Whether reading the file alone finds the fault (a line's numbers are checked as it is imported). */
    bool refusedOnRead = true;
};

class DamagedMedicineFileTest : public MedicineCatalogTest, public ::testing::WithParamInterface<DamagedFileCase>
{
protected:
    /** The catalogue with the medicines and their lots. */
    QString fingerprint()
    {
        // The catalogue's own fingerprint is extended with the lead days and lots, the parts that
        // an entry for P00001 would alter. Rows are read in rowid order, so equal content gives
        // equal text.
        QString text = catalogueFingerprint();
        for (const auto& row : db.rows(u"SELECT product_id, alert_lead_days FROM medicine_products ORDER BY rowid"_s))
            text += row[0].toText() + u'=' + row[1].toDisplayString() + u'\n';
        for (const auto& row :
             db.rows(u"SELECT lot_number, quantity, defective FROM medicine_batches ORDER BY rowid"_s))
            text += row[0].toText() + u'=' + row[1].toDisplayString() + row[2].toDisplayString() + u'\n';
        return text;
    }
};

// Imports the same damaged file with and without restoring and compares the database with its
// state from before both. A bad quantity must refuse the file even when the lots would not be
// used.
TEST_P(DamagedMedicineFileTest, IsRefusedWithoutWritingAnything)
{
    const DamagedFileCase& c = GetParam();
    const Product paracetamol = medicine(u"Paracetamol"_s);
    receive(paracetamol, u"L-1"_s, march, 8);
    const QString before = fingerprint();
    const QString path = file(c.medicines, c.csvLine);

    for (const bool restore : {true, false}) {
        const QString error = importError(path, restore);
        EXPECT_FALSE(error.isEmpty()) << "restore " << restore;
        // An empty expected error only asks for some refusal, because the wording then belongs to
        // the catalogue reader.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error) << "restore " << restore;
        }
        EXPECT_EQ(fingerprint(), before) << "restore " << restore;
    }
    // Reading the file alone refuses it: nothing is written before the whole file was checked.
    if (!c.error.isEmpty() && c.refusedOnRead) {
        EXPECT_THROW(catalog().readFile(path), ArgumentError);
    }
}

// A good entry that would lower L-1 from 8 to 5 and the lead from 90 to 30 days, so writing it
// would show in the fingerprint. It is a bare object, which the cases enclose in a list, alone or
// with a bad entry after it.
const QString goodLots = uR"({"internalCode":"P00001","alertLeadDays":30,"batches":[
    {"lotNumber":"L-1","expiresAt":"2027-03-31","quantity":5}]})"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMedicineFileTest,
    ::testing::Values(DamagedFileCase {.name = "AQuantityWrittenAsText",
                                       .medicines = uR"([{"internalCode":"P00002","batches":[
                             {"lotNumber":"I-1","expiresAt":"2027-03-31","quantity":"4"}]}])"_s,
                                       .error = u"La cantidad del lote I-1 no es un número."_s},
                      DamagedFileCase {.name = "ABadQuantityInALaterEntryAfterAGoodOne",
                                       .medicines = u"["_s + goodLots + uR"(,{"internalCode":"P00002","batches":[
                             {"lotNumber":"I-1","expiresAt":"2027-03-31","quantity":1},
                             {"lotNumber":" I-2 ","expiresAt":"2027-03-31","quantity":true}]}])"_s,
                                       .error = u"La cantidad del lote I-2 no es un número."_s},
                      DamagedFileCase {.name = "AQuantityThatIsAList",
                                       .medicines = uR"([{"internalCode":"P00001","batches":[
                             {"lotNumber":"L-1","expiresAt":"2027-03-31","quantity":[5]}]}])"_s,
                                       .error = u"La cantidad del lote L-1 no es un número."_s},
                      DamagedFileCase {.name = "AQuantityBeyondAnyNumber",
                                       .medicines = uR"([{"internalCode":"P00001","batches":[
                             {"lotNumber":"L-1","expiresAt":"2027-03-31","quantity":1e999}]}])"_s,
                                       .error = u"La cantidad del lote L-1 no es un número."_s},
                      DamagedFileCase {.name = "ABrokenCatalogueLine",
                                       .medicines = u"["_s + goodLots + u"]"_s,
                                       .error = {},
                                       .csvLine
                                       = u"P00002,Ibuprofeno,,,physical,,,,,,10.00,30.00,,,,,4,,pieza,[],[]\n"
                                         u"P00003,\"Sin cerrar,,,physical,,,,,,10.00,30.00,,,,,4,,pieza,[],[]\n"_s},
                      DamagedFileCase {.name = "ANegativePriceBetweenTwoGoodMedicines",
                                       .medicines = u"["_s + goodLots + u"]"_s,
                                       .error = u"Línea 3: «precio_venta» no puede ser negativo."_s,
                                       .csvLine
                                       = u"P00002,Ibuprofeno,,,physical,,,,,,10.00,30.00,,,,,4,,pieza,[],[]\n"
                                         u"P00003,Naproxeno,,,physical,,,,,,10.00,-30.00,,,,,4,,pieza,[],[]\n"
                                         u"P00004,Loratadina,,,physical,,,,,,10.00,30.00,,,,,4,,pieza,[],[]\n"_s,
                                       .refusedOnRead = false}),
    CaseName());

// The archived product is the oldest of the three, so choosing by age alone would pick it. The
// active ones come first and the older of them wins, and the two others must not become medicines.
TEST_F(MedicineCatalogTest, AnInternalCodeSharedByProductsJoinsTheActiveThenTheOldest)
{
    const Product archived = product(u"Viejo"_s);
    // Moves the clock between creations, so that the products have distinct ages to be ordered by.
    advance(10);
    const Product older = product(u"Anterior"_s);
    advance(10);
    const Product newer = product(u"Reciente"_s);
    // There is no condition on purpose: all three products get the same code.
    db.execute(u"UPDATE products SET internal_code = 'P00777'"_s);
    db.execute(u"UPDATE products SET archived = 1 WHERE id = ?"_s, {archived.id});

    ASSERT_EQ(importError(file(uR"([{"internalCode":"P00777"}])"_s), false), QString());
    EXPECT_FALSE(medicines().isMedicine(archived.id));
    EXPECT_TRUE(medicines().isMedicine(older.id));
    EXPECT_FALSE(medicines().isMedicine(newer.id));
}

TEST_F(MedicineCatalogTest, FilesThatCannotBeReadAreRefusedBeforeAnythingIsWritten)
{
    const QString big = folder.filePath(u"grande.kvm"_s);
    QFile sparse(big);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Sets the length without writing content, one byte past the limit. The file holds no JSON, so
    // getting the size message shows that the length is checked before the text is parsed.
    ASSERT_TRUE(sparse.resize(MedicineCatalogRepository::MaxFileBytes + 1));
    sparse.close();
    const QString fingerprint = catalogueFingerprint();

    EXPECT_EQ(importError(big, true), u"El catálogo de medicamentos supera el límite de 200 MB."_s);
    const QString missing = folder.filePath(u"no-esta.kvm"_s);
    EXPECT_EQ(importError(missing, true), u"No se encontró el archivo: "_s + missing);
    // A valid format without the "catalogCsv" key is reported as incomplete, while the next file,
    // whose root is a list, gets the message of a wrong format.
    EXPECT_EQ(importError(writeFile(u"a.kvm"_s, R"({"format":"KVMED1","medicines":[]})"), true),
              u"El catálogo de medicamentos está incompleto."_s);
    EXPECT_EQ(importError(writeFile(u"b.kvm"_s, "[1]"), true), u"Formato de medicamentos inválido."_s);
    // Text that is no JSON is refused with the parser's own wording, so only the presence of a
    // message is checked.
    EXPECT_FALSE(importError(writeFile(u"c.kvm"_s, "{no es json"), true).isEmpty());
    // More values than a file may hold is a matter of size, said as such.
    QByteArray crowded = QByteArray("0,").repeated(KorvelJsonLimits::file().elements + 1);
    crowded.chop(1);
    EXPECT_EQ(importError(writeFile(u"d.kvm"_s, R"({"format":"KVMED1","catalogCsv":"","medicines":[)" + crowded + "]}"),
                          true),
              MedicineCatalogRepository::tooManyEntriesMessage());
    EXPECT_EQ(catalogueFingerprint(), fingerprint);
}

TEST_F(MedicineCatalogTest, ExportThenImportIntoAFreshInstallationGivesTheSameMedicines)
{
    // The two medicines cover what has to travel: lots with one marked defective, and a medicine
    // with no lots but a lead of 45 days. The plain product must stay behind.
    const Product paracetamol = medicine(u"Paracetamol"_s, {u"7501"_s});
    receive(paracetamol, u"L-1"_s, march, 8);
    receive(paracetamol, u"L-2"_s, june, 2);
    medicines().setDefective(
        *db.selectOne<MedicineBatchesTable>(u"SELECT * FROM medicine_batches WHERE lot_number = 'L-2'"_s), true);
    const Product loratadina = medicine(u"Loratadina"_s);
    db.execute(u"UPDATE medicine_products SET alert_lead_days = 45 WHERE product_id = ?"_s, {loratadina.id});
    product(u"Refresco"_s);
    const QString path = writeFile(u"medicamentos.kvm"_s, catalog().buildPayload().toUtf8());

    TempFolder otherFolder;
    // Declared after its folder and before the repositories that use it. Destruction runs in
    // reverse, so the database is gone before the folder that holds its file.
    KorvelDatabase other([&] { return otherFolder.filePath(u"korvel_pos.sqlite"_s); });
    // Both installations read the same test clock.
    Repositories fresh(RepositoryContext {.database = other, .clock = Clock([this] { return now; })});
    const MedicineCatalogImportResult result = fresh.medicineCatalog().importFile(path, true);
    EXPECT_EQ(result.catalogResult.created, 2);
    EXPECT_EQ(result.medicinesImported, 2);
    EXPECT_EQ(result.batchesRestored, 2);

    // Looks a product up by internal code, the key the file carries, because nothing here relies
    // on both installations using the same id. The result is dereferenced, so the product has to
    // exist.
    const auto copy = [&](const QString& code) {
        return *other.connection().selectOne<ProductsTable>(u"SELECT * FROM products WHERE internal_code = ?"_s,
                                                            {code});
    };
    EXPECT_EQ(lotsIn(other.connection(), copy(paracetamol.internalCode).id), lotsOf(paracetamol.id));
    EXPECT_DOUBLE_EQ(fresh.inventory().getProductQuantity(copy(paracetamol.internalCode).id), 10);
    EXPECT_TRUE(fresh.medicines().isMedicine(copy(loratadina.internalCode).id));
    // Comparing the two exports covers everything the file carries at once, including the lead of
    // 45 days that has no check of its own above.
    EXPECT_EQ(fresh.medicineCatalog().buildPayload(), catalog().buildPayload());
    EXPECT_EQ(other.connection().scalar(u"SELECT count(*) FROM products"_s)->toInteger(), 2);
}

// The cases fill this struct by position, so the order of its fields matters.
struct LotUnitsCase
{
    const char* name;
    const char* unit;
    double quantity;
    /** The refusal; empty when the lot is restored with @p restored units. */
    QString error;
    // Left at zero in the refused cases, where it is not read.
    double restored = 0;
};

class RestoredLotUnitsTest : public MedicineCatalogTest, public ::testing::WithParamInterface<LotUnitsCase>
{
};

// A lot is restored only as a receipt would take it: an older file's 10.5 boxes of a medicine sold by the piece
// once went into stock as they were.
TEST_P(RestoredLotUnitsTest, HoldWholeBoxesOfPiecesAndNothingPastTheLargest)
{
    const LotUnitsCase& c = GetParam();
    const Product paracetamol = medicine(u"Paracetamol"_s);
    // The unit decides whether a fraction is allowed, so it is set before the import. The 8 units
    // received next are whole and fit either unit.
    db.execute(u"UPDATE products SET unit = ? WHERE id = ?"_s, {QString::fromUtf8(c.unit), paracetamol.id});
    receive(paracetamol, u"L-1"_s, march, 8);
    // Seventeen digits carry the double into the file unchanged. The usual six would write
    // 3.0000000001 as "3" and the case of a nearly whole quantity would test nothing.
    const QString path = file(uR"([{"internalCode":"P00001","batches":[{"lotNumber":"L-7","expiresAt":"2027-03-31",)"
                              u"\"quantity\":"_s
                              + QString::number(c.quantity, 'g', 17) + u"}]}]"_s);

    EXPECT_EQ(importError(path, true), c.error);
    if (c.error.isEmpty()) {
        // L-1 is emptied because the file lists only L-7, so the whole stock is what was restored.
        // After a refusal L-1 must still hold its 8.
        EXPECT_EQ(lotsOf(paracetamol.id), u"L-1=0;L-7="_s + QString::number(c.restored));
        EXPECT_DOUBLE_EQ(stockOf(paracetamol.id), c.restored);
    } else {
        EXPECT_EQ(lotsOf(paracetamol.id), u"L-1=8"_s);
        EXPECT_DOUBLE_EQ(stockOf(paracetamol.id), 8);
    }
}

// By the piece, 10.5 is refused, while 3.0000000001 is close enough to be stored as 3. By the kilo
// 10.5 is kept as it is, and 10,000,000 exceeds the largest quantity of 999,999. The refusal is
// the ordinary quantity message with the lot's number in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredLotUnitsTest,
    ::testing::Values(
        LotUnitsCase {"HalfABoxOfPieces", "pieza", 10.5,
                      u"Lote L-7: Este producto se vende por pieza: la cantidad debe ser un número entero."_s},
        LotUnitsCase {"NearlyWholeBoxesOfPieces", "pieza", 3.0000000001, {}, 3},
        LotUnitsCase {"HalfAKilo", "kg", 10.5, {}, 10.5},
        LotUnitsCase {"PastTheLargest", "kg", 1e7, u"Lote L-7: La cantidad máxima permitida es 999,999."_s}),
    CaseName());

// A pharmacy's own file once held more values than a network request may, and its import refused it.
TEST_F(MedicineCatalogTest, APharmacyOfFiftyThousandMedicinesWithTheirLotsMakesTheRoundTrip)
{
    constexpr int count = 50'000;
    // Rows are written straight into the tables in one transaction, since 150,000 separate
    // receipts would dominate the test.
    db.transaction([&] {
        db.execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                   " INSERT INTO products (id, internal_code, name, sale_price_cents, cost_price_cents)"
                   " SELECT printf('med-%05d', i), printf('M%05d', i), 'Medicamento ' || i, 3000, 1000 FROM n"_s,
                   {count});
        db.execute(u"INSERT INTO medicine_products (product_id, alert_lead_days) SELECT id, 30 FROM products"_s);
        // Each product gets lots L-1, L-2 and L-3 with 2, 4 and 6 units. Their sum is the 12
        // written as stock below, and the two numbers must be changed together.
        db.execute(u"INSERT INTO medicine_batches (id, product_id, lot_number, expires_at, quantity)"
                   " SELECT p.id || '-' || l.k, p.id, 'L-' || l.k, ?, 2 * l.k FROM products p,"
                   " (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) l"_s,
                   {march.startOfDay()});
        db.execute(u"INSERT INTO product_stock (id, product_id, quantity) SELECT 's-' || id, id, 12 FROM products"_s);
    });
    const QString payload = catalog().buildPayload();
    const QString path = writeFile(u"farmacia.kvm"_s, payload.toUtf8());

    TempFolder otherFolder;
    KorvelDatabase other([&] { return otherFolder.filePath(u"korvel_pos.sqlite"_s); });
    Repositories fresh(RepositoryContext {.database = other, .clock = Clock([this] { return now; })});
    const MedicineCatalogImportResult result = fresh.medicineCatalog().importFile(path, true);
    EXPECT_EQ(result.catalogResult.created, count);
    EXPECT_EQ(result.medicinesImported, count);
    EXPECT_EQ(result.batchesRestored, 3 * count);
    // Equal text means that no medicine or lot was lost, altered or reordered on the way, which
    // the counts above could not tell.
    EXPECT_EQ(fresh.medicineCatalog().buildPayload(), payload);
}

} // namespace
} // namespace korvel::test
