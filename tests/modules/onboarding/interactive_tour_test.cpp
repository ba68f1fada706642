/*
 * Checks how the interactive tour is offered, how its coach marks run, and how the welcome dialog
 * brings it back, over a bare window holding just the controls a test needs. Offering the tour
 * puts a question into the window and lets the window go on at once. The answer is kept in the
 * preferences under the id of the signed-in user, so tests sign in before offering. The question
 * is a widget inside the window, while the coach marks and the welcome dialog are modal, which is
 * why they are looked up in different ways.
 */
#include "core/onboarding/guided_tour_repository.h"
#include "modules/onboarding/presentation/coach_mark_overlay.h"
#include "modules/onboarding/presentation/interactive_tour.h"
#include "modules/settings/presentation/settings_hub_screen.h"
#include "shared/widgets/floating_action_button.h"
#include "../shell_fixture.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel::test {
namespace {

/** A stand-in main window holding the controls the tour points at that a test asks for. */
class InteractiveTourTest : public ShellFixture
{
protected:
    // Builds plain buttons that carry the object names the tour looks for. The stretch keeps them
    // at the top of the window.
    QWidget* screenWith(const QStringList& objectNames, bool lastAtBottom = false)
    {
        auto* screen = new QWidget;
        auto* column = new QVBoxLayout(screen);
        for (const QString& name : objectNames) {
            auto* button = new QPushButton(name, screen);
            button->setObjectName(name);
            column->addWidget(button);
        }
        column->addStretch(1);
        // The stretch was added after the buttons, so the last button sits at index size - 1.
        // Taking it out and adding it again puts it behind the stretch, at the bottom.
        if (lastAtBottom)
            column->addWidget(column->takeAt(objectNames.size() - 1)->widget());
        show(screen);
        return screen;
    }

    // Counts each call of the callback in doneCalls, so a test can tell whether the window was let
    // go on and how often.
    void offer(QWidget* screen)
    {
        maybeShowInteractiveTour(screen, services, [this] { ++doneCalls; });
    }

    // Null when nothing modal is open or when the modal widget is not a dialog.
    static QDialog* modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

    // After a failed wait this returns whatever was modal at the last try, possibly null, and the
    // test goes on.
    static QDialog* waitForModal(const QString& objectName)
    {
        QDialog* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            found = modal();
            return found != nullptr && found->objectName() == objectName && found->isVisible();
        })) << objectName.toStdString();
        return found;
    }

    /** The invitation on screen, or nullptr. */
    QWidget* invitation()
    {
        // Takes only a visible card, so a hidden one still in the window does not count as an
        // offer.
        for (QWidget* shown : window.findChildren<QWidget*>(u"interactiveTourQuestion"_s)) {
            if (shown->isVisible())
                return shown;
        }
        return nullptr;
    }

    QWidget* waitForInvitation()
    {
        EXPECT_TRUE(waitUntil([&] { return invitation() != nullptr; })) << "no invitation";
        return invitation();
    }

    // A failed ASSERT leaves only this function; the calling test carries on after it.
    static void click(QWidget* owner, const QString& buttonName)
    {
        ASSERT_NE(owner, nullptr);
        auto* button = owner->findChild<QPushButton*>(buttonName);
        ASSERT_NE(button, nullptr) << buttonName.toStdString();
        button->click();
    }

    static QString overlayText(QDialog* overlay, const QString& labelName)
    {
        return overlay->findChild<QLabel*>(labelName)->text();
    }

    // Reads through a repository of its own over the same preferences, so it sees what the tour
    // has stored there.
    bool seen(const QString& userId) { return GuidedTourRepository(services.preferences()).tourSeen(userId); }

    int doneCalls = 0;
};

// The ways of turning the tour down. The last one accepts the question and then skips at the first
// coach mark.
enum class Answer
{
    Later,
    Escape,
    StartThenSkip,
};

struct AnswerCase
{
    const char* name;
    Answer answer;
};

// The base is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TourAnswers : public InteractiveTourTest, public ::testing::WithParamInterface<AnswerCase>
{ };

TEST_P(TourAnswers, EveryAnswerIsKeptUntilTheUserAsksAgain)
{
    signIn(u"cashier-1"_s);
    QWidget* screen = screenWith({u"gestionTabButton"_s});
    offer(screen);
    QWidget* question = waitForInvitation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->findChild<QLabel*>(u"tourQuestionTitle"_s)->text(),
              u"<b>Recorrido virtual de Korvel POS</b>"_s);
    EXPECT_EQ(doneCalls, 1) << "the invitation holds nothing of the window back";
    switch (GetParam().answer) {
    case Answer::Later:
        click(question, u"tourLaterButton"_s);
        break;
    case Answer::Escape:
        // Sent to where the keyboard of the window is and not to the card, as a real Escape would
        // be.
        QTest::keyClick(keyTarget(window), Qt::Key_Escape);
        break;
    case Answer::StartThenSkip:
        click(question, u"tourStartButton"_s);
        click(waitForModal(u"coachMarkOverlay"_s), u"coachMarkSkipButton"_s);
        break;
    }
    // All three answers count as seen, the tour skipped at its first step included.
    ASSERT_TRUE(waitUntil([&] { return seen(u"cashier-1"_s); }));
    EXPECT_EQ(invitation(), nullptr);

    // The next start of the window does not ask again.
    offer(screen);
    // The callback runs on this offer as well, although no question is shown.
    EXPECT_EQ(doneCalls, 2);
    // Leaves time for an unwanted question to appear before its absence is checked.
    QTest::qWait(20);
    EXPECT_EQ(invitation(), nullptr);
    EXPECT_EQ(modal(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, TourAnswers,
                         ::testing::Values(AnswerCase {"AhoraNo", Answer::Later}, AnswerCase {"Escape", Answer::Escape},
                                           AnswerCase {"SkippedAtTheFirstStep", Answer::StartThenSkip}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cashier signs in and scans at once: the scan, Enter included, is the till's.
TEST_F(InteractiveTourTest, AScanTypedWhileTheInvitationShowsReachesTheTill)
{
    signIn(u"cashier-1"_s);
    QWidget* screen = screenWith({u"gestionTabButton"_s});
    auto* till = new QLineEdit(screen);
    screen->layout()->addWidget(till);
    int entered = 0;
    QObject::connect(till, &QLineEdit::returnPressed, till, [&entered] { ++entered; });
    // The field has the keyboard before the question appears, so the checks below tell whether the
    // card took it away.
    till->setFocus();
    ASSERT_TRUE(waitUntil([&] { return till->hasFocus(); }));
    offer(screen);
    ASSERT_NE(waitForInvitation(), nullptr);

    // The keys go to whatever the window has in focus and not straight to the field; a card
    // holding the focus would swallow them and the text below would be missing.
    QTest::keyClicks(keyTarget(window), u"750100"_s);
    QTest::keyClick(keyTarget(window), Qt::Key_Return);
    EXPECT_EQ(till->text(), u"750100"_s);
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(till->hasFocus());
    QTest::qWait(20);
    EXPECT_EQ(modal(), nullptr) << "no coach mark started";
    EXPECT_NE(invitation(), nullptr) << "still offered, unanswered";
    EXPECT_FALSE(seen(u"cashier-1"_s));
}

// Left unanswered, the invitation stays for good: the main buttons of a page, floating over its corner
// ("+ Nueva cotización", "+ Nuevo cliente") or at the end of its last row ("+ Nuevo usuario"), stay clear.
TEST_F(InteractiveTourTest, TheInvitationCoversNoButtonOfThePageBelow)
{
    signIn(u"cashier-1"_s);
    QWidget* screen = screenWith({u"gestionTabButton"_s});
    // Two kinds of button are set up: one floating over the corner of the list, and one laid out
    // at the right end of the last row. The list gets the spare height, which pushes that row to
    // the bottom.
    auto* list = new QWidget(screen);
    auto* floating = new FloatingActionButton(u"+  Nueva cotización"_s, list);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* laidOut = new QPushButton(u"+  Nuevo usuario"_s, screen);
    footer->addWidget(laidOut);
    auto* column = static_cast<QVBoxLayout*>(screen->layout());
    column->addWidget(list, 1);
    column->addLayout(footer);
    ASSERT_TRUE(waitUntil([&] { return floating->isVisible() && laidOut->isVisible(); }));
    offer(screen);
    QWidget* card = waitForInvitation();
    ASSERT_NE(card, nullptr);

    // The card and the buttons have different parents, so their rectangles can be compared only in
    // the coordinates of the window.
    const auto inWindow = [this](QWidget* widget) { return QRect(widget->mapTo(&window, QPoint()), widget->size()); };
    for (QPushButton* button : {static_cast<QPushButton*>(floating), laidOut}) {
        // Waits for the overlap to go, since the page may make room a moment after the card
        // appears.
        EXPECT_TRUE(waitUntil([&] { return !inWindow(card).intersects(inWindow(button)); }))
            << button->text().toStdString() << " is covered";
        EXPECT_TRUE(button->isVisible());
    }
    // Taken while the card is up. Once it is answered the page grows again, so the floating button
    // must end up lower than this.
    const int cornerWithCard = inWindow(floating).bottom();
    click(card, u"tourLaterButton"_s);
    EXPECT_TRUE(waitUntil([&] { return inWindow(floating).bottom() > cornerWithCard; }))
        << "the page takes its room back";
}

TEST_F(InteractiveTourTest, EachUserIsOfferedTheTourForThemselves)
{
    // Marks the tour as seen for another user than the one who signs in; a flag shared by all
    // users would keep the question away.
    GuidedTourRepository(services.preferences()).markTourSeen(u"cashier-1"_s);
    signIn(u"local-admin"_s);
    QWidget* screen = screenWith({u"gestionTabButton"_s});
    offer(screen);
    EXPECT_NE(waitForInvitation(), nullptr);
}

TEST_F(InteractiveTourTest, StepsWithoutTheirControlAreLeftOutAndTheProgressCountsTheRest)
{
    signIn(u"local-admin"_s);
    // No selling screen: its two targets are missing, so five steps of twelve plus two of the gear are left.
    QWidget* screen = screenWith({u"gestionTabButton"_s, u"corteTabButton"_s, u"settingsGearButton"_s});
    offer(screen);
    click(waitForInvitation(), u"tourStartButton"_s);

    QStringList titles;
    QStringList progress;
    for (int step = 1; step <= 8; ++step) {
        QDialog* overlay = nullptr;
        // The previous overlay can still be up right after Enter. Waiting for a progress text not
        // collected yet keeps a step from being read twice.
        ASSERT_TRUE(waitUntil([&] {
            overlay = modal();
            return overlay != nullptr && overlay->objectName() == u"coachMarkOverlay"_s
                && !progress.contains(overlayText(overlay, u"coachMarkProgress"_s));
        })) << "step " << step;
        titles << overlayText(overlay, u"coachMarkTitle"_s);
        progress << overlayText(overlay, u"coachMarkProgress"_s);
        auto* next = overlay->findChild<QPushButton*>(u"coachMarkNextButton"_s);
        EXPECT_EQ(overlay->focusWidget(), next) << "Siguiente holds the focus";
        EXPECT_EQ(next->text(), step == 8 ? u"Terminar"_s : u"Siguiente"_s);
        // Enter presses the focused button, which moves on to the next step and, on the eighth,
        // ends the tour.
        QTest::keyClick(overlay, Qt::Key_Return);
    }
    EXPECT_EQ(progress.first(), u"1 de 8"_s);
    EXPECT_EQ(progress.last(), u"8 de 8"_s);
    EXPECT_EQ(titles.first(), u"Crear productos"_s);
    EXPECT_EQ(titles.last(), u"Configuración y módulos"_s) << "the owner may open the settings";
    // The call that came with the question is the only one; running the tour to its end adds none.
    ASSERT_TRUE(waitUntilEquals([&] { return doneCalls; }, 1));
    // Finishing the tour is stored just like turning it down.
    EXPECT_TRUE(seen(u"local-admin"_s));
}

TEST_F(InteractiveTourTest, ACardGoesAboveAControlNearTheBottomAndTheHoleLightsTheControl)
{
    signIn(u"cashier-1"_s);
    // The only control is placed at the bottom, where a card has no room below it.
    QWidget* screen = screenWith({u"salesActionBar"_s}, true);
    // Starts the coach marks directly, without the question, so here the callback tells that they
    // have ended.
    showCoachMarks(screen, interactiveTourSteps(false), [this] { ++doneCalls; });
    auto* overlay = qobject_cast<CoachMarkOverlay*>(waitForModal(u"coachMarkOverlay"_s));
    ASSERT_NE(overlay, nullptr);
    auto* control = window.findChild<QWidget*>(u"salesActionBar"_s);
    // The overlay is as large as the window, so a rectangle in window coordinates can be compared
    // with its target as it stands.
    const QRect target(control->mapTo(&window, QPoint(0, 0)), control->size());
    EXPECT_EQ(overlay->target(), target);
    EXPECT_EQ(overlay->size(), window.size());
    // QRect::bottom() is the last row inside the rectangle: a card at y 100 with height 50 has
    // bottom() 149 and ends at 150. The 1 makes up for that, so the gap is measured from edge to
    // edge.
    EXPECT_EQ(overlay->card()->geometry().bottom() + 1, target.top() - CoachCardGap);
    EXPECT_EQ(overlayText(overlay, u"coachMarkProgress"_s), u"1 de 4"_s);
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(waitUntilEquals([&] { return doneCalls; }, 1)) << "Escape skips the tour";
}

TEST_F(InteractiveTourTest, AnUnwritablePreferencesFileStillLetsTheWindowGoOn)
{
    signIn(u"cashier-1"_s);
    const QString file = services.preferences().filePath();
    // A folder cannot be created while a file of the same name exists, so the file goes first.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder where the file should be makes every write fail";
    QWidget* screen = screenWith({u"gestionTabButton"_s});
    offer(screen);
    click(waitForInvitation(), u"tourLaterButton"_s);
    // The card closes although its answer could not be stored.
    EXPECT_EQ(invitation(), nullptr);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(InteractiveTourTest, TheWelcomeDialogListsTheTopicsAndRemembersNotToShowAgain)
{
    signIn(u"cashier-1"_s);
    show(new SettingsHubScreen(services));
    GuidedTourRepository tours(services.preferences());
    // Both marks are set beforehand, so the checks after the click show that opening the dialog
    // cleared them and not that they were never set.
    tours.dismissForever();
    tours.markTourSeen(u"cashier-1"_s);
    QPushButton* entry = nullptr;
    // The button is recognised by its tooltip, among all the buttons of the window.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->toolTip() == u"Recorrido de bienvenida"_s)
            entry = button;
    }
    ASSERT_NE(entry, nullptr);

    entry->click();
    QDialog* dialog = waitForModal(u"guidedTourDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(tours.isDismissed()) << "opening it from the settings clears the dismissal";
    EXPECT_FALSE(seen(u"cashier-1"_s)) << "and offers the interactive tour again";
    EXPECT_EQ(dialog->windowTitle(), u"Bienvenido a Korvel POS"_s);
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    // Compares whole label texts, so each topic needs a label holding exactly its title.
    for (const QString& title : {u"Crear productos"_s, u"Familias"_s, u"Promociones"_s, u"Granel"_s, u"Catálogo"_s,
                                 u"Importación"_s, u"Buscador inteligente"_s,
                                 u"Diferencias frente a un POS tradicional"_s})
        EXPECT_TRUE(texts.contains(title)) << title.toStdString();
    // The focus starts on the button that just closes, so a quick Enter does not dismiss the
    // dialog for good.
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton*>(u"guidedTourUnderstoodButton"_s));

    click(dialog, u"guidedTourNeverButton"_s);
    EXPECT_TRUE(waitUntil([&] { return modal() == nullptr; }));
    // The dismissal is kept without a user id, unlike the mark for a tour already seen.
    EXPECT_TRUE(tours.isDismissed());
}

} // namespace
} // namespace korvel::test
