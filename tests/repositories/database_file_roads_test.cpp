// Every road that opens a file a person typed or picked refuses the live database reached through a
// hard link before opening it: opening and closing it in this process would drop SQLite's locks, and
// another program could then delete the log our later writes go into.
#include "korvel_register_shared/preferences.h"
#include "repositories/backup_repository.h"
#include "repositories/brand_settings_repository.h"
#include "repositories/catalog_transfer_repository.h"
#include "repositories/medicine_catalog_repository.h"
#include "repository_test_fixture.h"
#include "support/case_name.h"
#include "support/sqlite_other_process_runner.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <unistd.h>

using namespace korvel;
using namespace korvel::test;

namespace {

// One road and the call that hands it the path. It gets both the repositories and the preferences
// because the logo road goes through the preferences while the import and restore roads go through
// the repositories; a lambda leaves the one it does not use unnamed.
struct Road
{
    const char* name;
    std::function<void(Repositories&, Preferences&, const QString& path)> open;
};

class RoadToTheDatabase : public RepositoryTest, public ::testing::WithParamInterface<Road>
{
};

TEST_P(RoadToTheDatabase, IsRefusedBeforeOpeningAndOurLaterWritesHold)
{
    const QString live = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    addUser(QStringLiteral("antes"), QStringLiteral("cashier"));
    // The user just added has to sit in the write-ahead log, or there would be no log to lose. The
    // check also shows that `live` names the file the fixture really has open.
    ASSERT_TRUE(QFile::exists(live + QStringLiteral("-wal")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Descargas"))));
    const QString link = folder.filePath(QStringLiteral("Descargas/archivo"));
    // A hard link is a second name for the same file, not a pointer to it, so neither comparing
    // path texts nor resolving symbolic links shows that it is the database. Both names must lie
    // on one file system, hence the folder inside the fixture's own.
    ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(link).constData()), 0);
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));

    try {
        GetParam().open(repositories, preferences, link);
        ADD_FAILURE() << "the road took the database";
    } catch (const KorvelError& error) {
        // The text is compared because a road could also refuse this file for its format after
        // opening it, and that refusal would come too late.
        EXPECT_EQ(error.message(),
                  QStringLiteral("Ese archivo es la base de datos de Korvel POS. Elige otro archivo."));
    }

    // The last SQLite connection to close copies the log back into the database and deletes it.
    // The other program takes itself for the last one only if our locks are gone.
    otherProcess(live); // another program opens and closes the database
    addUser(QStringLiteral("despues"), QStringLiteral("cashier"));
    // Read through another process: our own connection would keep a deleted log open and still
    // find its row there.
    EXPECT_EQ(otherProcess(live, QStringLiteral("SELECT id FROM users WHERE id IN ('antes', 'despues') ORDER BY id")),
              (QStringList {QStringLiteral("antes"), QStringLiteral("despues")}))
        << "our write went into a log that the other program had deleted";
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadToTheDatabase,
                         ::testing::Values(Road {"CatalogueImport",
                                                 [](Repositories& r, Preferences&, const QString& path) {
                                                     r.catalogTransfer().prepareConfigurationCsv(path);
                                                 }},
                                           Road {"SpreadsheetImport",
                                                 [](Repositories& r, Preferences&, const QString& path) {
                                                     r.catalogTransfer().prepareSpreadsheetXlsx(path, {});
                                                 }},
                                           Road {"MedicineImport",
                                                 [](Repositories& r, Preferences&, const QString& path) {
                                                     r.medicineCatalog().readFile(path);
                                                 }},
                                           Road {"Restore",
                                                 [](Repositories& r, Preferences&, const QString& path) {
                                                     r.backups().checkRestore(BackupEntry::local(path),
                                                                              QStringLiteral("123456"));
                                                 }},
                                           Road {"LogoSaved",
                                                 [](Repositories&, Preferences& preferences, const QString& path) {
                                                     BrandSettingsRepository(preferences).saveLogoPath(path);
                                                 }}),
                         CaseName());

} // namespace
