/*
 * Checks the rules the catalogue tables keep: stored defaults, required fields, unique keys,
 * boolean ranges, deletes that cascade or are refused, and the limit of one ticket per quote. Rows
 * go in through companion objects, which are tested for missing fields before any SQL runs, or as
 * raw SQL where the database's own constraints are the subject. Many cases are data plus a
 * callback, so an insert happens only when the loop or helper reaches it. In the key tests each
 * step relies on the rows that earlier steps left.
 */
#include "database/korvel_database_test.h"
#include "query_texts.h"

using namespace Qt::StringLiterals;

using namespace korvel;
using namespace korvel::test;

namespace {

const QString X1 = u"x1"_s;

class CatalogTablesTest : public KorvelDatabaseTest
{
protected:
    // The internal code and the name come from the id, so products with different ids share
    // neither: "med" becomes "P-med" and "Producto med".
    void insertProduct(const QString& id)
    {
        db.insert(database.products(), ProductsCompanion::insert(id, u"P-"_s + id, u"Producto "_s + id, 1000));
    }

    // All lots made here have the same expiry, so the number built from the id is what keeps two
    // lots of one product apart: "b1" and "b2" become "L-b1" and "L-b2". The product must be
    // stored first, since a lot of an unknown product is refused.
    void insertBatch(const QString& id, const QString& productId)
    {
        db.insert(database.medicineBatches(),
                  MedicineBatchesCompanion::insert(id, productId, u"L-"_s + id,
                                                   QDateTime::fromSecsSinceEpoch(1'900'000'000)));
    }

    // Dereferences the result unchecked, so the query has to give a row; count(*) gives one even
    // on an empty table.
    qint64 count(const QString& sql, const SqlArgs& args = {}) { return db.scalar(sql, args)->toInteger(); }
};

} // namespace

TEST_F(CatalogTablesTest, AnInsertOfTheRequiredFieldsStoresTheDeclaredDefaults)
{
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'900'000'000);
    // Each case holds a table, an insert of the required fields alone, the exact values expected
    // afterwards, and the timestamp columns, which are listed by name only because their value is
    // not fixed.
    const std::vector<StoredDefaults> cases = {
        {"categories",
         [](SqlConnection& c) { c.insert(CategoriesTable(), CategoriesCompanion::insert(X1, u"Lácteos"_s)); },
         {{"archived", 0}},
         {"created_at", "updated_at"}},
        {"product_codes",
         [](SqlConnection& c) { c.insert(ProductCodesTable(), ProductCodesCompanion::insert(X1, u"p1"_s, u"750"_s)); },
         {{"code_type", u"upc_primary"_s}, {"active", 1}},
         {"created_at"}},
        {"product_aliases",
         [](SqlConnection& c) {
             c.insert(ProductAliasesTable(), ProductAliasesCompanion::insert(X1, u"p1"_s, u"jitomate"_s));
         },
         {},
         {"created_at"}},
        {"families",
         [](SqlConnection& c) { c.insert(FamiliesTable(), FamiliesCompanion::insert(X1, u"Refrescos"_s)); },
         {{"category_id", nullptr},
          {"inventory_mode", u"individual"_s},
          {"suggested_sale_price_cents", nullptr},
          {"suggested_cost_price_cents", nullptr},
          {"suggested_margin_bps", nullptr},
          {"archived", 0}},
         {"created_at", "updated_at"}},
        {"family_stock",
         [](SqlConnection& c) { c.insert(FamilyStockTable(), FamilyStockCompanion::insert(X1, u"f1"_s)); },
         {{"quantity", 0.0}},
         {"updated_at"}},
        {"product_stock",
         [](SqlConnection& c) { c.insert(ProductStockTable(), ProductStockCompanion::insert(X1, u"p1"_s)); },
         {{"quantity", 0.0}},
         {"updated_at"}},
        {"sale_modes",
         [](SqlConnection& c) { c.insert(SaleModesTable(), SaleModesCompanion::insert(X1, u"p1"_s, u"weight"_s)); },
         {{"label", nullptr},
          {"preset_quantity", nullptr},
          {"preset_price_cents", nullptr},
          {"allowed_increment", nullptr},
          {"active", 1},
          {"auto_apply", 0},
          {"sort_order", 0}},
         {"created_at"}},
        {"medicine_batches",
         [&](SqlConnection& c) {
             // A lot needs an existing product, so that is stored first. The expiry is passed in,
             // not a default; expecting it below shows that the date is kept as whole seconds
             // since the epoch.
             insertProduct(u"med"_s);
             c.insert(MedicineBatchesTable(), MedicineBatchesCompanion::insert(X1, u"med"_s, u"L1"_s, expiry));
         },
         {{"expires_at", qint64(1'900'000'000)}, {"quantity", 0.0}, {"defective", 0}},
         {"created_at", "updated_at"}},
        {"watched_product_counts",
         [](SqlConnection& c) {
             c.insert(WatchedProductCountsTable(),
                      WatchedProductCountsCompanion::insert(X1, u"r1"_s, u"p1"_s, u"Pan"_s, 10.0, 9.0, u"u1"_s));
         },
         {{"physical_count_at_capture", nullptr}, {"shift_transition_id", nullptr}},
         {"created_at"}},
        {"inventory_mobile_devices",
         [](SqlConnection& c) {
             c.insert(InventoryMobileDevicesTable(),
                      InventoryMobileDevicesCompanion::insert(X1, u"Teléfono"_s, u"{\"v\":1}"_s,
                                                              QDateTime::fromSecsSinceEpoch(1'700'000'000)));
         },
         {{"status", u"pending"_s},
          {"approved_at", nullptr},
          {"last_seen_at", nullptr},
          {"kind", u"inventory"_s},
          {"last_data_sync_at", nullptr}},
         {}},
        {"inventory_mobile_batches",
         [](SqlConnection& c) {
             // The 3 is a required argument, so applied = 3 shows the given count being stored,
             // not a default.
             c.insert(InventoryMobileBatchesTable(),
                      InventoryMobileBatchesCompanion::insert(X1, u"audit"_s, u"ab12"_s, 3, u"u1"_s, u"d1"_s));
         },
         {{"applied", 3}},
         {"created_at"}},
    };
    for (const StoredDefaults& expected : cases)
        expectStoredDefaults(db, expected);

    // Keyed by product, not by id: registering the same medicine again leaves its row as it is.
    insertProduct(u"p1"_s);
    // A plain insert would throw the second time, because the product is already a key in this
    // table.
    db.upsert(database.medicineProducts(), MedicineProductsCompanion::insert(u"p1"_s));
    // The 30 is a mark: a second upsert that rewrote the row with defaults would lose it. This
    // works only while 30 is not itself the column's default.
    db.execute(u"UPDATE medicine_products SET alert_lead_days = 30"_s);
    db.upsert(database.medicineProducts(), MedicineProductsCompanion::insert(u"p1"_s));
    EXPECT_EQ(queryTexts(db, u"SELECT alert_lead_days FROM medicine_products"_s), Texts {"30"});
}

TEST_F(CatalogTablesTest, AnInsertWithoutARequiredFieldIsRefusedBeforeAnySql)
{
    struct Case
    {
        const char* missing;
        const char* table;
        std::function<void()> insert;
    };
    // Each callback leaves out exactly one required field, so the error can be tied to it. The
    // names are those of the companion's fields ("productId"), not of the columns ("product_id").
    const std::vector<Case> cases = {
        {"name", "categories",
         [&] {
             CategoriesCompanion row;
             row.id = X1;
             db.insert(database.categories(), row);
         }},
        {"code", "product_codes",
         [&] {
             ProductCodesCompanion row;
             row.id = X1;
             row.productId = u"p1"_s;
             db.insert(database.productCodes(), row);
         }},
        {"productId", "product_stock",
         [&] {
             ProductStockCompanion row;
             // The quantity has a stored default and could be left out; giving it does not make up
             // for the missing product.
             row.id = X1;
             row.quantity = 3.0;
             db.insert(database.productStock(), row);
         }},
        {"modeType", "sale_modes",
         [&] {
             SaleModesCompanion row;
             row.id = X1;
             row.productId = u"p1"_s;
             db.insert(database.saleModes(), row);
         }},
        {"expiresAt", "medicine_batches",
         [&] {
             // Product p1 is not stored in this test, so an insert that got as far as the database
             // would fail there with an SQL error. The expected error has to come earlier.
             MedicineBatchesCompanion row;
             row.id = X1;
             row.productId = u"p1"_s;
             row.lotNumber = u"L1"_s;
             db.insert(database.medicineBatches(), row);
         }},
        {"lastUpcSeen", "supplier_catalog_links",
         [&] {
             // Starts from a complete row and takes one field out again, which leaves a single
             // gap.
             SupplierCatalogLinksCompanion row = SupplierCatalogLinksCompanion::insert(
                 X1, u"p1"_s, u"d-9"_s, u"inst-1"_s, u"Distribuidora"_s, u"750"_s, 1200, QDateTime::currentDateTime());
             row.lastUpcSeen = Value<QString>::absent();
             db.insert(database.supplierCatalogLinks(), row);
         }},
        {"applied", "inventory_mobile_batches",
         [&] {
             InventoryMobileBatchesCompanion row
                 = InventoryMobileBatchesCompanion::insert(X1, u"receive"_s, u"ab12"_s, 1, u"u1"_s, u"d1"_s);
             row.applied = Value<qint64>::absent();
             db.insert(database.inventoryMobileBatches(), row);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QString message;
        // If the insert is not refused, the message stays empty and the check after the catch
        // fails.
        try {
            c.insert();
        } catch (const InvalidDataException& error) {
            message = error.message();
        }
        // The leading newline ties the match to the start of a line, so "code" cannot be satisfied
        // by the end of a longer field name.
        EXPECT_TRUE(message.contains(u"\n%1: falta un valor obligatorio"_s.arg(QLatin1StringView(c.missing))))
            << qPrintable(message);
        EXPECT_EQ(count(u"SELECT count(*) FROM "_s + QLatin1StringView(c.table)), 0);
    }
}

TEST_F(CatalogTablesTest, UniqueKeysAllowOneRowPerKey)
{
    insertProduct(u"p1"_s);
    // Returns a callback that runs later, inside expectKeySteps. The inner lambda copies the
    // arguments, because the outer one's parameters are gone by then; the copied pointers refer to
    // string literals, which last for the whole program.
    const auto code = [&](const char* id, const char* productId, const char* text) {
        return [=, this] {
            db.insert(database.productCodes(),
                      ProductCodesCompanion::insert(QLatin1StringView(id), QLatin1StringView(productId),
                                                    QLatin1StringView(text)));
        };
    };
    const auto alias = [&](const char* id, const char* productId) {
        return [=, this] {
            db.insert(
                database.productAliases(),
                ProductAliasesCompanion::insert(QLatin1StringView(id), QLatin1StringView(productId), u"jitomate"_s));
        };
    };
    // The product is fixed, so number and expiry tell the lots apart: a second L1 expiring at
    // 1900000000 is refused, while L1 at 1950000000 is accepted.
    const auto lot = [&](const char* id, const char* number, qint64 expiresAt) {
        return [=, this] {
            db.insert(database.medicineBatches(),
                      MedicineBatchesCompanion::insert(QLatin1StringView(id), u"p1"_s, QLatin1StringView(number),
                                                       QDateTime::fromSecsSinceEpoch(expiresAt)));
        };
    };
    // Apart from the id, only the installation varies, so l3 shows that another installation alone
    // is enough for a new link.
    const auto link = [&](const char* id, const char* installation) {
        return [=, this] {
            db.insert(database.supplierCatalogLinks(),
                      SupplierCatalogLinksCompanion::insert(QLatin1StringView(id), u"p1"_s, u"d-1"_s,
                                                            QLatin1StringView(installation), u"Distribuidora"_s,
                                                            u"750"_s, 1200, QDateTime::currentDateTime()));
        };
    };
    // The flag says whether the step must be refused. Steps run in order on the same tables, so a
    // duplicate needs the accepted row before it. Product p2 is never stored, yet its code and
    // alias are accepted, while a medicine or a lot of an unknown product is refused. Adding
    // foreign keys to codes or aliases would therefore break these steps.
    expectKeySteps({
        {"a code", code("c1", "p1", "ABC"), false},
        {"the same code on the same product", code("c2", "p1", "ABC"), true},
        {"the same code in other letter case", code("c3", "p1", "abc"), false},
        {"the same code on another product", code("c4", "p2", "ABC"), false},
        {"an alias", alias("a1", "p1"), false},
        {"the same alias on the same product", alias("a2", "p1"), true},
        {"the same alias on another product", alias("a3", "p2"), false},
        {"a family pool", [&] { db.insert(database.familyStock(), FamilyStockCompanion::insert(u"fs1"_s, u"f1"_s)); },
         false},
        {"a second pool of the family",
         [&] { db.insert(database.familyStock(), FamilyStockCompanion::insert(u"fs2"_s, u"f1"_s)); }, true},
        {"a stock row", [&] { db.insert(database.productStock(), ProductStockCompanion::insert(u"ps1"_s, u"p1"_s)); },
         false},
        {"a second stock row of the product",
         [&] { db.insert(database.productStock(), ProductStockCompanion::insert(u"ps2"_s, u"p1"_s)); }, true},
        {"a medicine", [&] { db.insert(database.medicineProducts(), MedicineProductsCompanion::insert(u"p1"_s)); },
         false},
        {"the same medicine again",
         [&] { db.insert(database.medicineProducts(), MedicineProductsCompanion::insert(u"p1"_s)); }, true},
        {"a medicine of no product",
         [&] { db.insert(database.medicineProducts(), MedicineProductsCompanion::insert(u"missing"_s)); }, true},
        {"a lot", lot("b1", "L1", 1'900'000'000), false},
        {"the same lot and expiry", lot("b2", "L1", 1'900'000'000), true},
        {"the same lot with another expiry", lot("b3", "L1", 1'950'000'000), false},
        {"a lot of no product",
         [&] {
             // Lot number L9 is used by no other step, so the missing product is what is left to
             // refuse this row.
             db.insert(database.medicineBatches(),
                       MedicineBatchesCompanion::insert(u"b4"_s, u"missing"_s, u"L9"_s,
                                                        QDateTime::fromSecsSinceEpoch(1'900'000'000)));
         },
         true},
        {"a supplier link", link("l1", "inst-1"), false},
        {"a second link to the same installation", link("l2", "inst-1"), true},
        {"a link to another installation", link("l3", "inst-2"), false},
    });
}

TEST_F(CatalogTablesTest, BooleanColumnsTakeOnly0Or1)
{
    insertProduct(u"p1"_s);
    // Each statement takes an id and the flag under test. Codes and lot numbers include random()
    // so that the two inserts do not collide on a unique key, which could refuse the second one
    // for the wrong reason.
    const std::vector<std::pair<const char*, QString>> inserts = {
        {"products.archived",
         u"INSERT INTO products (id, internal_code, name, sale_price_cents, archived) "
         "VALUES (?, 'P', 'Pan', 500, ?)"_s},
        {"product_codes.active",
         u"INSERT INTO product_codes (id, product_id, code, active) VALUES (?, 'p1', 'C' || random(), ?)"_s},
        {"categories.archived", u"INSERT INTO categories (id, name, archived) VALUES (?, 'Panadería', ?)"_s},
        {"families.archived", u"INSERT INTO families (id, name, archived) VALUES (?, 'Refrescos', ?)"_s},
        {"sale_modes.active",
         u"INSERT INTO sale_modes (id, product_id, mode_type, active) VALUES (?, 'p1', 'weight', ?)"_s},
        {"sale_modes.auto_apply",
         u"INSERT INTO sale_modes (id, product_id, mode_type, auto_apply) VALUES (?, 'p1', 'promotion', ?)"_s},
        {"medicine_batches.defective",
         u"INSERT INTO medicine_batches (id, product_id, lot_number, expires_at, defective) "
         "VALUES (?, 'p1', 'L' || random(), 0, ?)"_s},
        {"users.active",
         u"INSERT INTO users (id, name, pin_hash, role, active) VALUES (?, 'Ana', 'h', 'cashier', ?)"_s},
        {"users.deleted",
         u"INSERT INTO users (id, name, pin_hash, role, deleted) VALUES (?, 'Ana', 'h', 'cashier', ?)"_s},
        {"business_profiles.onboarding_completed",
         u"INSERT INTO business_profiles (id, onboarding_completed) VALUES (?, ?)"_s},
        {"business_profiles.eventa_mode_enabled",
         u"INSERT INTO business_profiles (id, eventa_mode_enabled) VALUES (?, ?)"_s},
        {"audit_logs.automatic",
         u"INSERT INTO audit_logs (id, entity_type, entity_id, automatic) VALUES (?, 'product', 'p1', ?)"_s},
    };
    for (const auto& [column, sql] : inserts) {
        SCOPED_TRACE(column);
        // Ids come from the column name, so two columns of one table, such as users.active and
        // users.deleted, do not reuse an id.
        const QString id = QLatin1StringView(column);
        EXPECT_NO_THROW(db.execute(sql, {QString(id + u"-1"_s), 1}));
        try {
            db.execute(sql, {QString(id + u"-2"_s), 2});
            ADD_FAILURE() << "a value of 2 was stored";
        } catch (const SqlException& error) {
            // A duplicate key or a missing reference raises the same exception type, so only the
            // text shows that the CHECK refused the value.
            EXPECT_TRUE(error.message().contains(u"CHECK constraint failed"_s)) << qPrintable(error.message());
        }
    }
}

TEST_F(CatalogTablesTest, DeletingAProductDeletesItsMedicineRowsUnlessASaleTookFromALot)
{
    insertProduct(u"free"_s);
    db.insert(database.medicineProducts(), MedicineProductsCompanion::insert(u"free"_s));
    insertBatch(u"b1"_s, u"free"_s);
    insertBatch(u"b2"_s, u"free"_s);
    insertProduct(u"sold"_s);
    db.insert(database.medicineProducts(), MedicineProductsCompanion::insert(u"sold"_s));
    insertBatch(u"b3"_s, u"sold"_s);
    // The item and its allocation tie lot b3 to a sale, which the lots of "free" lack. The sale v1
    // itself is not stored; the item goes in without it.
    db.insert(database.saleItems(),
              SaleItemsCompanion::insert(u"si1"_s, u"v1"_s, u"sold"_s, u"Paracetamol"_s, 1.0, 5000, 5000));
    db.insert(database.saleBatchAllocations(), SaleBatchAllocationsCompanion::insert(u"al1"_s, u"si1"_s, u"b3"_s, 1.0));

    // Only the product is named in this statement; its medicine row and both lots have to go
    // through the schema's cascade.
    db.execute(u"DELETE FROM products WHERE id = 'free'"_s);
    EXPECT_EQ(count(u"SELECT count(*) FROM medicine_products WHERE product_id = 'free'"_s), 0);
    EXPECT_EQ(count(u"SELECT count(*) FROM medicine_batches WHERE product_id = 'free'"_s), 0);

    // Deleting the product would take lot b3 with it, but allocation al1 still refers to that lot,
    // so the whole statement fails. Deleting the lot directly fails for the same reason.
    EXPECT_THROW(db.execute(u"DELETE FROM products WHERE id = 'sold'"_s), SqlException);
    EXPECT_THROW(db.execute(u"DELETE FROM medicine_batches WHERE id = 'b3'"_s), SqlException);
    // UNION ALL keeps duplicates, so "sold" appears once as a product and once as a medicine. The
    // medicine row is still there because a failed DELETE undoes whatever it had already removed.
    EXPECT_EQ(queryTexts(db,
                         u"SELECT id FROM products UNION ALL SELECT product_id FROM medicine_products "
                         "UNION ALL SELECT id FROM medicine_batches"_s),
              (Texts {"sold", "sold", "b3"}));
}

TEST_F(CatalogTablesTest, AtMostOneTicketCarriesAQuote)
{
    // The optional quote is copied into the returned callback, since that runs after this call has
    // ended.
    const auto ticket = [&](const char* id, std::optional<QString> quote) {
        return [=, this] {
            TicketsCompanion row = TicketsCompanion::insert(QLatin1StringView(id), 1, u"u1"_s, u"d1"_s);
            row.sourceQuoteId = quote;
            db.insert(database.tickets(), row);
        };
    };
    // Two tickets without a quote fit together because SQLite treats NULLs in a unique key as
    // distinct. Ticket t4 is refused and never stored, so t3 alone holds q1 until the update. That
    // statement clears source_quote_id itself, along with setting the status, and this is what
    // lets t6 take q1.
    expectKeySteps({
        {"a ticket without a quote", ticket("t1", std::nullopt), false},
        {"another ticket without a quote", ticket("t2", std::nullopt), false},
        {"a ticket from a quote", ticket("t3", u"q1"_s), false},
        {"a second ticket from the same quote", ticket("t4", u"q1"_s), true},
        {"a ticket from another quote", ticket("t5", u"q2"_s), false},
        {"archiving the first ticket frees the quote",
         [&] { db.execute(u"UPDATE tickets SET status = 'archived', source_quote_id = NULL WHERE id = 't3'"_s); },
         false},
        {"then another ticket may take it", ticket("t6", u"q1"_s), false},
    });
}
