// Imports driven chunk by chunk on a real worker thread, as the screens run them.
#include "repositories/catalog_import_runner.h"
#include "repositories/catalog_transfer_repository.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Members are built in the order they are declared: the folder before the database path is needed,
// then the worker and the read pool, then the repositories and the runner that use them. They are
// destroyed in reverse, so the folder goes last.
class CatalogImportRunnerTest : public ::testing::Test
{
protected:
    CatalogImportRunnerTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , reads(worker, database)
        , repositories(RepositoryContext {.database = database})
        , runner(worker, reads, repositories)
    { }
    ~CatalogImportRunnerTest() override
    {
        // The read pool stops before the worker, and the database is closed by the function handed
        // to the worker's stop. All of this happens while the members still exist, as they are
        // destroyed after this body.
        reads.stop();
        worker.stop([this] { database.close(); });
    }

    void start(const QString& text)
    {
        // Returns before the import has ended, so a test must wait until result or error is set.
        // The text is captured by value because the preparing function can run after this call has
        // returned.
        CatalogImportRunner::start(
            runner, &receiver,
            [text](Repositories& r) { return r.catalogTransfer().prepareConfigurationCsvContent(text); },
            [this](const CatalogImportResult& value) { result = value; },
            [this](const KorvelError& failure) { error = failure.message(); });
    }

    qint64 productCount()
    {
        // Goes through the same runner as the import and blocks until its own count is ready, so
        // it takes its turn among the import's chunks.
        return runner.run([](Repositories& r) { return r.database().connection().scalar(QStringLiteral(
                                                         "SELECT count(*) FROM products"))->toInteger(); })
            .future()
            .result();
    }

    TempFolder folder;
    KorvelDatabase database;
    DatabaseWorker worker;
    ReadPool reads;
    Repositories repositories;
    RepositoryRunner runner;
    QObject receiver;
    std::optional<CatalogImportResult> result;
    std::optional<QString> error;
};

TEST_F(CatalogImportRunnerTest, OtherWorkRunsBetweenChunks)
{
    // The 2500 rows are there to make the import take more than one chunk.
    QString text = QStringLiteral("nombre,precio\n");
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("Producto %1,1\n").arg(i);
    start(text);
    // Submitted while the import runs: it gets its turn before the last chunk is written.
    const qint64 seenMeanwhile = productCount();

    ASSERT_TRUE(waitUntil([&] { return result.has_value() || error.has_value(); }, 60'000));
    // Reading error here is valid: the wait above ended with one of the two set, so a missing
    // result means there is a message.
    ASSERT_TRUE(result) << error->toStdString();
    EXPECT_EQ(result->created, 2500);
    EXPECT_GT(result->durationMicroseconds, 0);
    // An import done as a single job would let this count see either nothing or all 2500 rows. A
    // count below the total shows that it ran before the end.
    EXPECT_LT(seenMeanwhile, 2500);
    EXPECT_EQ(productCount(), 2500);
}

TEST_F(CatalogImportRunnerTest, AMalformedTextReportsItsMessageAndWritesNothing)
{
    start(QStringLiteral("nombre,codigos_json\nUno,[]\nDos,[\n"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value() || error.has_value(); }));
    EXPECT_EQ(error, QStringLiteral("El catálogo tiene un valor inválido en la línea 3 (codigos_json)."));
    EXPECT_EQ(productCount(), 0);
}

} // namespace
} // namespace korvel::test
