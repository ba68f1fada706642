/*
 * Creates and drops one schema object of each listed kind through the connection, and looks in
 * SQLite's own schema tables to see whether it is really gone. Each case carries its SQL and the
 * place to look, so the two tests share the same steps: one expects a repeated drop to fail, the
 * other expects a rollback to bring the object back.
 */
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/sql_error.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

/** One kind of schema object: how it is made and dropped, and which schema table lists it. */
struct DropCase
{
    const char* kind;
    const char* create;
    const char* drop;
    // The entry looked up, which need not be the object dropped: for the shadow table case it is
    // "gone_data", which FTS5 creates and removes along with "gone".
    const char* name;
    // SQLite lists temporary objects in sqlite_temp_master, not in sqlite_master.
    const char* schemaTable;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DropCase.
void PrintTo(const DropCase& dropCase, std::ostream* out)
{
    *out << dropCase.kind;
}

const DropCase dropCases[] = {
    {"table", "CREATE TABLE gone (id TEXT)", "DROP TABLE gone", "gone", "sqlite_master"},
    {"temporary table", "CREATE TEMP TABLE gone (id TEXT)", "DROP TABLE temp.gone", "gone", "sqlite_temp_master"},
    {"view", "CREATE VIEW gone AS SELECT id FROM notes", "DROP VIEW gone", "gone", "sqlite_master"},
    {"temporary view", "CREATE TEMP VIEW gone AS SELECT 1 AS one", "DROP VIEW temp.gone", "gone", "sqlite_temp_master"},
    {"full-text table", "CREATE VIRTUAL TABLE gone USING fts5(body, tokenize = 'trigram')", "DROP TABLE gone", "gone",
     "sqlite_master"},
    {"full-text shadow table", "CREATE VIRTUAL TABLE gone USING fts5(body)", "DROP TABLE gone", "gone_data",
     "sqlite_master"},
    {"index", "CREATE INDEX gone ON notes (body)", "DROP INDEX gone", "gone", "sqlite_master"},
    {"trigger", "CREATE TRIGGER gone AFTER INSERT ON notes BEGIN SELECT 1; END", "DROP TRIGGER gone", "gone",
     "sqlite_master"},
    {"temporary trigger", "CREATE TEMP TRIGGER gone AFTER INSERT ON notes BEGIN SELECT 1; END",
     "DROP TRIGGER temp.gone", "gone", "sqlite_temp_master"},
};

class DropStatementTest : public ::testing::TestWithParam<DropCase>
{
protected:
    // A table name cannot be a bound parameter, so it is put into the text; the object's name is
    // bound.
    qint64 listed(const DropCase& dropCase)
    {
        return connection()
            .scalar(
                QStringLiteral("SELECT count(*) FROM %1 WHERE name = ?").arg(QLatin1StringView(dropCase.schemaTable)),
                {QString::fromLatin1(dropCase.name)})
            ->toInteger();
    }
    SqlConnection& connection() { return database.connection(); }

    test::TempFolder folder;
    test::NotesDatabase database {folder.filePath(QStringLiteral("notes.sqlite"))};
};

} // namespace

// A drop that the connection let through without doing it would leave the object in place and say nothing.
TEST_P(DropStatementTest, ADropRemovesWhatItNames)
{
    const DropCase& dropCase = GetParam();
    connection().executeScript(QString::fromLatin1(dropCase.create));
    // Shows that the lookup finds the object, so that the 0 after the drop means removal and not a
    // search in the wrong place.
    ASSERT_EQ(listed(dropCase), 1);

    connection().execute(QString::fromLatin1(dropCase.drop));
    EXPECT_EQ(listed(dropCase), 0);

    EXPECT_THROW(connection().execute(QString::fromLatin1(dropCase.drop)), SqlException)
        << "a drop of what is no longer there fails";
}

TEST_P(DropStatementTest, ADropInsideATransactionIsUndoneWithIt)
{
    const DropCase& dropCase = GetParam();
    connection().executeScript(QString::fromLatin1(dropCase.create));
    EXPECT_THROW(connection().transaction([&] {
        connection().execute(QString::fromLatin1(dropCase.drop));
        // Seen from inside the transaction the object must be gone; otherwise the final count of 1
        // could come from a drop that did nothing.
        EXPECT_EQ(listed(dropCase), 0);
        throw StateError(QStringLiteral("Cancelado"));
    }),
                 StateError);
    EXPECT_EQ(listed(dropCase), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DropStatementTest, ::testing::ValuesIn(dropCases));
