/*
 * Exercises the navigation rules between onboarding and home, first as a plain function and then
 * through a Router that reads the business profile from a database. The router tests share a
 * pattern: prepare the profile row or the file, call start(), perhaps go(), and poll until the
 * location or the error text settles, because a worker answers the reads. Failures are produced
 * for real, by renaming the table, overwriting the file, raising its version or taking away write
 * access. The parameterized start tests then remove the obstacle and expect the router to recover
 * without another call.
 */
#include "app/onboarding_redirect.h"
#include "app/router.h"
#include "app/startup_loading_page.h"
#include "database/constrained_database.h"
#include "database/korvel_database.h"
#include "korvel_core_sql/database_file_error.h"
#include "korvel_core_sql/sql_connection.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services_fixture.h"
#include "services/running_copy_lock.h"
#include "services/startup.h"
#include "services/worker_probes.h"
#include "support/read_only_files_vfs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>
#include <unistd.h>

using namespace korvel;

namespace {

struct RedirectCase
{
    // GoogleTest uses it as the suffix of the test's name, so it must be unique in its table and
    // hold only ASCII letters, digits and underscores.
    const char* name;
    QString location;
    bool completed;
    // Empty when the location may stay as it is; otherwise the path to go to instead.
    std::optional<QString> expected;
};

class OnboardingRedirectTest : public ::testing::TestWithParam<RedirectCase>
{
};

TEST_P(OnboardingRedirectTest, SendsEachLocationWhereTheProfileAllows)
{
    EXPECT_EQ(onboardingRedirect(GetParam().location, GetParam().completed), GetParam().expected);
}

const QString welcome = QStringLiteral("/onboarding/welcome");
const QString summary = QStringLiteral("/onboarding/summary");
const QString home = QStringLiteral("/home");

// Only the path decides, not the query. On a pending profile "/home?x=/onboarding" still goes to
// welcome although its query holds the onboarding prefix, and on a completed one welcome with
// "?a=1" still counts as onboarding and goes home.
INSTANTIATE_TEST_SUITE_P(
    Table, OnboardingRedirectTest,
    ::testing::Values(RedirectCase {"pendingStaysInOnboarding", summary, false, std::nullopt},
                      RedirectCase {"pendingHomeGoesToWelcome", home, false, welcome},
                      RedirectCase {"pendingUnknownGoesToWelcome", QStringLiteral("/ventas"), false, welcome},
                      RedirectCase {"pendingQueryIsNotPartOfThePath", QStringLiteral("/home?x=/onboarding"), false,
                                    welcome},
                      RedirectCase {"completedOnboardingGoesHome", summary, true, home},
                      RedirectCase {"completedWelcomeWithQueryGoesHome", welcome + QStringLiteral("?a=1"), true, home},
                      RedirectCase {"completedHomeStays", home, true, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

/** The four paths, each page a label naming its path. */
QList<Route> labelRoutes()
{
    QList<Route> table;
    // The factory keeps its own copy of the path, because it is called after this loop and its
    // list are gone.
    for (const QString& path : {welcome, QStringLiteral("/onboarding/business-type"), summary, home})
        table.append({path, [path] { return new QLabel(path); }});
    return table;
}

/** A router over the four paths. */
class RouterTest : public test::AppServicesFixture
{
protected:
    RouterTest()
        : router(services.db(), labelRoutes(), welcome)
    { }

    // Blocks until the write has run, so a router started afterwards reads the row it left.
    // Passing false is not the same as skipping the call: it leaves a row with onboarding still
    // open, which the navigation table tells apart from having no row.
    void writeProfile(bool completed)
    {
        runAndWait([completed](Repositories& r) {
            if (completed)
                r.businessProfile().completeOnboarding({}, QStringLiteral("Abarrotes"), BusinessGiro::groceryStore);
            else
                r.businessProfile().setCashCountMode(QStringLiteral("simple")); // a row, not completed
        });
    }

    // Polls, since the location changes only after the worker has answered the profile read. False
    // means it did not get there within the default wait.
    bool arrivesAt(const QString& location)
    {
        return test::waitUntil([&] { return router.location() == location; });
    }

    Router router;
};

struct NavigationCase
{
    const char* name;
    /** No row, a row not completed, a completed row. */
    std::optional<bool> completed;
    QString requested;
    QString expected;
};

class RouterNavigationTest : public RouterTest, public ::testing::WithParamInterface<NavigationCase>
{
};

TEST_P(RouterNavigationTest, ReadsTheProfileBeforeShowingAPage)
{
    if (GetParam().completed.has_value())
        writeProfile(*GetParam().completed);
    // go() follows start() without a wait, so the request may come while the first read is still
    // out. The final location must come from the request and not from the welcome path given to
    // the constructor: with no row, asking for the summary ends at the summary.
    router.start();
    router.go(GetParam().requested);
    // Must be fatal: the next line dereferences the current page, which may not be there if no
    // location was reached.
    ASSERT_TRUE(arrivesAt(GetParam().expected)) << router.location().toStdString();
    EXPECT_EQ(qobject_cast<QLabel*>(router.currentPage())->text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RouterNavigationTest,
                         ::testing::Values(NavigationCase {"noRowSummary", std::nullopt, summary, summary},
                                           NavigationCase {"noRowHome", std::nullopt, home, welcome},
                                           NavigationCase {"notCompletedSummary", false, summary, summary},
                                           NavigationCase {"notCompletedHome", false, home, welcome},
                                           NavigationCase {"completedSummary", true, summary, home},
                                           NavigationCase {"completedHome", true, home, home}),
                         [](const auto& row) { return std::string(row.param.name); });

// Covers both ways a profile change reaches the router: through the watched row, which moves it
// with no go(), and through the read made for a navigation. The second write reopens onboarding,
// so the summary can be reached again only if the router no longer holds to the completed state it
// saw before.
TEST_F(RouterTest, FollowsTheProfileRowAndSeesAWriteBetweenTwoNavigations)
{
    router.start();
    ASSERT_TRUE(arrivesAt(welcome));
    router.go(summary);
    ASSERT_TRUE(arrivesAt(summary));

    // Completing onboarding moves the window by itself, through the watched row.
    writeProfile(true);
    ASSERT_TRUE(arrivesAt(home));

    // Written between two navigations: the next one reads it afresh.
    executeAndWait(QStringLiteral("UPDATE business_profiles SET onboarding_completed = 0"));
    router.go(summary);
    EXPECT_TRUE(arrivesAt(summary));
}

TEST_F(RouterTest, AFailedReadKeepsTheLocationOfAnOnboardedInstallation)
{
    writeProfile(true);
    router.start();
    ASSERT_TRUE(arrivesAt(home));

    // Makes later profile reads fail while the rows stay intact. The router already has a good
    // read behind it, since it arrived at home above.
    executeAndWait(QStringLiteral("ALTER TABLE business_profiles RENAME TO business_profiles_hidden"));
    // Catches a move away and back, which comparing the final location alone would miss.
    bool moved = false;
    QObject::connect(&router, &Router::locationChanged, &router, [&] { moved = true; });
    // With no row the onboarding pages are allowed, so a failed read mistaken for a missing row
    // would move the window here.
    router.go(welcome);
    // The worker answers in order: once this call is back, the router has had its failed read.
    runAndWait([](Repositories&) {});
    EXPECT_FALSE(moved);
    EXPECT_EQ(router.location(), home) << "a failed read must not reopen onboarding";
    EXPECT_EQ(qobject_cast<QLabel*>(router.currentPage())->text(), home);
}

TEST_F(RouterTest, WhileTheDataOpensItSaysSoAndOffersNoWayToCloseHalfway)
{
    // Keeps the worker busy, so the opening read cannot be answered and the loading page stays up
    // for as long as the checks need it.
    test::WorkerHold opening(services);
    router.start();
    EXPECT_EQ(router.currentWidget()->objectName(), QStringLiteral("startupLoadingPage"));
    // Searches by type alone, so a button of whatever name would make this fail.
    EXPECT_EQ(router.currentWidget()->findChild<QPushButton*>(), nullptr);
    EXPECT_TRUE(router.errorText().isEmpty());

    opening.release();
    EXPECT_TRUE(arrivesAt(welcome));
}

// After a crash the page said "Si Korvel POS se actualizó, preparar tus datos puede tardar unos minutos",
// which is not what was happening.
TEST_F(RouterTest, AfterAnUnexpectedEndTheLoadingPageSaysTheDataIsBeingChecked)
{
    test::WorkerHold opening(services);
    // Has to come before start(), because the texts are collected right after it with no wait in
    // between.
    router.loadingPage()->sayCheckingAfterUnexpectedEnd();
    router.start();
    QStringList shown;
    for (const QLabel* label : router.currentWidget()->findChildren<QLabel*>()) {
        if (!label->isHidden()) // the router is not on screen: hidden only when hidden on purpose
            shown << label->text();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Revisando tus datos…"))) << qPrintable(shown.join(u'|'));
    // filter() keeps the texts that contain the phrase, so a size of 1 means exactly one visible
    // label says it: 0 would be silence and 2 a repetition.
    EXPECT_TRUE(shown.filter(QStringLiteral("se cerró de forma inesperada")).size() == 1)
        << "said from the start, not after a delay";
    EXPECT_TRUE(shown.filter(QStringLiteral("se actualizó")).isEmpty());
    opening.release();
    EXPECT_TRUE(arrivesAt(welcome));
}

TEST_F(RouterTest, BeforeAnyGoodReadItShowsTheErrorPageAndReadsAgain)
{
    // Renamed before start(), so the router has no earlier good read and no location to stay on,
    // and the error page is all it can show.
    executeAndWait(QStringLiteral("ALTER TABLE business_profiles RENAME TO business_profiles_hidden"));
    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    EXPECT_NE(router.currentWidget()->findChild<QPushButton*>(QStringLiteral("closeApplicationButton")), nullptr);
    EXPECT_TRUE(router.location().isEmpty()) << "not onboarding, which could overwrite the business";

    executeAndWait(QStringLiteral("ALTER TABLE business_profiles_hidden RENAME TO business_profiles"));
    // The router reads again by its own timer, with no further start() or go() from here, so the
    // limit is one full retry delay plus 3000 ms for the read itself.
    EXPECT_TRUE(test::waitUntil([&] { return router.location() == welcome; }, Router::RetryDelayMs + 3000));
    EXPECT_TRUE(router.errorText().isEmpty());
}

// A damaged file was shown as "Error de base de datos: database disk image is malformed", in English, read
// again and again.
TEST_F(RouterTest, ADamagedFileIsSaidDamagedNamingItAndWhatToDo)
{
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    {
        // Built and closed in its own scope, so the file is complete on disk and this connection
        // no longer holds it when its bytes are overwritten below.
        KorvelDatabase shop([path] { return path; });
        shop.connection();
        shop.close();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The first 4096 bytes, which include SQLite's 100-byte header, stay as they are, so the file
    // still looks like a database; the rest becomes 0xFF. That makes it a damaged database and not
    // a file of some other format.
    ASSERT_TRUE(file.seek(4096));
    file.write(QByteArray(file.size() - 4096, '\xff'));
    file.close();

    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    const auto text = [&](const char* name) {
        return router.currentWidget()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text("startupFailureTitleLabel"), QStringLiteral("El archivo de datos de Korvel POS está dañado"));
    EXPECT_EQ(text("startupFailureMessageLabel"), DatabaseFileError::corrupt(path, 11).message());
}

TEST_F(RouterTest, AFileOfANewerVersionSaysWhatToDoWhereTheFileIsAndCloses)
{
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    // user_version is an integer that SQLite keeps in the file header for the application's own
    // use. 9999 is above the version this program expects, so the opening is refused.
    SqlConnection::open(path)->executeScript(QStringLiteral("PRAGMA user_version = 9999"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read before the router starts, so the comparison at the end covers whatever the refused
    // opening might have written.
    const QByteArray before = file.readAll();
    file.close();

    router.setVisible(true); // the router is the window here
    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    EXPECT_TRUE(router.location().isEmpty());
    const auto text = [&](const char* name) {
        return router.currentWidget()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(
        text("startupFailureMessageLabel"),
        QStringLiteral("No se pudo abrir la base de datos: fue creada por una versión más reciente de Korvel POS."));
    const QString advice = text("startupFailureAdviceLabel");
    EXPECT_TRUE(advice.contains(QStringLiteral("Instala la versión más reciente de Korvel POS"))) << qPrintable(advice);
    EXPECT_TRUE(advice.contains(QDir::toNativeSeparators(path))) << qPrintable(advice);
    EXPECT_TRUE(advice.contains(QStringLiteral("Configuración → Respaldo"))) << qPrintable(advice);

    // The keyboard is on the one way out, and it closes the window.
    auto* close = router.currentWidget()->findChild<QPushButton*>(QStringLiteral("closeApplicationButton"));
    ASSERT_NE(close, nullptr);
    // A widget has focus only inside a shown, active window, so this depends on the setVisible()
    // above.
    EXPECT_TRUE(test::waitUntil([&] { return close->hasFocus(); }));
    // Space clicks a focused QPushButton when the key is released; keyClick() sends both the press
    // and the release.
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_FALSE(router.isVisible());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the file is kept byte for byte";
}

/** A start whose data cannot be written yet, and how the person puts it right. */
struct UnwritableStart
{
    // The test moves it into prepareStartup() and it is null from then on, so putRight must keep
    // its own way to whatever it changes.
    std::unique_ptr<KorvelDatabase> database;
    /** What the failed-start page says. */
    QString message;
    // Removes the obstacle without telling the router, whose own retry has to find out.
    std::function<void()> putRight;
    /** What the road needs alive while the test runs. */
    std::shared_ptr<void> keep;
};

struct UnwritableCase
{
    const char* name;
    // Called inside the test with that test's folder, not while the table is built, because it
    // creates files there.
    std::function<UnwritableStart(const test::TempFolder&)> make;
};

class RouterStartTest : public ::testing::TestWithParam<UnwritableCase>
{
};

// The sentence is spelled out here and not asked of the program, so a change in its wording fails
// the test. It takes the path of what cannot be written, which may be the log and not the
// database.
QString cannotWrite(const QString& file)
{
    return QStringLiteral("Korvel POS no puede escribir en ") + QDir::toNativeSeparators(file)
        + QStringLiteral(". Revisa que tu usuario tenga permiso de escritura en ese archivo y en su carpeta.");
}

TEST_P(RouterStartTest, TheUnwritablePartIsNamedOnTheErrorPageAndTheDataOpensOnceItCanBeWritten)
{
    // The order of these locals matters, because they are destroyed in reverse: the router goes
    // before the services whose database it uses, the services before what start.keep holds, and
    // the folder with the files last.
    test::TempFolder folder;
    UnwritableStart start = GetParam().make(folder);
    AppServices services(
        prepareStartup(folder.filePath(QStringLiteral("preferencias.ini")), std::move(start.database)));
    Router router(services.db(), labelRoutes(), welcome);

    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    // The start-up work (the local user, the backup, the LAN host) waits for the data to open.
    int startupRuns = 0;
    // Registered while the data is still closed, so the callback is held back: the count is 0 here
    // and becomes 1 only after putRight() and the retry that opens the data.
    router.whenDataOpen(&router, [&] { ++startupRuns; });
    EXPECT_EQ(startupRuns, 0);
    EXPECT_EQ(router.errorText(), start.message);
    EXPECT_EQ(
        router.currentWidget()->findChild<QLabel*>(QStringLiteral("startupFailureAdviceLabel"))->text(),
        QStringLiteral("Tus datos no se modificaron. En cuanto lo resuelvas, Korvel POS los abrirá por sí solo."));

    start.putRight();
    EXPECT_TRUE(test::waitUntil([&] { return router.location() == welcome; }, Router::RetryDelayMs + 3000));
    EXPECT_TRUE(router.errorText().isEmpty());
    EXPECT_EQ(startupRuns, 1) << "once the data opened";

    router.go(QStringLiteral("/onboarding/business-type"));
    ASSERT_TRUE(test::waitUntil([&] { return router.location() != welcome; }));
    // With the data already open the callback runs within this call, so the count goes from 1 to 2
    // with no wait. Had the first callback run again for the page just reached, it would be 3.
    router.whenDataOpen(&router, [&] { ++startupRuns; });
    EXPECT_EQ(startupRuns, 2) << "at once when the data is open, and never again for a later page";
}

UnwritableStart unwritableFile(const test::TempFolder& folder)
{
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    // This temporary database is destroyed at the end of the statement and leaves a ready file
    // behind, so what fails later is writing to it and not finding it.
    KorvelDatabase([&] { return path; }).connection();
    auto database = std::make_unique<test::ConstrainedDatabase>(path);
    // Moving the unique_ptr changes the owner and not the object, so this pointer still reaches
    // the database after it is handed over, for as long as the services live.
    test::ConstrainedDatabase* file = database.get();
    file->setWritable(false);
    return {std::move(database), cannotWrite(path), [file] { file->setWritable(true); }, nullptr};
}

/** An up-to-date file whose log a run as another user left behind, and that this user may not write. */
UnwritableStart unwritableLog(const test::TempFolder& folder)
{
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    {
        KorvelDatabase killed([&] { return path; });
        int keepLog = 1;
        // SQLite normally deletes the log when the last connection closes. Setting this to 1 makes
        // it stay, so leaving the scope gives a database with its -wal file beside it.
        sqlite3_file_control(killed.connection().handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
    }
    const QString log = path + QStringLiteral("-wal");
    // Only the log is made read-only, so the message has to name the -wal file and not the
    // database. The lambda and keep share ownership, which keeps this object alive until after the
    // services and their database are gone.
    auto files = std::make_shared<test::ReadOnlyFilesVfs>();
    files->setReadOnly(log, true);
    return {std::make_unique<KorvelDatabase>([path] { return path; }), cannotWrite(log),
            [files, log] { files->setReadOnly(log, false); }, files};
}

/**
 * A data folder where the running copy's lock cannot be made, with no lock file in it: a folder this user
 * may not write, or for the administrator (who writes in any folder) one that cannot be made because a
 * file has its name.
 */
UnwritableStart dataFolderWithoutItsLock(const test::TempFolder& folder)
{
    const QString documents = folder.filePath(QStringLiteral("Documentos"));
    const QString path = QDir(documents).filePath(QStringLiteral("korvel_pos.sqlite"));
    UnwritableStart start;
    if (::geteuid() == 0) {
        QFile(documents).open(QIODevice::WriteOnly);
        // The two branches expect different sentences: with a file in the folder's place the page
        // names the database file, while with a closed folder it names the folder.
        start.message = cannotWrite(path);
        start.putRight = [documents] { QFile::remove(documents); };
    } else {
        QDir().mkpath(documents);
        // Reading and entering the folder stay allowed, so only creating something in it fails.
        QFile::setPermissions(documents, QFile::ReadOwner | QFile::ExeOwner);
        start.message = QStringLiteral("Korvel POS no puede escribir en la carpeta %1. Revisa que tu usuario tenga "
                                       "permiso de escritura en ella.")
                            .arg(QDir::toNativeSeparators(documents));
        start.putRight
            = [documents] { QFile::setPermissions(documents, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
    }
    auto lock = std::make_shared<RunningCopyLock>(documents);
    const QString backups = folder.filePath(QStringLiteral("Respaldos"));
    EXPECT_EQ(claimDatabaseFolders(*lock, path, backups), StartupClaim::DataFolderUnavailable);
    start.database = std::make_unique<KorvelDatabase>([path] { return path; });
    // Ties the opening to the claim: while the lock cannot be made the opening fails, and after
    // putRight() a retry can get through. The lambda holds a bare pointer, so the lock must
    // outlive the database, which start.keep ensures.
    start.database->setOpeningCondition(
        [lock = lock.get(), path, backups] { requireClaimedDatabaseFolders(*lock, path, backups); });
    start.keep = lock;
    return start;
}

INSTANTIATE_TEST_SUITE_P(Roads, RouterStartTest,
                         ::testing::Values(UnwritableCase {"DatabaseFile", &unwritableFile},
                                           UnwritableCase {"WriteAheadLog", &unwritableLog},
                                           UnwritableCase {"DataFolderWithoutItsLock", &dataFolderWithoutItsLock}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
