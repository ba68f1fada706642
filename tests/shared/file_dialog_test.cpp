// Our file dialogs list the folder that holds the live database without opening its files: opening
// and closing them in this process would drop SQLite's locks, and another program could then delete
// the write-ahead log that our connection still writes into.
#include "shared/widgets/file_dialog.h"
#include "support/event_loop.h"
#include "support/sqlite_other_process_runner.h"
#include "support/temp_folder.h"

#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace korvel;
using korvel::test::otherProcess;

namespace {

/** Our connection to a shop database in write-ahead-log mode, kept open like the application's. */
class OpenDatabase
{
public:
    explicit OpenDatabase(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &_db);
        run("PRAGMA journal_mode=WAL");
        run("CREATE TABLE receipts (what TEXT)");
        run("INSERT INTO receipts VALUES ('antes')");
    }
    ~OpenDatabase() { sqlite3_close(_db); }
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;

    void run(const char* sql) { ASSERT_EQ(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

private:
    sqlite3* _db = nullptr;
};

const QStringList databaseFiles = {QStringLiteral("korvel_pos.sqlite"), QStringLiteral("korvel_pos.sqlite-wal"),
                                   QStringLiteral("korvel_pos.sqlite-shm")};

TEST(FileDialogTest, ListingTheDatabaseFolderLeavesTheLiveLogAlone)
{
    test::TempFolder folder;
    const QString database = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    OpenDatabase ours(database);
    for (const QString& name : databaseFiles)
        ASSERT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();

    // Every file shown: the worst case, as when the user types * as the file name.
    const std::unique_ptr<QFileDialog> dialog(FileDialog::create(nullptr, QStringLiteral("Abrir"), folder.path(),
                                                                 QStringLiteral("Todos (*)"), QFileDialog::AcceptOpen));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The dialog has looked up the icon and the type of each file once its type is known.
    const bool typed = test::waitUntil(
        [&] {
            for (const QString& name : databaseFiles) {
                if (model->type(model->index(folder.filePath(name))).isEmpty())
                    return false;
            }
            return true;
        },
        120000);
    ASSERT_TRUE(typed);

    otherProcess(database); // another program opens and closes the file
    ours.run("INSERT INTO receipts VALUES ('después')");
    EXPECT_EQ(otherProcess(database, QStringLiteral("SELECT what FROM receipts ORDER BY rowid")),
              (QStringList {QStringLiteral("antes"), QStringLiteral("después")}))
        << "our write went into a log that the other program had deleted";

    // Only the database itself is offered, not SQLite's side files.
    QAbstractProxyModel* shown = dialog->proxyModel();
    ASSERT_NE(shown, nullptr);
    const QModelIndex root = shown->mapFromSource(model->index(folder.path()));
    QStringList names;
    for (int row = 0; row < shown->rowCount(root); ++row)
        names << shown->index(row, 0, root).data(QFileSystemModel::FileNameRole).toString();
    EXPECT_EQ(names, QStringList {QStringLiteral("korvel_pos.sqlite")});
}

} // namespace
