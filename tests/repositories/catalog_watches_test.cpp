/*
 * Tests the providers that keep a screen's data up to date: product search, stock movements,
 * history, product count and a single quantity. Each test opens a provider with a callback, writes
 * through the runner and waits for the callback to deliver the new state. The path under test runs
 * from a write on the worker's connection through the database's change listener and the worker's
 * publish to the provider, which then answers again. The last test writes from a separate
 * connection, where the listener sees nothing until the worker is asked to look for outside
 * writes.
 */
#include "repositories/audit_log_repository.h"
#include "repositories/catalog_watches.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace korvel::test {
namespace {

/** Repositories on a real worker thread, with change notification, as the application runs them. */
class CatalogWatchesTest : public ::testing::Test
{
protected:
    CatalogWatchesTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , reads(worker, database)
        , repositories(
              RepositoryContext {.database = database, .acting = {QStringLiteral("u-1"), QStringLiteral("KV")}})
        , runner(worker, reads, repositories)
    {
        // Links the two halves: the database reports which tables changed and the worker passes
        // that on to the providers. It is set in the body, when both members have been built.
        database.setChangeListener([this](const TableChanges& changes) { worker.publish(changes); });
    }
    ~CatalogWatchesTest() override
    {
        // Reads stop first, then the worker, which is given the closing of the database as its
        // last step.
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    void create(const QString& name)
    {
        // Waits until the product is written, but not until a provider has heard of it. Tests
        // therefore still have to wait for the answer.
        runner
            .run([name](Repositories& r) {
                r.products().create({.name = name, .salePriceCents = 100, .unit = QStringLiteral("pieza")});
            })
            .future()
            .waitForFinished();
    }

    TempFolder folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    ReadPool reads;
    Repositories repositories;
    RepositoryRunner runner;
    QObject receiver;
};

TEST_F(CatalogWatchesTest, SearchDeliversOnlyTheNewestTextAndFollowsWrites)
{
    create(QStringLiteral("Leche entera"));
    create(QStringLiteral("Leche light"));
    // Each delivery is kept, not just the latest, so the test can count how many answers came.
    std::vector<QStringList> answers;
    auto* search = productSearchProvider(runner, &receiver, [&](const std::vector<Product>& products) {
        QStringList names;
        for (const Product& product : products)
            names.append(product.name);
        answers.push_back(names);
    });
    search->setText(QStringLiteral("le"));
    // Follows at once, so it replaces "le" before that text is searched for.
    search->setText(QStringLiteral("leche l"));
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    // The condition is never true, so this simply lets 350 ms of events pass. A late answer for
    // "le" would arrive in that time and make the count below 2.
    waitUntil([] { return false; }, 350);
    ASSERT_EQ(answers.size(), 1u) << "the first text never reached the database";
    EXPECT_EQ(answers[0], QStringList {QStringLiteral("Leche light")});

    // The text is still "leche l", so the write alone must bring a second answer. Lactosa is
    // expected ahead of light although it was created later, so the order is not that of creation.
    create(QStringLiteral("Leche lactosa"));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], (QStringList {QStringLiteral("Leche lactosa"), QStringLiteral("Leche light")}));

    search->setText(QStringLiteral(" "));
    // The limit of 200 ms is part of the check, as a blank text must be answered without the usual
    // delay. It lists all three products.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }, 200)) << "a blank text needs no wait";
    EXPECT_EQ(answers[2].size(), 3);
}

TEST_F(CatalogWatchesTest, KardexAndHistoryFollowNewRowsAndRenames)
{
    // Runs raw SQL on the application's own connection, so these writes are noticed like any made
    // by a repository.
    const auto write = [this](const QString& sql) {
        runner.run([sql](Repositories& r) { r.database().connection().execute(sql); }).future().waitForFinished();
    };
    // The fixture acts as u-1, and the stock rows name that id too. The user must exist for the
    // entries to show a name.
    write(QStringLiteral("INSERT INTO users (id, name, pin_hash, role) VALUES ('u-1', 'Ana', 'x', 'cashier')"));
    create(QStringLiteral("Arroz"));
    // Writes just the audit row of a stock change and leaves the quantity in product_stock alone,
    // since the providers tested here show recorded movements. The related product is set so that
    // its name can be checked further down.
    const auto addStock = [this](const QString& before, const QString& after) {
        runner
            .run([before, after](Repositories& r) {
                const QString productId = r.products().search(QStringLiteral("Arroz")).front().id;
                r.auditLog().record(productId, QStringLiteral("product_stock"),
                                    {.fieldName = QStringLiteral("quantity"),
                                     .oldValue = before,
                                     .newValue = after,
                                     .userId = QStringLiteral("u-1"),
                                     .relatedProductId = productId});
            })
            .future()
            .waitForFinished();
    };
    addStock(QStringLiteral("0.0"), QStringLiteral("5.0"));
    const QString productId
        = runner.run([](Repositories& r) { return r.products().search(QStringLiteral("Arroz")).front().id; })
              .future()
              .result();

    std::vector<KardexEntry> kardex;
    // Counts the deliveries, as the vector itself is replaced each time and shows the latest one
    // only.
    int kardexAnswers = 0;
    productKardexProvider(runner, &receiver, {.productId = productId}, [&](const std::vector<KardexEntry>& entries) {
        kardex = entries;
        ++kardexAnswers;
    });
    std::vector<ProductAuditEntry> history;
    productHistoryProvider(runner, &receiver, {.productId = productId, .prices = false},
                           [&](const std::vector<ProductAuditEntry>& entries) { history = entries; });
    // The two providers answer separately, so the wait covers both.
    ASSERT_TRUE(waitUntil([&] { return kardex.size() == 1 && history.size() == 1; }));
    EXPECT_EQ(kardex[0].userName, QStringLiteral("Ana"));

    addStock(QStringLiteral("5.0"), QStringLiteral("3.0"));
    ASSERT_TRUE(waitUntil([&] { return kardex.size() == 2; })) << "a new stock row";

    // This touches no audit row. The entry can change only if the provider also follows the users
    // table.
    write(QStringLiteral("UPDATE users SET name = 'Ana María'"));
    ASSERT_TRUE(waitUntil([&] { return kardex[0].userName == QStringLiteral("Ana María"); })) << "a user's rename";

    // The same idea for products: the recorded movements stay as they were, and the name shown
    // beside them must change.
    write(QStringLiteral("UPDATE products SET name = 'Arroz blanco'"));
    ASSERT_TRUE(waitUntil([&] { return kardex[0].relatedProductName == QStringLiteral("Arroz blanco"); }))
        << "a related product's rename";
    // One answer each for the opening, the new row and the two renames makes four. More are
    // allowed, because a provider may answer again without harm.
    EXPECT_GE(kardexAnswers, 4);
}

TEST_F(CatalogWatchesTest, CountFollowsTheProductsTable)
{
    std::optional<qint64> total;
    totalProductsCountProvider(runner, &receiver, [&](const qint64& value) { total = value; });
    // An empty optional does not equal 0, so this waits for a delivered count of zero and cannot
    // pass before the first answer.
    ASSERT_TRUE(waitUntil([&] { return total == 0; }));
    create(QStringLiteral("Uno"));
    ASSERT_TRUE(waitUntil([&] { return total == 1; }));
}

TEST_F(CatalogWatchesTest, StockFollowsAnotherProgramWritingTheFile)
{
    // The product and its stock are made in one job, and the id is handed back for use on the
    // test's thread.
    const QString id = runner
                           .run([](Repositories& r) {
                               const QString productId = r.products()
                                                             .create({.name = QStringLiteral("Arroz"),
                                                                      .salePriceCents = 100,
                                                                      .unit = QStringLiteral("pieza")})
                                                             .id;
                               r.inventory().adjustProductStock(productId, QStringLiteral("Entrada"), 3);
                               return productId;
                           })
                           .future()
                           .result();
    std::optional<double> stock;
    productQuantityProvider(runner, &receiver, id, [&](const double& value) { stock = value; });
    // The first value must have arrived before the outside write, or the later 8.0 could be the
    // provider's opening answer and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return stock == 3.0; }));

    // Another copy of the program on the same file: a connection of its own, past our change hooks.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.filePath(QStringLiteral("korvel_pos.sqlite"))).constData(), &other),
              SQLITE_OK);
    // The worker's connection may hold a lock on the file, so this one retries for up to 5 seconds
    // before it reports busy.
    sqlite3_busy_timeout(other, 5000);
    const QByteArray update = "UPDATE product_stock SET quantity = 8 WHERE product_id = '" + id.toUtf8() + "'";
    EXPECT_EQ(sqlite3_exec(other, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // What the application does now and then on the worker.
    runner.run([](Repositories& r) { r.database().publishOutsideWrites(); }).future().waitForFinished();
    // Passes only if the provider delivers the new value by itself. The message prints -1 when no
    // value ever came.
    EXPECT_TRUE(waitUntil([&] { return stock == 8.0; })) << "the open stock line still says " << stock.value_or(-1);
    // Reads the quantity again through the repository, apart from the provider, to confirm what
    // the file now holds.
    EXPECT_EQ(runner.run([id](Repositories& r) { return r.inventory().getProductQuantity(id); }).future().result(),
              8.0);
}

} // namespace
} // namespace korvel::test
