/*
 * Checks which tables a connection reports to its change listener, and when, for single
 * statements, nested transactions, rollbacks, cascades and reads. Each test writes through the
 * shared connection and then looks at published, which holds one set of table names per
 * notification. The row counts read back afterwards show that the reported tables agree with what
 * the database kept.
 */
#include "korvel_core_sql/notes_database.h"
#include "korvel_core_sql/sql_error.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

class ChangeNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Adds one set per call, so the size of published tells a single notification for two
        // tables from two notifications.
        database.setChangeListener([this](const TableChanges& changes) { published.push_back(changes.tables()); });
        connection = &database.connection();
        connection->execute(QStringLiteral("INSERT INTO notes (id, body) VALUES ('n1', 'uno')"));
        // Tag t1 belongs to note n1, which gives the cascade test a row to lose.
        connection->execute(QStringLiteral("INSERT INTO note_tags (id, note_id, tag) VALUES ('t1', 'n1', 'a')"));
        // Drops what the two inserts above published, so each test counts from zero.
        published.clear();
    }

    static QSet<QString> tables(std::initializer_list<const char*> names)
    {
        QSet<QString> result;
        for (const char* name : names)
            result.insert(QString::fromLatin1(name));
        return result;
    }

    test::TempFolder folder;
    // Declared after folder and so destroyed before it: the database goes while its directory
    // still exists.
    test::NotesDatabase database {folder.filePath(QStringLiteral("notes.sqlite"))};
    // Points into database, which owns the connection; null until SetUp has run.
    SqlConnection* connection = nullptr;
    std::vector<QSet<QString>> published;
};

} // namespace

TEST_F(ChangeNotificationTest, AStatementOutsideATransactionIsPublishedAtOnce)
{
    connection->execute(QStringLiteral("UPDATE notes SET body = 'dos' WHERE id = 'n1'"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"notes"}));
}

TEST_F(ChangeNotificationTest, ATransactionIsPublishedOnceAfterItsCommit)
{
    connection->transaction([&] {
        connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n2')"));
        // The end of this inner transaction is not a commit of its own: its table joins those of
        // the outer one, in a single notification.
        connection->transaction([&] { connection->execute(QStringLiteral("INSERT INTO other (id) VALUES ('o1')")); });
        EXPECT_TRUE(published.empty()) << "nothing is published before the outer commit";
    });
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"notes", "other"}));
}

TEST_F(ChangeNotificationTest, ARolledBackTransactionPublishesNothingAndKeepsNothing)
{
    EXPECT_THROW(connection->transaction([&] {
        connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n2')"));
        // The first insert succeeded, so notes had already been changed when this one fails and
        // undoes both.
        connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n2')")); // primary key clash
    }),
                 SqlException);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM notes"))->toInteger(), 1);

    // Writes to a different table than the rolled-back inserts, so a leftover "notes" would show
    // in the set.
    connection->execute(QStringLiteral("INSERT INTO other (id) VALUES ('o1')"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"other"})) << "the rolled-back writes must not leak into the next commit";
}

TEST_F(ChangeNotificationTest, DeletesReportTheTablesTheyCascadeTo)
{
    // The statement names only notes; note_tags is changed because t1 refers to n1.
    connection->execute(QStringLiteral("DELETE FROM notes WHERE id = 'n1'"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"notes", "note_tags"}));
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM note_tags"))->toInteger(), 0);
}

TEST_F(ChangeNotificationTest, ADeleteOfEveryRowIsStillReported)
{
    // Without a WHERE, SQLite can empty a table without visiting its rows, and then it doesn't
    // call the update hook for them.
    connection->execute(QStringLiteral("DELETE FROM note_tags"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"note_tags"}));
}

TEST_F(ChangeNotificationTest, AReadPublishesNothing)
{
    (void)connection->rows(QStringLiteral("SELECT * FROM notes"));
    EXPECT_TRUE(published.empty());
}

TEST_F(ChangeNotificationTest, ARolledBackSavepointTakesItsTablesOutOfTheNotification)
{
    connection->transaction([&] {
        connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n2')"));
        try {
            connection->transaction([&] {
                connection->execute(QStringLiteral("INSERT INTO other (id) VALUES ('o1')"));
                // This innermost level ends normally, yet its delete is undone with the level
                // around it, so note_tags must leave the set as well.
                connection->transaction(
                    [&] { connection->execute(QStringLiteral("DELETE FROM note_tags WHERE id = 't1'")); });
                // Caught inside the outer transaction, so only the middle level rolls back and the
                // outer one goes on to commit.
                throw StateError(QStringLiteral("Cancelado"));
            });
        } catch (const StateError&) {
        }
        // A savepoint released inside the transaction keeps its tables.
        connection->transaction([&] { connection->execute(QStringLiteral("UPDATE notes SET body = 'x'")); });
    });
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], tables({"notes"}));
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM other"))->toInteger(), 0);
    // Tag t1 is back, although the savepoint that deleted it had been released.
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM note_tags"))->toInteger(), 1);
}

TEST_F(ChangeNotificationTest, AfterSqliteRolledBackTheWholeTransactionNothingMoreIsWritten)
{
    // RAISE(ROLLBACK) ends the whole transaction the way a full disk or an I/O error does.
    connection->execute(QStringLiteral("CREATE TRIGGER disk_full BEFORE INSERT ON other WHEN NEW.id = 'boom'"
                                       " BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END"));
    // Keeps anything published while the trigger was created out of the final check.
    published.clear();
    bool laterWriteRefused = false;
    EXPECT_THROW(connection->transaction([&] {
        connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('before')"));
        try {
            connection->transaction(
                [&] { connection->execute(QStringLiteral("INSERT INTO other (id) VALUES ('boom')")); });
        } catch (const SqlException&) {
            // A caller that goes on after the inner failure.
        }
        try {
            // SQLite has no transaction open by now, so an insert let through here would commit by
            // itself and survive the failure of the outer one.
            connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('after')"));
        } catch (const SqlException&) {
            laterWriteRefused = true;
        }
        // Were this to begin a transaction of its own, 'o2' would be stored and the count of other
        // below would be 1.
        connection->transaction([&] { connection->execute(QStringLiteral("INSERT INTO other (id) VALUES ('o2')")); });
    }),
                 SqlException);
    EXPECT_TRUE(laterWriteRefused);
    // Leaves out the note from SetUp: neither 'before', undone by the trigger, nor 'after',
    // refused, may remain.
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM notes WHERE id <> 'n1'"))->toInteger(), 0);
    EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM other"))->toInteger(), 0);
    EXPECT_TRUE(published.empty());

    // Once the outermost transaction has unwound, the connection works again.
    connection->transaction([&] { connection->execute(QStringLiteral("INSERT INTO notes (id) VALUES ('n3')")); });
    EXPECT_EQ(published.size(), 1u);
}
