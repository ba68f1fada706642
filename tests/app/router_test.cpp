#include "app/onboarding_redirect.h"
#include "app/router.h"
#include "database/constrained_database.h"
#include "korvel_core_sql/sql_connection.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services_fixture.h"
#include "services/worker_probes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace korvel;

namespace {

struct RedirectCase
{
    const char* name;
    QString location;
    bool completed;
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

    void writeProfile(bool completed)
    {
        runAndWait([completed](Repositories& r) {
            if (completed)
                r.businessProfile().completeOnboarding({}, QStringLiteral("Abarrotes"), BusinessGiro::groceryStore);
            else
                r.businessProfile().setCashCountMode(QStringLiteral("simple")); // a row, not completed
        });
    }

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
    router.start();
    router.go(GetParam().requested);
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

    executeAndWait(QStringLiteral("ALTER TABLE business_profiles RENAME TO business_profiles_hidden"));
    bool moved = false;
    QObject::connect(&router, &Router::locationChanged, &router, [&] { moved = true; });
    router.go(welcome);
    // The worker answers in order: once this call is back, the router has had its failed read.
    runAndWait([](Repositories&) {});
    EXPECT_FALSE(moved);
    EXPECT_EQ(router.location(), home) << "a failed read must not reopen onboarding";
    EXPECT_EQ(qobject_cast<QLabel*>(router.currentPage())->text(), home);
}

TEST_F(RouterTest, WhileTheDataOpensItSaysSoAndOffersNoWayToCloseHalfway)
{
    test::WorkerHold opening(services);
    router.start();
    EXPECT_EQ(router.currentWidget()->objectName(), QStringLiteral("startupLoadingPage"));
    EXPECT_EQ(router.currentWidget()->findChild<QPushButton*>(), nullptr);
    EXPECT_TRUE(router.errorText().isEmpty());

    opening.release();
    EXPECT_TRUE(arrivesAt(welcome));
}

TEST_F(RouterTest, BeforeAnyGoodReadItShowsTheErrorPageAndReadsAgain)
{
    executeAndWait(QStringLiteral("ALTER TABLE business_profiles RENAME TO business_profiles_hidden"));
    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    EXPECT_NE(router.currentWidget()->findChild<QPushButton*>(QStringLiteral("closeApplicationButton")), nullptr);
    EXPECT_TRUE(router.location().isEmpty()) << "not onboarding, which could overwrite the business";

    executeAndWait(QStringLiteral("ALTER TABLE business_profiles_hidden RENAME TO business_profiles"));
    EXPECT_TRUE(test::waitUntil([&] { return router.location() == welcome; }, Router::RetryDelayMs + 3000));
    EXPECT_TRUE(router.errorText().isEmpty());
}

TEST_F(RouterTest, AFileOfANewerVersionSaysWhatToDoWhereTheFileIsAndCloses)
{
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    SqlConnection::open(path)->executeScript(QStringLiteral("PRAGMA user_version = 9999"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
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
    EXPECT_TRUE(test::waitUntil([&] { return close->hasFocus(); }));
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_FALSE(router.isVisible());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the file is kept byte for byte";
}

TEST(RouterStartTest, AFileThatCannotBeWrittenIsNamedOnTheErrorPageAndOpensOnceItCanBe)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("korvel_pos.sqlite"));
    KorvelDatabase([&] { return path; }).connection();
    auto database = std::make_unique<test::ConstrainedDatabase>(path);
    test::ConstrainedDatabase& file = *database;
    file.setWritable(false);
    AppServices services(prepareStartup(folder.filePath(QStringLiteral("preferencias.ini")), std::move(database)));
    Router router(services.db(), labelRoutes(), welcome);

    router.start();
    ASSERT_TRUE(test::waitUntil([&] { return !router.errorText().isEmpty(); }));
    // The start-up work (the local user, the backup, the LAN host) waits for the data to open.
    int startupRuns = 0;
    router.whenDataOpen(&router, [&] { ++startupRuns; });
    EXPECT_EQ(startupRuns, 0);
    EXPECT_EQ(router.errorText(),
              QStringLiteral("Korvel POS no puede escribir en ") + QDir::toNativeSeparators(path)
                  + QStringLiteral(". Revisa que tu usuario tenga permiso de escritura en ese "
                                   "archivo y en su carpeta."));
    EXPECT_EQ(
        router.currentWidget()->findChild<QLabel*>(QStringLiteral("startupFailureAdviceLabel"))->text(),
        QStringLiteral("Tus datos no se modificaron. En cuanto lo resuelvas, Korvel POS los abrirá por sí solo."));

    file.setWritable(true);
    EXPECT_TRUE(test::waitUntil([&] { return router.location() == welcome; }, Router::RetryDelayMs + 3000));
    EXPECT_TRUE(router.errorText().isEmpty());
    EXPECT_EQ(startupRuns, 1) << "once the data opened";

    router.go(QStringLiteral("/onboarding/business-type"));
    ASSERT_TRUE(test::waitUntil([&] { return router.location() != welcome; }));
    router.whenDataOpen(&router, [&] { ++startupRuns; });
    EXPECT_EQ(startupRuns, 2) << "at once when the data is open, and never again for a later page";
}

} // namespace
