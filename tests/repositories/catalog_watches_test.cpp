#include "repositories/catalog_watches.h"
#include "repositories/product_repository.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

/** Repositories on a real worker thread, with change notification, as the application runs them. */
class CatalogWatchesTest : public ::testing::Test
{
protected:
    CatalogWatchesTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , repositories(
              RepositoryContext {.database = database, .acting = {QStringLiteral("u-1"), QStringLiteral("KV")}})
        , runner(worker, repositories)
    {
        database.setChangeListener([this](const TableChanges& changes) { worker.publish(changes); });
    }
    ~CatalogWatchesTest() override
    {
        worker.stop([this] { database.close(); });
    }

    void create(const QString& name)
    {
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
    Repositories repositories;
    RepositoryRunner runner;
    QObject receiver;
};

TEST_F(CatalogWatchesTest, SearchDeliversOnlyTheNewestTextAndFollowsWrites)
{
    create(QStringLiteral("Leche entera"));
    create(QStringLiteral("Leche light"));
    std::vector<QStringList> answers;
    auto* search = productSearchProvider(runner, &receiver, [&](const std::vector<Product>& products) {
        QStringList names;
        for (const Product& product : products)
            names.append(product.name);
        answers.push_back(names);
    });
    search->setText(QStringLiteral("le"));
    search->setText(QStringLiteral("leche l"));
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    waitUntil([] { return false; }, 350);
    ASSERT_EQ(answers.size(), 1u) << "the first text never reached the database";
    EXPECT_EQ(answers[0], QStringList {QStringLiteral("Leche light")});

    create(QStringLiteral("Leche lactosa"));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1], (QStringList {QStringLiteral("Leche lactosa"), QStringLiteral("Leche light")}));

    search->setText(QStringLiteral(" "));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }, 200)) << "a blank text needs no wait";
    EXPECT_EQ(answers[2].size(), 3);
}

TEST_F(CatalogWatchesTest, CountFollowsTheProductsTable)
{
    std::optional<qint64> total;
    totalProductsCountProvider(runner, &receiver, [&](const qint64& value) { total = value; });
    ASSERT_TRUE(waitUntil([&] { return total == 0; }));
    create(QStringLiteral("Uno"));
    ASSERT_TRUE(waitUntil([&] { return total == 1; }));
}

} // namespace
} // namespace korvel::test
