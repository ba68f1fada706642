#include "modules/sales/application/till_ticket_controller.h"
#include "support/case_name.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

/**
 * The till's controller with a stand-in for the screen: each scan sent is noted as "ticket:text" and
 * answered at once, unless answers are held (a busy worker, a question open to the cashier).
 */
struct Till
{
    TillTicketController controller {[this] { send(); }};
    QStringList sent;
    bool holdAnswers = false;
    std::vector<std::shared_ptr<TillTicketController::Turn>> unanswered;

    void send()
    {
        while (std::optional<TillTicketController::Scan> scan = controller.takeNext()) {
            sent << scan->ticketId + u':' + scan->text;
            if (holdAnswers)
                unanswered.push_back(scan->turn);
            else
                scan->turn->end();
        }
    }
};

using Step = std::function<void(Till&)>;

Step list(const QStringList& ids)
{
    return [ids](Till& till) { till.controller.setOpenTickets({ids.begin(), ids.end()}); };
}
Step choose(const QString& id)
{
    return [id](Till& till) { till.controller.choose(id); };
}
Step made(const QString& id)
{
    return [id](Till& till) { till.controller.made(id); };
}
Step scan(const QString& text)
{
    return [text](Till& till) { till.controller.enter(text); };
}
const Step confirm = [](Till& till) { till.controller.paymentConfirmed(); };
const Step stored = [](Till& till) { till.controller.saleStored(); };
const Step left = [](Till& till) { till.controller.saleLeft(); };
const Step failed = [](Till& till) { till.controller.ticketFailed(); };
const Step holdAnswers = [](Till& till) { till.holdAnswers = true; };
/** The oldest unanswered scan gets its answer (the worker got to it, the question was closed). */
const Step answer = [](Till& till) {
    till.holdAnswers = false;
    auto turn = till.unanswered.front();
    till.unanswered.erase(till.unanswered.begin());
    turn->end();
};

struct RouteCase
{
    const char* name;
    std::vector<Step> steps;
    QStringList sent;
    std::optional<QString> shown;
    bool stranded = false;
    QStringList waiting = {};
};

class TillRouting : public testing::TestWithParam<RouteCase>
{
};

TEST_P(TillRouting, EachScanReachesItsTicketInOrder)
{
    Till till;
    for (const Step& step : GetParam().steps) {
        step(till);
        till.send();
    }
    EXPECT_EQ(till.sent, GetParam().sent);
    EXPECT_EQ(till.controller.shownTicket(), GetParam().shown);
    EXPECT_EQ(till.controller.stranded(), GetParam().stranded);
    EXPECT_EQ(till.controller.waitingTexts(), GetParam().waiting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TillRouting,
    testing::Values(
        RouteCase {
            "ScansGoToTheChosenTicket", {list({u"A"_s, u"P"_s}), choose(u"P"_s), scan(u"x"_s)}, {u"P:x"_s}, u"P"_s},
        RouteCase {"AStaleChoiceShowsAndTakesTheOldest",
                   {list({u"A"_s, u"P"_s}), choose(u"gone"_s), scan(u"x"_s)},
                   {u"A:x"_s},
                   u"A"_s},
        RouteCase {"WithoutATicketScansWaitForTheFirst", {list({}), scan(u"x"_s), list({u"A"_s})}, {u"A:x"_s}, u"A"_s},
        // The list answers before the next ticket is made and no longer holds the sold one.
        RouteCase {"AParkedTicketIsNoFallbackAfterASale",
                   {list({u"A"_s, u"P"_s}), choose(u"A"_s), confirm, scan(u"x"_s), scan(u"3*y"_s), stored,
                    list({u"P"_s}), scan(u"z"_s), made(u"N"_s)},
                   {u"N:x"_s, u"N:3*y"_s, u"N:z"_s},
                   u"N"_s},
        RouteCase {"TheNewTicketTakesScansBeforeTheListShowsIt",
                   {list({u"A"_s, u"P"_s}), choose(u"A"_s), confirm, stored, list({u"P"_s}), made(u"N"_s),
                    list({u"P"_s}), scan(u"x"_s), list({u"P"_s, u"N"_s}), scan(u"y"_s)},
                   {u"N:x"_s, u"N:y"_s},
                   u"N"_s},
        RouteCase {"NothingIsShownWhileTheSaleTicketIsAwaited",
                   {list({u"A"_s, u"P"_s}), choose(u"A"_s), confirm, stored, list({u"P"_s}), scan(u"x"_s)},
                   {},
                   std::nullopt,
                   false,
                   {u"x"_s}},
        // A busy worker or a question to the cashier: the next scan waits, and keeps the ticket it was
        // entered on even when the cashier switches meanwhile.
        RouteCase {"AScanWaitsForTheAnswerBeforeIt",
                   {list({u"A"_s, u"B"_s}), choose(u"A"_s), holdAnswers, scan(u"x"_s), scan(u"y"_s), choose(u"B"_s),
                    scan(u"z"_s), answer},
                   {u"A:x"_s, u"A:y"_s, u"B:z"_s},
                   u"B"_s},
        RouteCase {"AnErrorMakingTheNextTicketKeepsEveryScanWaiting",
                   {list({u"A"_s, u"P"_s}), choose(u"A"_s), confirm, scan(u"x"_s), stored, list({u"P"_s}), failed,
                    scan(u"y"_s), choose(u"P"_s)},
                   {},
                   u"P"_s,
                   true,
                   {u"x"_s, u"y"_s}},
        RouteCase {"ATicketMadeForStrandedScansTakesThemInOrder",
                   {list({u"A"_s}), choose(u"A"_s), confirm, scan(u"x"_s), stored, list({}), failed, scan(u"y"_s),
                    made(u"N"_s), scan(u"z"_s)},
                   {u"N:x"_s, u"N:y"_s, u"N:z"_s},
                   u"N"_s},
        RouteCase {"APageLeftWithoutASaleKeepsWhatWasTypedWaiting",
                   {list({u"A"_s}), choose(u"A"_s), confirm, scan(u"x"_s), left},
                   {},
                   u"A"_s,
                   true,
                   {u"x"_s}},
        RouteCase {"APageLeftWithNothingTypedSellsOn",
                   {list({u"A"_s}), choose(u"A"_s), confirm, left, scan(u"x"_s)},
                   {u"A:x"_s},
                   u"A"_s}),
    test::CaseName());

// Keys: who takes each press. "F" the focused widget, "T" the till's field, "H" held until the next key;
// "H>T" and "H>F" say where a held key went when the next one came or the hold ended.
struct Keys
{
    TillTicketController controller;
    QStringList taken;
    std::vector<std::shared_ptr<TillTicketController::Turn>> questions;
};

using KeyStep = std::function<void(Keys&)>;

QString letter(TillTicketController::KeyTaker taker)
{
    switch (taker) {
    case TillTicketController::KeyTaker::Focus:
        return u"F"_s;
    case TillTicketController::KeyTaker::Till:
        return u"T"_s;
    case TillTicketController::KeyTaker::Held:
        return u"H"_s;
    }
    return {};
}

/** A key press at @p ms: typed, or a command key (@p command); on the till itself when @p onTill. */
KeyStep press(qint64 ms, bool onTill = false, bool command = false)
{
    return [=](Keys& keys) {
        const auto decision = keys.controller.keyPressed(
            ms, command ? TillTicketController::KeyKind::Command : TillTicketController::KeyKind::Typing, onTill);
        if (decision.held)
            keys.taken << u"H>"_s + letter(*decision.held);
        keys.taken << letter(decision.key);
    };
}
const KeyStep holdEnds = [](Keys& keys) {
    if (const auto taker = keys.controller.holdEnded())
        keys.taken << u"H>"_s + letter(*taker);
};
const KeyStep asked = [](Keys& keys) { keys.questions.push_back(keys.controller.askCashier()); };
const KeyStep answered = [](Keys& keys) {
    keys.questions.back()->end();
    keys.questions.pop_back();
};
const KeyStep confirmed = [](Keys& keys) { keys.controller.paymentConfirmed(); };
const KeyStep refused = [](Keys& keys) { keys.controller.paymentRefused(); };
const KeyStep pageLeft = [](Keys& keys) { keys.controller.saleLeft(); };

struct KeyCase
{
    const char* name;
    std::vector<KeyStep> steps;
    QStringList taken;
};

class TillKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(TillKeys, AScannersBurstIsTheTillsAndTheCashiersKeysGoWhereTheFocusIs)
{
    Keys keys;
    keys.controller.setOpenTickets({u"A"_s});
    for (const KeyStep& step : GetParam().steps)
        step(keys);
    EXPECT_EQ(keys.taken, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TillKeys,
    testing::Values(
        KeyCase {"OnTheTillEveryKeyGoesWhereTheFocusIs",
                 {press(0, true), press(5, true), press(900, true)},
                 {u"F"_s, u"F"_s, u"F"_s}},
        KeyCase {"ABurstRunningWhenAQuestionOpensStaysTheTills",
                 {press(0, true), press(5, true), asked, press(10), press(15), press(60)},
                 {u"F"_s, u"F"_s, u"T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AKeyAfterAPauseIsHeldAndAloneGoesToTheQuestion",
                 {press(0, true), asked, press(400), holdEnds, press(600), holdEnds},
                 {u"F"_s, u"H"_s, u"H>F"_s, u"H"_s, u"H>F"_s}},
        KeyCase {"AKeyRightBehindAHeldOneMakesBothTheTills",
                 {asked, press(400), press(405), press(410)},
                 {u"H"_s, u"H>T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AKeyAfterAPauseLetsTheHeldOneGoFirst", {asked, press(400), press(600)}, {u"H"_s, u"H>F"_s, u"H"_s}},
        KeyCase {"ACommandKeyGoesToTheQuestionAndEndsTheBurst",
                 {press(0, true), asked, press(5, false, true), press(10)},
                 {u"F"_s, u"F"_s, u"H"_s}},
        KeyCase {"AnAnsweredQuestionHoldsNothing",
                 {press(0, true), asked, answered, press(5, true), press(400, true)},
                 {u"F"_s, u"F"_s, u"F"_s}},
        KeyCase {"WhileTheSaleIsStoredEveryKeyIsTheTills",
                 {press(0, false, true), confirmed, press(300), press(301, false, true)},
                 {u"F"_s, u"T"_s, u"T"_s}},
        KeyCase {"RightBehindARefusalTheBurstStaysTheTills",
                 {press(0, false, true), confirmed, press(5), refused, press(10), press(15)},
                 {u"F"_s, u"T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AfterARefusalAScanStartingLaterIsTheTills",
                 {confirmed, refused, press(700), press(705), press(710)},
                 {u"H"_s, u"H>T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AfterARefusalTheCashiersKeysReachThePage",
                 {confirmed, refused, press(700), holdEnds, press(900, false, true)},
                 {u"H"_s, u"H>F"_s, u"F"_s}},
        KeyCase {"ThePageLeftHoldsNothing",
                 {confirmed, refused, pageLeft, press(700, true), press(705, true)},
                 {u"F"_s, u"F"_s}}),
    test::CaseName());

TEST(TillTicketControllerTest, ATurnOutlivingTheControllerCallsNothing)
{
    int ready = 0;
    std::shared_ptr<TillTicketController::Turn> turn;
    {
        TillTicketController controller([&ready] { ++ready; });
        controller.setOpenTickets({u"A"_s});
        controller.enter(u"x"_s);
        turn = controller.takeNext()->turn;
        EXPECT_TRUE(controller.busy());
    }
    turn->end();
    EXPECT_EQ(ready, 0);
}

} // namespace
