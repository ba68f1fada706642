/*
 * Checks how the register's deployment mode is stored, read back and published to the interface.
 * Each test builds its own preferences file in a temporary folder, so no mode carries over between
 * tests. The repository turns the stored text into an optional mode, and the controller wraps a
 * repository and reports its progress through a status and a change signal.
 */
#include "korvel_register_shared/preferences.h"
#include "lan/deployment_mode_controller.h"
#include "repositories/deployment_mode_repository.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct StoredModeCase
{
    // The case name becomes part of the test's name, and an empty stored value means the key is
    // not written at all.
    const char* name;
    std::optional<QString> stored;
    std::optional<PosDeploymentMode> mode;
};

class DeploymentModeLoad : public ::testing::TestWithParam<StoredModeCase>
{
};

TEST_P(DeploymentModeLoad, ReadsOnlyTheExactNames)
{
    test::TempFolder folder;
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    if (GetParam().stored)
        preferences.setString(PreferenceKey::DeploymentMode, *GetParam().stored);
    EXPECT_EQ(DeploymentModeRepository(preferences).load(), GetParam().mode);
}

// Matching is exact: "host" gives a mode, while "Host" and a foreign word give none, just like an
// absent key.
INSTANTIATE_TEST_SUITE_P(Stored, DeploymentModeLoad,
                         ::testing::Values(StoredModeCase {"absent", std::nullopt, std::nullopt},
                                           StoredModeCase {"host", QStringLiteral("host"), PosDeploymentMode::host},
                                           StoredModeCase {"standalone", QStringLiteral("standalone"),
                                                           PosDeploymentMode::standalone},
                                           StoredModeCase {"otherCase", QStringLiteral("Host"), std::nullopt},
                                           StoredModeCase {"other", QStringLiteral("cerebro"), std::nullopt}),
                         test::CaseName());

TEST(DeploymentModeSave, StoresTheNameUnderItsKey)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("preferencias.ini"));
    Preferences preferences(path);
    DeploymentModeRepository modes(preferences);
    modes.save(PosDeploymentMode::host);
    EXPECT_EQ(modes.load(), PosDeploymentMode::host);
    // Reading the raw key through QSettings pins both the key and the spelling; a renamed key
    // would still pass load after save.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("korvel_pos_deployment_mode_v1")).toString(),
              QStringLiteral("host"));
    modes.save(PosDeploymentMode::standalone);
    EXPECT_EQ(modes.load(), PosDeploymentMode::standalone);
}

TEST(DeploymentModeController, LoadsThenDataAndSelectsThroughLoading)
{
    test::TempFolder folder;
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    DeploymentModeController controller {DeploymentModeRepository(preferences)};
    EXPECT_EQ(controller.status(), DeploymentModeController::Status::Loading);
    // The first load finishes later, so the event loop has to run before the status becomes Data.
    ASSERT_TRUE(test::waitUntil([&] { return controller.status() == DeploymentModeController::Status::Data; }));
    EXPECT_EQ(controller.mode(), std::nullopt);

    QList<DeploymentModeController::Status> seen;
    // Connected after the first load, so the list holds only what the selections cause.
    QObject::connect(&controller, &DeploymentModeController::changed, &controller,
                     [&] { seen.append(controller.status()); });
    controller.select(PosDeploymentMode::host);
    controller.select(PosDeploymentMode::host);
    // Selecting the same mode twice still goes through Loading and Data each time, and all four
    // steps are seen without running the event loop.
    EXPECT_EQ(seen,
              (QList {DeploymentModeController::Status::Loading, DeploymentModeController::Status::Data,
                      DeploymentModeController::Status::Loading, DeploymentModeController::Status::Data}));
    EXPECT_EQ(controller.mode(), PosDeploymentMode::host);
    EXPECT_EQ(DeploymentModeRepository(preferences).load(), PosDeploymentMode::host);
}

} // namespace
