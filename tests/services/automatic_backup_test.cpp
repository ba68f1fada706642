/*
 * Runs the start-up's automatic backup on a real container and checks the archive, the stored date
 * and the failure path. The fixture points HOME at its temporary folder; runOnce then starts one
 * backup and turns the event loop until a callback has answered. The stored date moves to today
 * after a success and stays as it was after a failure.
 */
#include "app_services_fixture.h"
#include "repositories/backup_repository.h"
#include "services/startup.h"

#include <QDir>
#include <QFile>

using namespace korvel;

namespace {

/** The start-up's automatic backup over a home folder of its own, so archives stay in the test. */
class AutomaticBackupTest : public test::AppServicesFixture
{
protected:
    AutomaticBackupTest()
        : previousHome(qgetenv("HOME"))
    {
        // The initialiser list has already saved the old value, so it can be replaced here.
        qputenv("HOME", folder.path().toUtf8());
    }
    // The variable belongs to the whole process, so later tests would otherwise inherit this
    // test's folder.
    ~AutomaticBackupTest() override { qputenv("HOME", previousHome); }

    /** Runs the automatic backup and answers the archive made, if any; failures end as an empty text. */
    std::optional<QString> runOnce(QString* failure = nullptr)
    {
        bool done = false;
        std::optional<QString> made;
        deliver(
            createAutomaticBackupIfNeeded(services), &services,
            [&](const std::optional<QString>& archive) {
                made = archive;
                done = true;
            },
            [&](const KorvelError& error) {
                // A failure also sets done, which ends the wait at once and leaves the result
                // empty.
                if (failure)
                    *failure = error.message();
                done = true;
            });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return made;
    }
    QString storedDate() { return services.preferences().stringValue(PreferenceKey::LastAutoBackupDate); }
    QString backupsFolder() const { return folder.filePath(QStringLiteral("Documents/Korvel POS Respaldos")); }

    QByteArray previousHome;
};

TEST_F(AutomaticBackupTest, TheFirstStartOfTheDayMakesOneAndStoresTheDate)
{
    EXPECT_FALSE(runOnce()) << "switched off";
    EXPECT_FALSE(QDir(backupsFolder()).exists());

    BackupRepository::setAutoBackupEnabled(services.preferences(), true);
    const std::optional<QString> made = runOnce();
    ASSERT_TRUE(made);
    EXPECT_TRUE(QFile::exists(*made));
    EXPECT_EQ(storedDate(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_FALSE(runOnce()) << "a second start the same day";
}

TEST_F(AutomaticBackupTest, AFailedBackupKeepsTheStoredDate)
{
    BackupRepository::setAutoBackupEnabled(services.preferences(), true);
    // A success would replace this past date with today's, so finding it unchanged shows that the
    // failure stored nothing.
    services.preferences().setString(PreferenceKey::LastAutoBackupDate, QStringLiteral("2025-03-03"));
    // A file where the folder should be: the folder cannot be created.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Documents"))));
    QFile blocker(backupsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString failure;
    EXPECT_FALSE(runOnce(&failure));
    // An empty result alone could also mean that no backup was due; the message shows that one was
    // tried.
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(storedDate(), QStringLiteral("2025-03-03"));
}

} // namespace
