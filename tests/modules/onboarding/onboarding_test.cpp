/*
 * Checks first-run onboarding on two levels: the controller's rules through direct calls, and the
 * real screens through simulated keystrokes. The screen fixture adds a window over the shared
 * services, so a test can press keys and then read the controller state, the stored profile or the
 * LAN host. The walk has a fixed order, from welcome through business type and summary to home,
 * and each arrival is awaited before the next key because input goes to whatever holds the focus.
 * Two further tests need no services: one builds a welcome screen alone, the other checks badge
 * letters.
 */
#include "app/app_routes.h"
#include "app/korvel_pos_app.h"
#include "core/constants/app_modules.h"
#include "core/constants/business_types.h"
#include "lan/inventory_lan_service.h"
#include "modules/onboarding/presentation/welcome_screen.h"
#include "repositories/business_profile_repository.h"
#include "services/app_services_fixture.h"
#include "services/onboarding_controller.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace korvel;

namespace {

class OnboardingControllerTest : public test::AppServicesFixture
{
protected:
    // The base fixture is constructed before this member, so services already exists when the
    // reference is bound.
    OnboardingController& controller = services.onboarding();
};

TEST_F(OnboardingControllerTest, AProfileDropsTheKindAndModulesAndAKindResetsItsRecommendedSet)
{
    controller.selectProfile(BusinessProfileMode::comercio);
    controller.selectGiro(BusinessGiro::pharmacy);
    controller.toggleModule(ModuleKey::clients);
    // A toggled-on module goes to the end of the set. This relies on clients not being among the
    // pharmacy's recommended modules, otherwise the toggle would have removed it.
    EXPECT_EQ(controller.state().activeModules.keys().last(), ModuleKey::clients);

    controller.selectGiro(BusinessGiro::pharmacy);
    EXPECT_EQ(controller.state().activeModules, recommendedModules(BusinessGiro::pharmacy)) << "manual changes dropped";

    controller.selectProfile(BusinessProfileMode::comercio); // even the same profile
    EXPECT_FALSE(controller.state().giro.has_value());
    EXPECT_TRUE(controller.state().activeModules.isEmpty());
    EXPECT_EQ(controller.state().profile, BusinessProfileMode::comercio);
}

TEST_F(OnboardingControllerTest, FinishingNeedsAKindAndANameThatIsNotBlank)
{
    // The flag tells whether the name is enough once a kind is chosen. Only " x " has a character
    // that is not whitespace, so it alone is true.
    const std::vector<std::pair<QString, bool>> names {{QString(), false},
                                                       {QStringLiteral("   "), false},
                                                       {QStringLiteral("\t\n"), false},
                                                       {QStringLiteral(" x "), true}};
    EXPECT_FALSE(controller.finish().has_value()) << "no kind: nothing is written";
    for (const auto& [name, canFinish] : names) {
        controller.setBusinessName(name);
        // The flag is ignored here on purpose: without a kind even " x " must not be enough.
        EXPECT_FALSE(controller.state().canFinish()) << "no kind yet";
    }
    controller.selectGiro(BusinessGiro::butcherShop);
    // An empty module set must not block finishing, which the loop below proves by accepting " x "
    // for this kind.
    EXPECT_TRUE(controller.state().activeModules.isEmpty()) << "a butcher's shop recommends no module";
    for (const auto& [name, canFinish] : names) {
        controller.setBusinessName(name);
        EXPECT_EQ(controller.state().canFinish(), canFinish) << name.toStdString();
        // The state keeps the surrounding spaces, so the text field is not rewritten while the
        // owner types. The stored profile has them trimmed, as the keyboard test below shows.
        EXPECT_EQ(controller.state().businessName, name) << "kept as typed";
    }
}

/** The whole window on a fresh database, driven by the keyboard. */
class OnboardingScreensTest : public test::AppServicesFixture
{
protected:
    // The checks here use EXPECT because the ASSERT macros return from the enclosing function,
    // which a constructor does not allow.
    OnboardingScreensTest()
        : window(services, [this](Router& router) { return appRoutes(services, router); })
    {
        window.show();
        // Qt reports a focus widget only while one of its windows is active, and every key press
        // below is sent to that widget.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(arrivesAt(QStringLiteral("/onboarding/welcome")));
    }

    // Waits for the location and for a focused control together. The location alone would not do,
    // since the next press needs a widget to receive it.
    bool arrivesAt(const QString& location)
    {
        return test::waitUntil([&] { return window.router().location() == location && QApplication::focusWidget(); });
    }

    /** Presses @p key on the focused control and lets the next frame pass, as between two keystrokes. */
    void press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        // The condition never holds, so the wait lasts its full limit while events are handled;
        // its result means nothing here.
        test::waitUntil([] { return false; }, 20);
    }

    /** Presses Tab until the control named @p name has the focus; false when Tab never reaches it. */
    bool tabTo(const QString& name)
    {
        // The name is checked before each Tab, so a control that already has the focus counts as
        // reached. Tab order is a ring, and the limit is what ends the search for a missing or
        // disabled control.
        for (int presses = 0; presses < 40; ++presses) {
            if (QApplication::focusWidget()->objectName() == name)
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }

    /** From the welcome screen to the summary, choosing a pharmacy. */
    void walkToTheSummary()
    {
        // Return acts on the focused control, so the walk works only if the welcome screen opens
        // with its start button focused.
        ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("startButton"));
        press(Qt::Key_Return);
        ASSERT_TRUE(arrivesAt(QStringLiteral("/onboarding/business-type")));
        // The profile comes first because choosing one drops the kind. The profile card is chosen
        // with Space and the pharmacy card with Return, so both keys are exercised.
        ASSERT_TRUE(tabTo(QStringLiteral("profileCard_ComercioconInventario")));
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo(QStringLiteral("giroCard_pharmacy")));
        press(Qt::Key_Return);
        ASSERT_EQ(services.onboarding().state().giro, BusinessGiro::pharmacy);
        ASSERT_TRUE(tabTo(QStringLiteral("primaryButton")));
        press(Qt::Key_Return);
        ASSERT_TRUE(arrivesAt(QStringLiteral("/onboarding/summary")));
    }

    // Looks the button up on the current page at each call, because the business type page has a
    // primaryButton of its own. Gives null when the page has none.
    BusyButton* continueButton()
    {
        return window.router().currentPage()->findChild<BusyButton*>(QStringLiteral("primaryButton"));
    }

    // As a member of the derived class the window is destroyed before the base fixture's services,
    // which its pages use.
    KorvelPosApp window;
};

TEST_F(OnboardingScreensTest, AnOwnerFinishesOnboardingWithTheKeyboardAlone)
{
    walkToTheSummary();
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("businessNameLineEdit"));
    EXPECT_FALSE(continueButton()->isEnabled()) << "no name yet";
    // The typed spaces are there to show trimming: the profile read back below holds the name
    // without them.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  Farmacia San Juan  "));
    EXPECT_TRUE(continueButton()->isEnabled());

    ASSERT_TRUE(tabTo(QStringLiteral("moduleCheckBox_batchesAndExpirations")));
    // The first Space unticks a recommended module and the second ticks it again, which moves it
    // to the end of the set.
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(QStringLiteral("primaryButton")));
    press(Qt::Key_Return);
    ASSERT_TRUE(arrivesAt(QStringLiteral("/home")));

    // Reads through the repository rather than the controller, so the checks cover what was really
    // stored.
    const auto profile = runAndWait([](Repositories& r) { return r.businessProfile().getProfile(); });
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->businessName, QStringLiteral("Farmacia San Juan"));
    EXPECT_EQ(profile->businessType, QStringLiteral("pharmacy"));
    EXPECT_TRUE(profile->onboardingCompleted);
    // Repeats the two key presses on the recommended set. Removing and inserting again matters
    // because the comparison is on the JSON, where order counts.
    ModuleSet expected = recommendedModules(BusinessGiro::pharmacy);
    expected.remove(ModuleKey::batchesAndExpirations);
    expected.insert(ModuleKey::batchesAndExpirations);
    EXPECT_EQ(profile->activeModules, expected.toJson()) << "the reticked module last";
}

// Without a finished onboarding the start-up found no module to serve: finishing is when the host
// must try. The preferences here hold no LAN keys, so the try ends at the keys and opens no port.
TEST_F(OnboardingScreensTest, FinishingWithALanModuleStartsTheHostAtOnce)
{
    walkToTheSummary();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Farmacia San Juan"));
    ASSERT_TRUE(tabTo(QStringLiteral("moduleCheckBox_mobileDevices")));
    press(Qt::Key_Space);
    // Ticking the module must not start the host by itself; the state may change only once
    // onboarding is finished.
    ASSERT_EQ(services.inventoryLan().state(), LanHostState::stopped);
    ASSERT_TRUE(tabTo(QStringLiteral("primaryButton")));
    press(Qt::Key_Return);
    ASSERT_TRUE(arrivesAt(QStringLiteral("/home")));
    EXPECT_EQ(services.inventoryLan().state(), LanHostState::missingKeys);
}

TEST_F(OnboardingScreensTest, GiroCardsShownAfterChangingTheProfileLayTheirContentsOverTheWholeCard)
{
    press(Qt::Key_Return);
    ASSERT_TRUE(arrivesAt(QStringLiteral("/onboarding/business-type")));
    // Two profiles are needed: the second choice is what makes the page show its cards again after
    // a change. The names go through fromUtf8 because one holds an accented letter.
    for (const char* profile : {"profileCard_ComercioconInventario", "profileCard_VentaRápida"}) {
        ASSERT_TRUE(tabTo(QString::fromUtf8(profile))) << profile;
        press(Qt::Key_Space);
    }
    const QList<QPushButton*> cards
        = window.router().currentPage()->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^giroCard_")));
    // With no cards the loop below would pass without checking anything.
    ASSERT_FALSE(cards.isEmpty());
    for (QPushButton* card : cards) {
        // A card grown without its contents following shows its title near the top instead of centred.
        EXPECT_EQ(card->layout()->geometry(), card->rect()) << card->objectName().toStdString();
    }
}

// The page's address is a setting of the build; by default it names none, and a placeholder is none either.
TEST_F(OnboardingScreensTest, SaberMasIsOfferedOnlyWhenTheBuildNamesAPage)
{
    const QUrl page = WelcomeScreen::infoPageAddress();
    EXPECT_FALSE(page.host().endsWith(QStringLiteral("example.com"))) << page.toString().toStdString();
    QPushButton* more = window.router().currentPage()->findChild<QPushButton*>(QStringLiteral("learnMoreButton"));
    // The button's presence must follow the address, so the test holds for builds with and without
    // a page.
    EXPECT_EQ(more != nullptr, !page.isEmpty());
}

TEST(WelcomeScreenTest, SaberMasOpensThePageTheBuildNames)
{
    QList<QUrl> opened;
    const QUrl page(QStringLiteral("https://korvel.example.mx/"));
    // The page and the opener are passed in, so the test does not depend on the build's setting
    // and a click only records the address.
    WelcomeScreen welcome([](const QString&) {},
                          [&](const QUrl& address) {
                              opened.append(address);
                              return true;
                          },
                          page);
    auto* more = welcome.findChild<QPushButton*>(QStringLiteral("learnMoreButton"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Saber más de Korvel POS"));
    more->click();
    EXPECT_EQ(opened, QList<QUrl> {page});
}

// The onboarding and settings lists show each module and kind of business with a badge of its initials.
TEST(ModuleBadgeTest, EveryModuleAndKindOfBusinessGetsLettersOnly)
{
    QStringList labels;
    for (ModuleKey module : allModuleKeys())
        labels << moduleKeyLabel(module);
    for (BusinessGiro giro : allBusinessGiros())
        labels << businessGiroLabel(giro);
    for (const QString& label : labels) {
        const QString letters = monogramLetters(label);
        // Needed beside the letters check, because all_of is true for an empty string.
        EXPECT_FALSE(letters.isEmpty()) << label.toStdString();
        EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](QChar c) { return c.isLetter(); }))
            << label.toStdString() << " gives " << letters.toStdString();
    }
}

TEST_F(OnboardingScreensTest, AFailedWriteShowsItsMessageAndContinuarWorksAgain)
{
    walkToTheSummary();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Farmacia"));
    // Renaming the table makes the write fail with a real database error, whose text names the
    // table. The pharmacy and the name are already entered, so only the save is affected.
    executeAndWait(QStringLiteral("ALTER TABLE business_profiles RENAME TO business_profiles_hidden"));

    ASSERT_TRUE(tabTo(QStringLiteral("primaryButton")));
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !SnackBar::of(&window)->currentMessage().isEmpty(); }));
    EXPECT_TRUE(SnackBar::of(&window)->currentMessage().contains(QStringLiteral("business_profiles")))
        << SnackBar::of(&window)->currentMessage().toStdString();
    // A failure must leave the owner on the summary with the name kept and the button usable, so
    // that a retry needs no retyping.
    EXPECT_EQ(window.router().location(), QStringLiteral("/onboarding/summary"));
    EXPECT_TRUE(continueButton()->isEnabled());
    EXPECT_EQ(services.onboarding().state().businessName, QStringLiteral("Farmacia"));

    executeAndWait(QStringLiteral("ALTER TABLE business_profiles_hidden RENAME TO business_profiles"));
    // The key goes straight to the button, so the retry does not depend on where the focus ended
    // up after the failure.
    QTest::keyClick(continueButton(), Qt::Key_Return);
    EXPECT_TRUE(arrivesAt(QStringLiteral("/home")));
}

} // namespace
