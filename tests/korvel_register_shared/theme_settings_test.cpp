/*
 * Checks how the accent and visual mode are read from a preferences file, changed through the
 * controller and saved again. The repository turns stored names into ThemeSettings, with classic
 * or dark in place of a name it doesn't know. The controller keeps the settings it loaded at
 * construction; a change updates them, is announced through the changed signal and is saved to
 * both keys. When saving fails, the choice stays in memory and one debug line says so.
 */
#include "korvel_register_shared/preferences.h"
#include "korvel_register_shared/theme_settings_controller.h"
#include "support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct LoadCase
{
    const char* name;
    const char* accent; ///< nullptr: not stored
    const char* mode;
    ThemeSettings expected;
};

class ThemeSettingsLoadTest : public ::testing::TestWithParam<LoadCase>
{
protected:
    test::TempFolder folder;
};

TEST_P(ThemeSettingsLoadTest, ReadsExactDeclaredNamesAndFallsBackToClassicDark)
{
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    // A null name leaves the key unwritten, which tests a missing key apart from an unknown value.
    if (GetParam().accent != nullptr)
        preferences.setString(PreferenceKey::ThemeAccent, QString::fromUtf8(GetParam().accent));
    if (GetParam().mode != nullptr)
        preferences.setString(PreferenceKey::VisualMode, QString::fromUtf8(GetParam().mode));
    // The two keys fall back separately: an unknown accent still keeps the stored light mode. Case
    // counts, so "Light" is unknown and gives dark.
    EXPECT_EQ(ThemeSettingsRepository(preferences).load(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemeSettingsLoadTest,
    ::testing::Values(
        LoadCase {"nothingStored", nullptr, nullptr, {KorvelThemeAccent::classic, KorvelVisualMode::dark}},
        LoadCase {"both", "orange", "light", {KorvelThemeAccent::orange, KorvelVisualMode::light}},
        LoadCase {"system", "pink", "system", {KorvelThemeAccent::pink, KorvelVisualMode::system}},
        LoadCase {"unknownAccent", "turquoise", "light", {KorvelThemeAccent::classic, KorvelVisualMode::light}},
        LoadCase {"capitalisedMode", "green", "Light", {KorvelThemeAccent::green, KorvelVisualMode::dark}},
        LoadCase {"capitalisedAccent", "Purple", "dark", {KorvelThemeAccent::classic, KorvelVisualMode::dark}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ThemeSettingsControllerTest, AChoiceAppliesAtOnceAndSavesBothKeys)
{
    test::TempFolder folder;
    Preferences preferences(folder.filePath(QStringLiteral("preferencias.ini")));
    preferences.setString(PreferenceKey::VisualMode, QStringLiteral("light"));
    // The braces matter: with parentheses this would parse as the declaration of a function taking
    // a parameter called preferences.
    ThemeSettingsController controller {ThemeSettingsRepository(preferences)};
    EXPECT_EQ(controller.settings(), (ThemeSettings {KorvelThemeAccent::classic, KorvelVisualMode::light}));

    std::vector<ThemeSettings> announced;
    QObject::connect(&controller, &ThemeSettingsController::changed, &controller,
                     [&](const ThemeSettings& settings) { announced.push_back(settings); });
    // Removing the key after loading shows that the save writes the mode from the controller's
    // memory; saving the accent alone would leave it missing below.
    preferences.remove(PreferenceKey::VisualMode);
    controller.setAccent(KorvelThemeAccent::purple);

    const ThemeSettings expected {KorvelThemeAccent::purple, KorvelVisualMode::light};
    EXPECT_EQ(announced, std::vector<ThemeSettings>({expected}));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::ThemeAccent), QStringLiteral("purple"));
    EXPECT_EQ(preferences.stringValue(PreferenceKey::VisualMode), QStringLiteral("light")) << "the unchanged mode too";
}

TEST(ThemeSettingsControllerTest, AFailedSaveKeepsTheChoiceForThisRunAndWritesItsDebugLine)
{
    test::TempFolder folder;
    // An ordinary file stands where the preferences path needs a folder, so the ini file can't be
    // created and the save must fail.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences preferences(blocker.fileName() + QStringLiteral("/preferencias.ini"));
    ThemeSettingsController controller {ThemeSettingsRepository(preferences)};

    // A Qt message handler is a plain function pointer, so the lambda can't capture and the list
    // has to be static. Clearing it keeps out lines from an earlier run in the same process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) { lines.append(line); });
    controller.setVisualMode(KorvelVisualMode::light);
    // Put back before the checks, since a failing ASSERT returns early and would leave the handler
    // installed for later tests.
    qInstallMessageHandler(previous);

    EXPECT_EQ(controller.settings().visualMode, KorvelVisualMode::light);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("No se pudo guardar la apariencia: ")))
        << lines.front().toStdString();
}

} // namespace
