/*
 * Checks how audit rows are written, indexed for search and listed again. Rows are recorded
 * through the repository under a clock that the test controls, then read by entity, by movement
 * filter, by search text or as owner activity. Labels kept in source_folio tell the rows apart, so
 * an expected result is a plain list of labels in order. The transaction tests also hold the log
 * and its search index together: a row that is rolled back or cannot be indexed must be in
 * neither.
 */
#include "database/audit_log_store.h"
#include "database/audit_search_terms.h"
#include "korvel_core_sql/sql_error.h"
#include "repository_test_fixture.h"
#include "support/statement_counter.h"

#include <QUuid>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Adds ways to record rows with a known label and order, and to read back what the lists and the
// search index contain.
class AuditLogRepositoryTest : public test::RepositoryTest
{
protected:
    /** Records a row stamped at the current clock, then moves the clock one second on. */
    void add(const QString& entityType, const QString& entityId, const AuditEntry& entry)
    {
        audit().record(entityId, entityType, entry);
        // Gives each row its own time. With equal times, the newest-first order of the lists would
        // not be settled.
        advance(1);
    }

    // The quantities are text, as the log stores them, so a test can pass spaces, words or no
    // value at all. The entity id is "stock-" and the label, which matches no product row unless a
    // test adds one.
    void addStock(const QString& label, const QString& reason, std::optional<QString> oldValue,
                  std::optional<QString> newValue, const QString& entityType = QStringLiteral("product_stock"))
    {
        add(entityType, QStringLiteral("stock-") + label,
            {.fieldName = QStringLiteral("quantity"),
             .oldValue = std::move(oldValue),
             .newValue = std::move(newValue),
             .reason = reason,
             .sourceFolio = label});
    }

    /** The entity ids of the audit rows the search index holds, in order. */
    QStringList indexedEntities()
    {
        // Asks for every kind that the index knows, so the search finds all indexed rows whatever
        // their reason says.
        std::vector<int> kinds;
        db.query(u"SELECT kind FROM audit_search_kinds"_s, {}, [&](const SqlRow& row) { kinds.push_back(int(row.integer(0))); });
        QStringList ids;
        // An index row and its log row share the same rowid. The join drops an index entry whose
        // log row is gone, so only entries that still lead to a row are returned.
        db.query(u"SELECT a.entity_id FROM audit_search AS s JOIN audit_logs AS a ON a.rowid = s.rowid"
                 " WHERE s.audit_search MATCH ? ORDER BY a.entity_id"_s,
                 {AuditSearchTerms::match({.kinds = kinds})}, [&](const SqlRow& row) { ids << row.text(0); });
        return ids;
    }

    // The label is the id of the movement and also the entity id of its audit row. That link is
    // needed to tell cash in from cash out, since the audit row itself does not carry the type.
    void addCashMovement(const QString& label, const QString& type)
    {
        db.execute(QStringLiteral("INSERT INTO cash_movements (id, register_id, type, amount_cents, user_id)"
                                  " VALUES (?, 'r1', ?, 500, 'u1')"),
                   {label, type});
        add(QStringLiteral("cash_movement"), label, {.newValue = QStringLiteral("500"), .sourceFolio = label});
    }

    /** The labels (kept in source_folio) of the listed rows, newest first. */
    QStringList labels(const MovementQuery& query)
    {
        // A row without a folio shows up as "?" instead of vanishing from the comparison.
        QStringList result;
        for (const MovementEntry& entry : audit().movements(query))
            result << entry.log.sourceFolio.value_or(QStringLiteral("?"));
        return result;
    }
};

} // namespace

TEST_F(AuditLogRepositoryTest, RecordFillsEveryColumnItIsGiven)
{
    // The costs form a consistent receipt: 3 pieces at 1000 and 2 more at 1200 make 5400, or 1080
    // for each of the 5.
    audit().record(QStringLiteral("p1"), QStringLiteral("product_stock"),
                   {.fieldName = QStringLiteral("quantity"),
                    .oldValue = QStringLiteral("3.0"),
                    .newValue = QStringLiteral("5.0"),
                    .userId = QStringLiteral("u1"),
                    .deviceId = QStringLiteral("KV-1"),
                    .reason = QStringLiteral("Entrada de inventario"),
                    .movementType = QStringLiteral("receipt"),
                    .relatedProductId = QStringLiteral("p1"),
                    .sourceType = QStringLiteral("inventory_entry"),
                    .sourceId = QStringLiteral("e1"),
                    .sourceFolio = QStringLiteral("E0001"),
                    .unitSnapshot = QStringLiteral("pieza"),
                    .costBeforeCents = 1000,
                    .costAppliedCents = 1200,
                    .costAfterCents = 1080,
                    .automatic = true});
    const std::vector<AuditLog> rows = audit().forEntity(QStringLiteral("product_stock"), QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 1u);
    const AuditLog& row = rows.front();
    // 36 characters is a UUID with its dashes and without the braces that QUuid adds by default.
    EXPECT_EQ(row.id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(row.id).isNull());
    EXPECT_EQ(row.entityType, QStringLiteral("product_stock"));
    EXPECT_EQ(row.entityId, QStringLiteral("p1"));
    EXPECT_EQ(row.fieldName, QStringLiteral("quantity"));
    EXPECT_EQ(row.oldValue, QStringLiteral("3.0"));
    EXPECT_EQ(row.newValue, QStringLiteral("5.0"));
    EXPECT_EQ(row.userId, QStringLiteral("u1"));
    EXPECT_EQ(row.deviceId, QStringLiteral("KV-1"));
    EXPECT_EQ(row.reason, QStringLiteral("Entrada de inventario"));
    EXPECT_EQ(row.movementType, QStringLiteral("receipt"));
    EXPECT_EQ(row.relatedProductId, QStringLiteral("p1"));
    EXPECT_EQ(row.sourceType, QStringLiteral("inventory_entry"));
    EXPECT_EQ(row.sourceId, QStringLiteral("e1"));
    EXPECT_EQ(row.sourceFolio, QStringLiteral("E0001"));
    EXPECT_EQ(row.unitSnapshot, QStringLiteral("pieza"));
    EXPECT_EQ(row.costBeforeCents, 1000);
    EXPECT_EQ(row.costAppliedCents, 1200);
    EXPECT_EQ(row.costAfterCents, 1080);
    // The one optional column that was not given, so it must stay empty.
    EXPECT_EQ(row.reversedLogId, std::nullopt);
    EXPECT_TRUE(row.automatic);
    // record() is called directly here, not through add(), so the clock has not moved since the
    // row was written.
    EXPECT_EQ(row.createdAt, now);
}

TEST_F(AuditLogRepositoryTest, RecordWithOnlyTheEntityLeavesEveryOtherColumnEmpty)
{
    // Two identical calls must give two rows: the log does not merge repeated entries, and each
    // gets its own id.
    audit().record(QStringLiteral("x1"), QStringLiteral("sale"));
    audit().record(QStringLiteral("x1"), QStringLiteral("sale"));
    const std::vector<AuditLog> rows = audit().forEntity(QStringLiteral("sale"), QStringLiteral("x1"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].id, rows[1].id);
    const AuditLog& row = rows.front();
    // One combined check, so a single filled column is enough to fail it.
    EXPECT_FALSE(row.fieldName || row.oldValue || row.newValue || row.userId || row.deviceId || row.reason
                 || row.movementType || row.relatedProductId || row.sourceType || row.sourceId || row.sourceFolio
                 || row.unitSnapshot || row.costBeforeCents || row.costAppliedCents || row.costAfterCents
                 || row.reversedLogId);
    EXPECT_FALSE(row.automatic);
    EXPECT_EQ(row.createdAt, now);
}

TEST_F(AuditLogRepositoryTest, RowsOfARolledBackTransactionAreNotKept)
{
    // The error must also come out of transaction() after the rollback, so that the caller learns
    // that nothing was kept.
    EXPECT_THROW(db.transaction([&] {
        audit().record(QStringLiteral("x1"), QStringLiteral("sale"));
        audit().record(QStringLiteral("x2"), QStringLiteral("sale"));
        throw StateError(QStringLiteral("cancelado"));
    }),
                 StateError);
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 0);
}

// A savepoint per row would make the reason index write out a segment per row and merge them later.
TEST_F(AuditLogRepositoryTest, RowsWithAReasonJoinTheCallersTransactionWithoutASavepointEach)
{
    {
        // Counts only while this block runs. The checks after it send their own statements outside
        // the count.
        test::StatementCounter savepoints(db, {"SAVEPOINT"});
        db.transaction([&] {
            for (int i = 0; i < 20; ++i)
                audit().record(u"p%1"_s.arg(i), u"product_stock"_s, {.reason = u"Venta V%1"_s.arg(i)});
        });
        // The 21st row, written with no transaction around it.
        audit().record(u"s1"_s, u"sale"_s, {.reason = u"Venta V77"_s}); // on its own: its own transaction
        EXPECT_EQ(savepoints.count(), 0);
    }
    EXPECT_EQ(count(u"audit_logs"_s), 21);
    // Avoiding savepoints must not cost any index rows: the 20 from the transaction and the single
    // one are all searchable.
    EXPECT_EQ(indexedEntities().size(), 21);
}

// Log row and index row stand or fall together, but a failure takes down only its own row. x1 was
// written before it and x3 after it, and both are committed.
TEST_F(AuditLogRepositoryTest, ARowWhoseReasonCannotBeIndexedIsNotKept)
{
    db.transaction([&] {
        audit().record(u"x1"_s, u"sale"_s, {.reason = u"Venta V1"_s});
        // Removing the index table makes the next write to it fail, after the log row may already
        // have been inserted.
        db.execute(u"DROP TABLE audit_search"_s);
        // The exception is caught inside the transaction, so it does not reach transaction() and
        // roll back everything.
        EXPECT_THROW(audit().record(u"x2"_s, u"sale"_s, {.reason = u"Venta V2"_s}), SqlException);
        // Succeeds without the table, because a row with no reason has nothing to index.
        audit().record(u"x3"_s, u"sale"_s);
    });
    QStringList kept;
    db.query(u"SELECT entity_id FROM audit_logs ORDER BY entity_id"_s, {},
             [&](const SqlRow& row) { kept << row.text(0); });
    EXPECT_EQ(kept, (QStringList {u"x1"_s, u"x3"_s}));
}

// A bulk write's index rows go in together at its end, so no other statement splits them into segments.
TEST_F(AuditLogRepositoryTest, ABatchWritesTheIndexRowsOfTheRowsStillStoredAtItsEnd)
{
    // Reads the index at the moment of the call, so the same check works both inside the
    // transaction and after it.
    const auto indexed = [&] { return indexedEntities(); };
    db.transaction([&] {
        // Must exist before the first record(), as it is what holds the index rows back.
        AuditReasonBatch reasons(db);
        audit().record(u"s1"_s, u"sale"_s, {.reason = u"Venta V1"_s});
        try {
            // The nested transaction undoes s2 after its reason has joined the batch. The batch
            // therefore has to look at which rows are still stored when it writes, or the index
            // would point to a missing row.
            db.transaction([&] {
                audit().record(u"s2"_s, u"sale"_s, {.reason = u"Venta V2"_s});
                throw StateError(u"cancelado"_s);
            });
        } catch (const StateError&) {
        }
        audit().record(u"s3"_s, u"sale"_s, {.reason = u"Venta V3"_s});
        EXPECT_TRUE(indexed().isEmpty()) << "nothing is indexed before the batch is written";
        // Called explicitly, and still inside the outer transaction, so the log rows and their
        // index rows are committed together.
        reasons.write();
    });
    EXPECT_EQ(indexed(), (QStringList {u"s1"_s, u"s3"_s}));
    // Searches by text as well, to show that the late index rows are usable and not merely
    // present: V3 finds s3 and leaves out s1.
    const MovementQuery sales {.filter = MovementFilter::sales, .query = u"V3"_s};
    ASSERT_EQ(audit().movements(sales).size(), 1u);
    EXPECT_EQ(audit().movements(sales).front().log.entityId, u"s3"_s);
}

// Type and id must both match. Of the four rows, one has another id and one has the same id under
// another type, so just "first" and "second" remain.
TEST_F(AuditLogRepositoryTest, ForEntityListsOneEntityNewestFirst)
{
    add(QStringLiteral("product"), QStringLiteral("p1"), {.sourceFolio = QStringLiteral("first")});
    add(QStringLiteral("product"), QStringLiteral("p2"), {.sourceFolio = QStringLiteral("other")});
    add(QStringLiteral("family"), QStringLiteral("p1"), {.sourceFolio = QStringLiteral("family")});
    add(QStringLiteral("product"), QStringLiteral("p1"), {.sourceFolio = QStringLiteral("second")});
    QStringList found;
    for (const AuditLog& row : audit().forEntity(QStringLiteral("product"), QStringLiteral("p1")))
        found << *row.sourceFolio;
    EXPECT_EQ(found, (QStringList {QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_TRUE(audit().forEntity(QStringLiteral("product"), QStringLiteral("none")).empty());
}

// Runs one set of rows through every listed filter, so a row must appear where it belongs and stay
// out of the other lists. Several rows differ from a neighbour in a single detail, such as the
// case of a letter or the sign of the change.
TEST_F(AuditLogRepositoryTest, EachFilterSelectsItsRows)
{
    // Oldest first; the labels are kept in source_folio.
    add(QStringLiteral("sale"), QStringLiteral("s1"),
        {.newValue = QStringLiteral("1000"), .reason = QStringLiteral("Venta V000001"), .sourceFolio = u"sale"_s});
    // A stock row of a sale counts as an exit (5 to 4), but not as a sale or a manual adjustment.
    addStock(u"saleStock"_s, u"Venta V000001"_s, u"5"_s, u"4"_s);
    // The quantity rises from 4 to 5, yet the row is listed under returns and not under entries.
    addStock(u"returnStock"_s, u"Devolución venta V000001"_s, u"4"_s, u"5"_s);
    addStock(u"cancelStock"_s, u"Cancelación de venta V000002"_s, u"1"_s, u"2"_s, u"family_stock"_s);
    // The reason starts with a small letter, so it is not taken for a return. It falls back to an
    // adjustment, and to an entry since 1 to 2 is a rise.
    addStock(u"lowercaseReturn"_s, u"devolución venta V000003"_s, u"1"_s, u"2"_s);
    addStock(u"receipt"_s, u"Entrada de inventario: proveedor Sur"_s, u"3"_s, u"5"_s);
    addStock(u"adjustUp"_s, u"Ajuste manual"_s, u"3.0"_s, u"5.0"_s);
    // 3.0 and 3 are the same number, so the change is zero: the row is an adjustment but neither
    // an entry nor an exit. Comparing the texts would see a difference.
    addStock(u"adjustZero"_s, u"Ajuste manual"_s, u"3.0"_s, u"3"_s);
    // The spaces around the 5 do not stop it from being read as a number, and 5 to 2.5 makes an
    // exit.
    addStock(u"adjustDown"_s, u"Conteo"_s, u" 5 "_s, u"2.5"_s);
    // Without two readable numbers there is no change to compute. This row and the next stay out
    // of the inventory lists and appear only under "all".
    addStock(u"noDelta"_s, u"Ajuste"_s, std::nullopt, u"abc"_s);
    addStock(u"notANumber"_s, u"Ajuste"_s, u"2"_s, u"n/a"_s);
    add(u"product"_s, u"p1"_s, {.fieldName = u"salePriceCents"_s, .sourceFolio = u"price"_s});
    // A change of name is no movement, so this row appears in none of the lists, unlike the price
    // change of the same product.
    add(u"product"_s, u"p1"_s, {.fieldName = u"name"_s, .sourceFolio = u"rename"_s});
    add(u"product"_s, u"p2"_s, {.reason = u"Producto creado"_s, .sourceFolio = u"created"_s});
    add(u"catalog_import"_s, u"native_import"_s, {.sourceFolio = u"import"_s});
    addCashMovement(u"cashIn"_s, u"cash_in"_s);
    addCashMovement(u"cashOut"_s, u"cash_out"_s);
    // Belongs to the cash list as a whole, but to neither cash in nor cash out.
    addCashMovement(u"refund"_s, u"refund"_s);
    add(u"user"_s, u"u1"_s, {.fieldName = u"role"_s, .sourceFolio = u"userRow"_s});

    // Lets the expected lists be written in the order in which the rows were added. The list is
    // passed by value, so reversing it leaves the original alone.
    const auto newestFirst = [](QStringList oldestFirst) {
        std::reverse(oldestFirst.begin(), oldestFirst.end());
        return oldestFirst;
    };
    // Shared by two filters that must give the same rows. The receipt is missing because its
    // reason marks it as a delivery, not an adjustment.
    const QStringList adjustments
        = newestFirst({u"lowercaseReturn"_s, u"adjustUp"_s, u"adjustZero"_s, u"adjustDown"_s});
    // "All" leaves out the cash rows, the rename and the user row, so it is not the sum of the
    // other filters.
    const std::vector<std::pair<MovementFilter, QStringList>> cases {
        {MovementFilter::all,
         newestFirst({u"sale"_s, u"saleStock"_s, u"returnStock"_s, u"cancelStock"_s, u"lowercaseReturn"_s, u"receipt"_s,
                      u"adjustUp"_s, u"adjustZero"_s, u"adjustDown"_s, u"noDelta"_s, u"notANumber"_s, u"price"_s,
                      u"created"_s, u"import"_s})},
        {MovementFilter::sales, {u"sale"_s}},
        {MovementFilter::returns, newestFirst({u"returnStock"_s, u"cancelStock"_s})},
        {MovementFilter::cash, newestFirst({u"cashIn"_s, u"cashOut"_s, u"refund"_s})},
        {MovementFilter::cashIn, {u"cashIn"_s}},
        {MovementFilter::cashOut, {u"cashOut"_s}},
        {MovementFilter::inventory, adjustments},
        {MovementFilter::inventoryAdjustments, adjustments},
        {MovementFilter::inventoryEntries, newestFirst({u"lowercaseReturn"_s, u"receipt"_s, u"adjustUp"_s})},
        {MovementFilter::inventoryExits, newestFirst({u"saleStock"_s, u"adjustDown"_s})},
        {MovementFilter::priceChanges, {u"price"_s}},
        {MovementFilter::productCreations, {u"created"_s}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(labels({.filter = filter}), expected) << "filter " << int(filter);
}

// If the limit were applied first, the newest rows would all be sale exits, and the older entries
// and the return would be lost from their own lists.
TEST_F(AuditLogRepositoryTest, FiltersApplyBeforeTheListLimit)
{
    // Five older entries and a return, then more newer sale exits than the list holds.
    db.transaction([&] {
        for (int i = 0; i < 5; ++i)
            addStock(QStringLiteral("entry%1").arg(i), u"Ajuste"_s, u"1"_s, u"2"_s);
        addStock(u"return"_s, u"Devolución venta V1"_s, u"1"_s, u"2"_s);
        // Goes 50 past the limit, so the list of exits itself must be cut as well.
        for (int i = 0; i < AuditLogRepository::ListLimit + 50; ++i)
            addStock(QStringLiteral("exit%1").arg(i), u"Venta V%1"_s.arg(i), u"9"_s, u"8"_s);
    });

    EXPECT_EQ(labels({.filter = MovementFilter::inventoryEntries}),
              (QStringList {u"entry4"_s, u"entry3"_s, u"entry2"_s, u"entry1"_s, u"entry0"_s}));
    // Neither the return nor the sale exits count as adjustments, which leaves the five entries.
    EXPECT_EQ(labels({.filter = MovementFilter::inventory}).size(), 5);
    EXPECT_EQ(labels({.filter = MovementFilter::returns}), QStringList {u"return"_s});
    const QStringList exits = labels({.filter = MovementFilter::inventoryExits});
    ASSERT_EQ(exits.size(), AuditLogRepository::ListLimit);
    // The labels run from exit0 to exit349, and the newest 300 end at exit50. Both literals depend
    // on a limit of 300 and have to change with it.
    EXPECT_EQ(exits.first(), QStringLiteral("exit349"));
    EXPECT_EQ(exits.last(), QStringLiteral("exit50"));
}

// Checks the details joined to each row, then how search text, user and dates narrow the list.
// Three rows are enough: one with a product and a known user, one with neither, and one from the
// next day whose user has no row.
TEST_F(AuditLogRepositoryTest, JoinsSearchUserAndTimeRange)
{
    db.execute(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Lácteos')"));
    db.execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents, unit, category_id)"
                              " VALUES ('p1', 'P1', 'Leche entera', 2650, 'litro', 'c1')"));
    addUser(QStringLiteral("u1"), QStringLiteral("cashier"));
    // Keeps the starting time, because now moves on with each recorded row.
    const QDateTime dayStart = now;
    // Unlike addStock(), sets the product and the user, so that both joins can be tried.
    const auto adjust = [&](const QString& productId, const QString& userId, const QString& label) {
        add(u"product_stock"_s, productId,
            {.fieldName = u"quantity"_s,
             .oldValue = u"1"_s,
             .newValue = u"2"_s,
             .userId = userId,
             .reason = u"Ajuste"_s,
             .sourceFolio = label});
    };
    adjust(u"p1"_s, u"u1"_s, u"milk"_s);
    addStock(u"familyRow"_s, u"Ajuste 50_50"_s, u"1"_s, u"2"_s, u"family_stock"_s);
    // Puts the row exactly on the limit between the two days. It is found with this time as "from"
    // and left out with it as "to", so the start of a range is included and its end is not.
    now = dayStart.addDays(1);
    // Its user's row is gone.
    adjust(u"stock-nextDay"_s, u"gone"_s, u"nextDay"_s);

    // The default query sets no limits. The order is nextDay, familyRow, milk, which is why the
    // milk row is read from the back.
    const std::vector<MovementEntry> all = audit().movements({});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front().userName, std::nullopt) << "a user id with no user row";
    const MovementEntry& milk = all.back();
    EXPECT_EQ(milk.productName, QStringLiteral("Leche entera"));
    EXPECT_EQ(milk.productUnit, QStringLiteral("litro"));
    EXPECT_EQ(milk.categoryName, QStringLiteral("Lácteos"));
    EXPECT_EQ(milk.userName, QStringLiteral("Nombre u1"));
    EXPECT_EQ(milk.cashMovementType, std::nullopt);
    // The family row has no product to join, and it is listed all the same with an empty name.
    EXPECT_EQ(all[1].productName, std::nullopt);

    // Search ignores case and outer spaces and looks at product, category and reason. Blank text
    // means no search. An underscore in the text can stand for another letter, as "e_tera" finds
    // "Leche entera". Conditions add up: "leche" among sales gives nothing, as the milk row is a
    // stock change.
    const std::vector<std::pair<MovementQuery, QStringList>> cases {
        {{.query = u"LECHE"_s}, {u"milk"_s}},
        {{.query = u"  lácteos "_s}, {u"milk"_s}},
        {{.query = u"   "_s}, {u"nextDay"_s, u"familyRow"_s, u"milk"_s}},
        {{.query = u"50_50"_s}, {u"familyRow"_s}},
        {{.query = u"e_tera"_s}, {u"milk"_s}},
        {{.userId = u"u1"_s}, {u"milk"_s}},
        {{.from = dayStart, .to = dayStart.addDays(1)}, {u"familyRow"_s, u"milk"_s}},
        {{.from = dayStart.addDays(1)}, {u"nextDay"_s}},
        {{.filter = MovementFilter::sales, .query = u"leche"_s}, {}},
        // A search keeps to the chosen dates, by product and by reason alike.
        {{.from = dayStart, .to = dayStart.addDays(1), .query = u"leche"_s}, {u"milk"_s}},
        {{.from = dayStart.addDays(1), .query = u"leche"_s}, {}},
        {{.to = dayStart.addDays(1), .query = u"ajuste"_s}, {u"familyRow"_s, u"milk"_s}},
        {{.from = dayStart.addDays(1), .to = dayStart.addDays(2), .query = u"ajuste"_s}, {u"nextDay"_s}},
        {{.from = dayStart.addDays(2), .query = u"ajuste"_s}, {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(labels(query), expected) << query.query.toStdString();
}

// Each row outside the expected list fails for one reason: made by an owner, caused by a sale, a
// mere rename, a user without a row, or no user at all.
TEST_F(AuditLogRepositoryTest, OwnerActivityListsSensitiveChangesOfOtherRoles)
{
    addUser(QStringLiteral("owner"), QStringLiteral("owner"));
    addUser(QStringLiteral("manager"), QStringLiteral("manager"));
    db.execute(QStringLiteral("INSERT INTO products (id, internal_code, name, sale_price_cents)"
                              " VALUES ('p1', 'P1', 'Arroz', 3000)"));
    // Every row points to the same id, p1, so what separates them is the user, the entity type,
    // the field, the reason and the source.
    const auto change = [&](const QString& label, const QString& userId, const QString& entityType,
                            std::optional<QString> field, std::optional<QString> reason = {},
                            std::optional<QString> sourceType = {}) {
        add(entityType, QStringLiteral("p1"),
            {.fieldName = field, .userId = userId, .reason = reason, .sourceType = sourceType, .sourceFolio = label});
    };
    change(u"managerPrice"_s, u"manager"_s, u"product"_s, u"salePriceCents"_s);
    change(u"ownerPrice"_s, u"owner"_s, u"product"_s, u"salePriceCents"_s);
    change(u"familyMargin"_s, u"manager"_s, u"family"_s, u"suggestedMarginBps"_s);
    change(u"archived"_s, u"manager"_s, u"product"_s, u"archived"_s);
    change(u"created"_s, u"manager"_s, u"product"_s, std::nullopt, u"Producto creado"_s);
    change(u"manualStock"_s, u"manager"_s, u"product_stock"_s, u"quantity"_s, std::nullopt, u"manual_adjustment"_s);
    // Same user, type and field as the manual change above; only the source differs, and that
    // alone keeps it out.
    change(u"saleStock"_s, u"manager"_s, u"product_stock"_s, u"quantity"_s, std::nullopt, u"sale"_s);
    change(u"rename"_s, u"manager"_s, u"product"_s, u"name"_s);
    change(u"ghost"_s, u"gone"_s, u"product"_s, u"salePriceCents"_s);
    // Recorded through add() because change() always sets a user id.
    add(u"product"_s, u"p1"_s, {.fieldName = u"salePriceCents"_s, .sourceFolio = u"nobody"_s});

    // Runs the query anew at each call, which the check after the role change relies on.
    const auto listed = [&] {
        QStringList result;
        for (const MovementEntry& entry : audit().ownerActivity())
            result << *entry.log.sourceFolio;
        return result;
    };
    EXPECT_EQ(listed(),
              (QStringList {u"manualStock"_s, u"created"_s, u"archived"_s, u"familyMargin"_s, u"managerPrice"_s}));
    // The last entry is the oldest, the manager's price change.
    const MovementEntry first = audit().ownerActivity().back();
    EXPECT_EQ(first.productName, QStringLiteral("Arroz"));
    EXPECT_EQ(first.userName, QStringLiteral("Nombre manager"));

    // The role is looked up when the list is read, not saved with the row. Once the manager
    // becomes an owner, the earlier changes drop out as well.
    db.execute(QStringLiteral("UPDATE users SET role = 'owner' WHERE id = 'manager'"));
    EXPECT_TRUE(listed().isEmpty());
}
