/*
 * Tests the products table end to end: its SQL text, defaults, validation of writes, partial
 * updates, upserts, time precision, equality and change notices. Writes go through companions, in
 * which a field may be absent, null or set, and much of what is tested rests on that difference.
 * Rows come back as Product values or as single values from raw SQL. Each test has its own
 * database file in a temporary folder.
 */
#include "database/korvel_database.h"
#include "korvel_core_sql/korvel_sql_migration_helpers.h"
#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_error.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

class ProductsTableTest : public ::testing::Test
{
protected:
    // The path is computed by a closure over this fixture, so folder must exist whenever the
    // database asks for it.
    ProductsTableTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , db(database.connection())
    { }

    // Call it only with an id that is stored, since the result is dereferenced at once.
    Product productById(const QString& id)
    {
        return *db.selectOne<ProductsTable>(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
    }

    qint64 productCount() { return db.scalar(QStringLiteral("SELECT count(*) FROM products"))->toInteger(); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the folder outlives the database in it, and db and products refer to a database
    // that already exists.
    test::TempFolder folder;
    KorvelDatabase database;
    SqlConnection& db;
    const ProductsTable& products = database.products();
};

} // namespace

TEST_F(ProductsTableTest, TheTableIsCreatedAsDeclared)
{
    const QString stored
        = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'products'"))
              ->toText();
    // SQLite keeps the statement without IF NOT EXISTS and without the final semicolon, so one is
    // removed here and the other added.
    EXPECT_EQ(
        stored + QLatin1Char(';'),
        createTableStatement(ProductsTable::declaration()).replace(QLatin1StringView(" IF NOT EXISTS"), QString()));
    // The text is spelled out because the comparison above has the declaration on both sides. A
    // change to a column, its order or its default has to be made here as well.
    EXPECT_EQ(createTableStatement(ProductsTable::declaration()),
              QStringLiteral(
                  "CREATE TABLE IF NOT EXISTS \"products\" (\"id\" TEXT NOT NULL, \"internal_code\" TEXT NOT NULL, "
                  "\"name\" TEXT NOT NULL, \"short_name\" TEXT NULL, \"brand\" TEXT NULL, \"item_type\" TEXT NOT NULL "
                  "DEFAULT 'physical', \"variant\" TEXT NULL, \"presentation_value\" REAL NULL, "
                  "\"presentation_unit\" TEXT NULL, \"review_status\" TEXT NOT NULL DEFAULT 'confirmed', "
                  "\"category_id\" TEXT NULL, \"family_id\" TEXT NULL, \"sale_price_cents\" INTEGER NOT NULL, "
                  "\"cost_price_cents\" INTEGER NULL, \"wholesale_price_cents\" INTEGER NULL, "
                  "\"special_price1_cents\" INTEGER NULL, \"special_price2_cents\" INTEGER NULL, "
                  "\"tax_rate_bps\" INTEGER NULL, \"unit\" TEXT NOT NULL DEFAULT 'pieza', \"image_path\" TEXT NULL, "
                  "\"inventory_mode\" TEXT NOT NULL DEFAULT 'individual', \"active\" INTEGER NOT NULL DEFAULT 1 "
                  "CHECK (\"active\" IN (0, 1)), \"archived\" INTEGER NOT NULL DEFAULT 0 CHECK (\"archived\" IN "
                  "(0, 1)), \"watched\" INTEGER NOT NULL DEFAULT 0 CHECK (\"watched\" IN (0, 1)), "
                  "\"min_stock_quantity\" REAL NULL, \"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', "
                  "CURRENT_TIMESTAMP) AS INTEGER)), \"updated_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', "
                  "CURRENT_TIMESTAMP) AS INTEGER)), PRIMARY KEY (\"id\"));"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version"))->toInteger(), KorvelDatabase::SchemaVersion);
    // The lookup is case-sensitive, although SQLite itself ignores case in column names.
    EXPECT_FALSE(KorvelSqlMigrationHelpers(db).columnExists(QStringLiteral("products"), QStringLiteral("Name")));
    EXPECT_TRUE(KorvelSqlMigrationHelpers(db).columnExists(QStringLiteral("products"), QStringLiteral("name")));
}

TEST_F(ProductsTableTest, AnInsertOfTheRequiredFieldsTakesEveryDefault)
{
    // Taken before the insert and in whole seconds, like the stored value, so the lower bound
    // holds even if the insert falls in the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    db.insert(products,
              ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P00001"),
                                        QStringLiteral("Leche entera 1 L"), 2650));
    const Product product = productById(QStringLiteral("p1"));

    EXPECT_EQ(product.itemType, QStringLiteral("physical"));
    EXPECT_EQ(product.reviewStatus, QStringLiteral("confirmed"));
    EXPECT_EQ(product.unit, QStringLiteral("pieza"));
    EXPECT_EQ(product.inventoryMode, QStringLiteral("individual"));
    EXPECT_TRUE(product.active);
    EXPECT_FALSE(product.archived);
    EXPECT_FALSE(product.watched);
    // Each optional yields whether it holds a value, not the value, so a stored cost of 0 would
    // fail here too.
    EXPECT_FALSE(product.shortName || product.brand || product.costPriceCents || product.minStockQuantity);
    // Equal even when the clock ticks during the insert, because SQLite keeps CURRENT_TIMESTAMP
    // constant within one execution of a statement.
    EXPECT_EQ(product.createdAt, product.updatedAt);
    EXPECT_GE(product.createdAt.toSecsSinceEpoch(), before);
    EXPECT_LE(product.createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
}

TEST_F(ProductsTableTest, InvalidWritesAreRefusedBeforeAnySqlRuns)
{
    struct Case
    {
        const char* name;
        std::function<void()> write;
        // The C++ name of the field, which the message must carry at the start of a line and
        // followed by a colon.
        const char* field;
    };
    // Filled field by field, as ProductsCompanion::insert takes the name as an argument and could
    // not leave it out.
    ProductsCompanion withoutName;
    withoutName.id = QStringLiteral("p2");
    withoutName.internalCode = QStringLiteral("P00002");
    withoutName.salePriceCents = 100;
    auto nullUnit = ProductsCompanion::insert(QStringLiteral("p3"), QStringLiteral("P00003"), QStringLiteral("x"), 1);
    nullUnit.unit = std::nullopt; // a NOT NULL column with a default still refuses NULL
    // Assigning nullopt makes the field present and null. Had name simply been left unset, the
    // update would have skipped it.
    ProductsCompanion nullName;
    nullName.name = std::nullopt;

    // The closures hold the companions by reference and run only in the loop below, after p1 has
    // been stored for the update to aim at.
    const std::vector<Case> cases = {
        {"insert without name", [&] { db.insert(products, withoutName); }, "name"},
        {"insert with null unit", [&] { db.insert(products, nullUnit); }, "unit"},
        {"update name to null",
         [&] { db.update(products, nullName, QStringLiteral("id = ?"), {QStringLiteral("p1")}); }, "name"},
    };
    db.insert(products,
              ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 5));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        try {
            each.write();
            ADD_FAILURE() << "the write went through";
        } catch (const InvalidDataException& error) {
            EXPECT_TRUE(
                error.message().contains(QLatin1StringView("\n") + QLatin1StringView(each.field) + QLatin1Char(':')))
                << error.what();
        }
    }
    // Only p1 is there, under its old name: neither insert added a row and the update changed
    // nothing.
    EXPECT_EQ(productCount(), 1);
    EXPECT_EQ(productById(QStringLiteral("p1")).name, QStringLiteral("Pan"));
}

TEST_F(ProductsTableTest, AnUpdateChangesOnlyItsPresentFields)
{
    auto insert = ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 500);
    insert.brand = QStringLiteral("Bimbo");
    insert.costPriceCents = 300;
    db.insert(products, insert);

    // The three states of a field side by side: brand is present and null, so it is cleared; the
    // sale price is set to 550; name and cost are absent and keep their values.
    ProductsCompanion change;
    change.brand = std::nullopt;
    change.salePriceCents = 550;
    EXPECT_EQ(db.update(products, change, QStringLiteral("id = ?"), {QStringLiteral("p1")}), 1);

    const Product product = productById(QStringLiteral("p1"));
    EXPECT_FALSE(product.brand.has_value());
    EXPECT_EQ(product.salePriceCents, 550);
    EXPECT_EQ(product.name, QStringLiteral("Pan"));
    EXPECT_EQ(product.costPriceCents, 300);
}

TEST_F(ProductsTableTest, DateTimesAreStoredInWholeSeconds)
{
    // The 999 milliseconds tell cutting from rounding: 12:00:00.999 must be stored as 12:00:00,
    // not 12:00:01.
    const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0, 0, 999));
    auto insert = ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 500);
    insert.createdAt = noon;
    db.insert(products, insert);

    EXPECT_EQ(db.scalar(QStringLiteral("SELECT created_at FROM products"))->toInteger(), noon.toSecsSinceEpoch());
    EXPECT_EQ(productById(QStringLiteral("p1")).createdAt, QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0)));
}

TEST_F(ProductsTableTest, RowsReadTwiceAreEqualAndHashAlike)
{
    auto insert = ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 500);
    insert.presentationValue = 0.5;
    db.insert(products, insert);
    // Has the same code and name as p1 and is still accepted, so the schema does not require
    // internal_code to be unique.
    db.insert(products,
              ProductsCompanion::insert(QStringLiteral("p2"), QStringLiteral("P1"), QStringLiteral("Pan"), 500));

    const Product first = productById(QStringLiteral("p1"));
    const Product again = productById(QStringLiteral("p1"));
    EXPECT_EQ(first, again);
    // Values that compare equal must hash alike, or QSet and QHash could miss a Product they hold.
    EXPECT_EQ(qHash(first), qHash(again));
    EXPECT_NE(first, productById(QStringLiteral("p2")));
    // Only the start of the text is compared, which leaves out the timestamps that change with
    // every run.
    EXPECT_TRUE(
        first.toString().startsWith(QStringLiteral("Product(id: p1, internalCode: P1, name: Pan, shortName: null,")));
}

TEST_F(ProductsTableTest, SqliteEnforcesTheBooleanChecks)
{
    // The required columns all have values, so the CHECK on active is the one constraint that 2
    // can break.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents, active) "
                                           "VALUES ('p1', 'P1', 'Pan', 1, 2)")),
                 SqlException);
}

TEST_F(ProductsTableTest, DeletingAProductAlsoNotifiesItsMedicineTables)
{
    std::vector<QSet<QString>> published;
    // The listener is set before the first statement, which also creates the database, yet only
    // the two writes below may be published. It holds a local by reference, so nothing may be
    // written after the body ends.
    database.setChangeListener([&](const TableChanges& changes) { published.push_back(changes.tables()); });
    db.insert(products,
              ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 5));
    db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {QStringLiteral("p1")});

    // Stops the test on a wrong count, because the next check indexes the second entry.
    ASSERT_EQ(published.size(), 2u);
    // No medicine row was ever stored, so deleting from products names those tables even though
    // nothing in them went away.
    EXPECT_EQ(published[1],
              (QSet<QString> {QStringLiteral("products"), QStringLiteral("medicine_products"),
                              QStringLiteral("medicine_batches")}));
}

TEST_F(ProductsTableTest, AnUpsertUpdatesOnlyThePresentFieldsOfAnExistingRow)
{
    auto insert = ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Pan"), 500);
    insert.brand = QStringLiteral("Bimbo");
    db.upsert(products, insert);
    // This companion does not set brand, and the stored one must survive. Replacing the whole row
    // instead of updating it would have left brand NULL.
    db.upsert(products,
              ProductsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("Bolillo"), 300));

    const Product product = productById(QStringLiteral("p1"));
    EXPECT_EQ(product.name, QStringLiteral("Bolillo"));
    EXPECT_EQ(product.brand, QStringLiteral("Bimbo"));
    EXPECT_EQ(productCount(), 1);
}
