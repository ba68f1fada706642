#pragma once

#include "database/korvel_database.h"
#include "korvel_core_sql/schema_sql.h"
#include "korvel_core_sql/sql_error.h"
#include "support/temp_folder.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace korvel::test {

/** A new korvel_pos.sqlite in a temporary folder, created on the first statement. */
class KorvelDatabaseTest : public ::testing::Test
{
protected:
    KorvelDatabaseTest()
        : database([this] { return folder.filePath(QStringLiteral("korvel_pos.sqlite")); })
        , db(database.connection())
    { }

    TempFolder folder;
    KorvelDatabase database;
    SqlConnection& db;
};

/** What an insert of only the required fields, under the id "x1", leaves in the row. */
struct StoredDefaults
{
    const char* table;
    std::function<void(SqlConnection&)> insertRequired;
    /** Column and the value it must hold (nullptr for NULL). */
    std::vector<std::pair<const char*, SqlValue>> stored;
    /** Columns that must hold the second of the insert. */
    std::vector<const char*> insertedNow;
};

inline void expectStoredDefaults(SqlConnection& db, const StoredDefaults& expected)
{
    SCOPED_TRACE(expected.table);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    expected.insertRequired(db);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const auto storedValue = [&](const char* column) {
        // Table and column names come from the fixed cases, never from data.
        return *db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = 'x1'")
                              .arg(QLatin1StringView(column), QLatin1StringView(expected.table)));
    };
    for (const auto& [column, value] : expected.stored) {
        const SqlValue actual = storedValue(column);
        EXPECT_EQ(actual, value) << column << " holds " << qPrintable(actual.toDisplayString());
    }
    for (const char* column : expected.insertedNow) {
        const SqlValue actual = storedValue(column);
        EXPECT_TRUE(actual.isInteger()) << column;
        EXPECT_GE(actual.toInteger(), before) << column;
        EXPECT_LE(actual.toInteger(), after) << column;
    }
}

/** One write of a sequence, and whether SQLite must refuse it with a constraint error. */
struct KeyStep
{
    const char* name;
    std::function<void()> write;
    bool refused;
};

inline void expectKeySteps(const std::vector<KeyStep>& steps)
{
    for (const KeyStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.refused)
            EXPECT_THROW(step.write(), SqlException);
        else
            EXPECT_NO_THROW(step.write());
    }
}

/** The statement SQLite keeps for a table created from its declaration. */
inline void expectCreatedAsDeclared(SqlConnection& db, const std::vector<const TableDecl*>& tables)
{
    for (const TableDecl* table : tables) {
        SCOPED_TRACE(table->sqlName);
        const std::optional<SqlValue> stored
            = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                        {QString(table->name())});
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->toText() + QLatin1Char(';'),
                  createTableStatement(*table).replace(QLatin1StringView(" IF NOT EXISTS"), QString()));
    }
}

} // namespace korvel::test
