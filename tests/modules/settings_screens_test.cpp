/*
 * Checks the settings hub, the pages opened from it and the appearance screen inside the shell
 * window. The hub tests sign a user in before they build the hub, because its entries depend on
 * that user. Entries open as pages on the navigator, and the tests look at its top page to see
 * what was opened. Stored values are read back from the database or the preferences, which shows
 * that a click reached further than the widgets.
 */
#include "korvel_register_shared/theme_settings_controller.h"
#include "modules/printer/presentation/pos_printer_settings_screen.h"
#include "modules/settings/presentation/appearance_settings_screen.h"
#include "modules/settings/presentation/settings_hub_screen.h"
#include "modules/settings/presentation/settings_page.h"
#include "shell_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

class SettingsScreensTest : public ShellFixture
{
protected:
    // Finds an entry by its tooltip, which holds the title. Hidden buttons are skipped, so null
    // also means that the user cannot see the entry.
    QPushButton* entry(const QString& title)
    {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->toolTip() == title && button->isVisible())
                return button;
        }
        return nullptr;
    }

    // Reads the mode from the stored profile and not from the checked button. The profile must
    // exist, as the result is dereferenced.
    QString storedCashCountMode()
    {
        return runAndWait([](Repositories& r) { return r.businessProfile().getProfile()->cashCountMode; });
    }
};

TEST_F(SettingsScreensTest, AUserWithoutAnAdministrativeRoleSeesOnlyTheCardAndTheTour)
{
    // The cashier does hold the settings permission, which shows that it is not enough for entries
    // such as "Usuarios": those need an administrative role.
    setPermissions(u"cashier-1"_s, uR"(["settings"])"_s);
    signIn(u"cashier-1"_s);
    show(new SettingsHubScreen(services));
    EXPECT_EQ(window.findChild<QLabel*>(u"userNameLabel"_s)->text(), u"Nombre cashier-1"_s);
    EXPECT_EQ(window.findChild<QLabel*>(u"userRoleLabel"_s)->text(), u"Cajero"_s);
    EXPECT_TRUE(window.findChild<QLabel*>(u"notAdminLabel"_s)->isVisible());
    EXPECT_NE(entry(u"Recorrido de bienvenida"_s), nullptr);
    EXPECT_EQ(entry(u"Usuarios"_s), nullptr);
    EXPECT_FALSE(window.findChild<QWidget*>(u"cashCountCard"_s)->isVisible());
}

TEST_F(SettingsScreensTest, TheCashCountSegmentsStoreTheModeAndAdvancedOffersDenominations)
{
    signIn(u"local-admin"_s);
    show(new SettingsHubScreen(services));
    auto* simple = window.findChild<QPushButton*>(u"simpleModeButton"_s);
    auto* advanced = window.findChild<QPushButton*>(u"advancedModeButton"_s);
    auto* denominations = window.findChild<QPushButton*>(u"denominationsButton"_s);
    EXPECT_TRUE(simple->isChecked());
    EXPECT_FALSE(denominations->isVisible());

    advanced->click();
    // The appearance of the button is the signal that the change went through; the stored mode is
    // read right after it.
    ASSERT_TRUE(waitUntil([&] { return denominations->isVisible(); }));
    EXPECT_EQ(storedCashCountMode(), u"advanced"_s);
    EXPECT_TRUE(advanced->isChecked());
    simple->click();
    ASSERT_TRUE(waitUntil([&] { return !denominations->isVisible(); }));
    EXPECT_EQ(storedCashCountMode(), u"simple"_s);
}

TEST_F(SettingsScreensTest, EntriesOpenAsPagesThatEscapeCloses)
{
    signIn(u"local-admin"_s);
    show(new SettingsHubScreen(services));
    ASSERT_NE(entry(u"Apariencia"_s), nullptr);
    entry(u"Apariencia"_s)->click();
    // The cast gives null when the top of the navigator is something other than a settings page.
    // The screen itself is a child of that page.
    auto* page = qobject_cast<SettingsPage*>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<AppearanceSettingsScreen*>(), nullptr);

    // Sent to the widget with the focus, as a real key press would be, or to the window when
    // nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    EXPECT_FALSE(navigator->canPop());
}

TEST_F(SettingsScreensTest, ThePrinterEntryOpensThePrinterSettings)
{
    signIn(u"local-admin"_s);
    show(new SettingsHubScreen(services));
    QPushButton* printer = entry(u"Impresora"_s);
    ASSERT_NE(printer, nullptr);
    // The description is a child label and not the button's own text, so all labels of the entry
    // are searched.
    const QList<QLabel*> texts = printer->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(
        texts, [](const QLabel* text) { return text->text() == u"Impresora térmica instalada en el sistema"_s; }));
    printer->click();
    auto* page = qobject_cast<SettingsPage*>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<PosPrinterSettingsScreen*>(), nullptr);
}

TEST_F(SettingsScreensTest, AppearanceChoicesApplyAtOnceAndAreStored)
{
    show(new AppearanceSettingsScreen(services));
    window.findChild<QPushButton*>(u"lightModeSegment"_s)->click();
    EXPECT_EQ(services.themeSettings().settings().visualMode, KorvelVisualMode::light);

    QWidget* purple = window.findChild<QWidget*>(u"purpleAccentCard"_s);
    QTest::mouseClick(purple, Qt::LeftButton);
    EXPECT_EQ(services.themeSettings().settings().accent, KorvelThemeAccent::purple);
    // Choosing an accent must leave the visual mode chosen before it as it was.
    EXPECT_TRUE(window.findChild<QPushButton*>(u"lightModeSegment"_s)->isChecked());
    EXPECT_TRUE(purple->findChild<QLabel*>(u"checkLabel"_s)->isVisible());

    // The theme had to change at once, but storing may take longer, so only this part is awaited.
    EXPECT_TRUE(waitUntil([&] {
        return services.preferences().stringValue(PreferenceKey::ThemeAccent) == u"purple"_s
            && services.preferences().stringValue(PreferenceKey::VisualMode) == u"light"_s;
    }));
}

} // namespace
} // namespace korvel::test
