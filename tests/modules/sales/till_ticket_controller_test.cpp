#include "modules/sales/application/till_ticket_controller.h"
#include "support/case_name.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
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
const Step refusedPayment = [](Till& till) { till.controller.paymentRefused(); };
const Step left = [](Till& till) { till.controller.saleLeft(); };
const Step failed = [](Till& till) { till.controller.ticketFailed(); };
/** The shift closed. */
const Step dropped = [](Till& till) { till.controller.dropWaiting(); };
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
        // Only what was typed while the page was open waits for a new ticket: the refused customer's own
        // scans, once the page is closed, go to the ticket on screen, also when it is charged meanwhile.
        RouteCase {"AfterARefusedPageClosesAScanLandsOnTheTicketShown",
                   {list({u"A"_s}), choose(u"A"_s), confirm, refusedPayment, scan(u"x"_s), left, scan(u"r"_s)},
                   {u"A:r"_s},
                   u"A"_s,
                   true,
                   {u"x"_s}},
        RouteCase {"TheScansTypedOnTheRefusedPageAloneGoToTheNextTicket",
                   {list({u"A"_s}), choose(u"A"_s), confirm, refusedPayment, scan(u"x"_s), left, scan(u"r"_s), confirm,
                    stored, list({}), made(u"N"_s)},
                   {u"A:r"_s, u"N:x"_s},
                   u"N"_s},
        RouteCase {"ClosingTheShiftDropsTheScansWaitingForANewTicket",
                   {list({u"A"_s}), choose(u"A"_s), confirm, refusedPayment, scan(u"x"_s), left, dropped,
                    scan(u"r"_s)},
                   {u"A:r"_s},
                   u"A"_s},
        RouteCase {"APageLeftWithNothingTypedSellsOn",
                   {list({u"A"_s}), choose(u"A"_s), confirm, left, scan(u"x"_s)},
                   {u"A:x"_s},
                   u"A"_s}),
    test::CaseName());

// Keys: who takes each press. "F" the focused widget, "T" the till's field, "H" held until a later key
// or the end of the hold decides; "H>T" and "H>F" say where the keys held so far went then.
struct Keys
{
    /** The window's steady clock: a key arrives when it is pressed, unless the thread was stalled. */
    qint64 now = 0;
    TillTicketController controller {{}, [this] { return now; }};
    QStringList taken;
    std::vector<std::shared_ptr<TillTicketController::Turn>> questions;

    void press(qint64 ms, TillTicketController::KeyKind kind, bool onTill)
    {
        now = std::max(now, ms);
        const auto decision = controller.keyPressed(ms, kind, onTill);
        if (decision.held)
            taken << u"H>"_s + letter(*decision.held);
        taken << letter(decision.key);
    }

    static QString letter(TillTicketController::KeyTaker taker)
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
};

using KeyStep = std::function<void(Keys&)>;
using Kind = TillTicketController::KeyKind;

/** A typed key pressed at @p ms, on the till itself when @p onTill, else in a question or on the page. */
KeyStep press(qint64 ms, bool onTill = false)
{
    return [=](Keys& keys) { keys.press(ms, Kind::Typing, onTill); };
}
KeyStep enter(qint64 ms, bool onTill = false)
{
    return [=](Keys& keys) { keys.press(ms, Kind::Enter, onTill); };
}
KeyStep command(qint64 ms)
{
    return [=](Keys& keys) { keys.press(ms, Kind::Command, false); };
}
/** A run from @p ms on, in a question or on the page: @p count keys @p pace ms apart, then Enter at the same pace. */
KeyStep run(qint64 ms, qint64 pace, int count)
{
    return [=](Keys& keys) {
        for (int i = 0; i < count; ++i)
            keys.press(ms + i * pace, Kind::Typing, false);
        keys.press(ms + count * pace, Kind::Enter, false);
    };
}
/** A scanner's code from @p ms on: @p digits keys @p pace ms apart, then Enter at the same pace. */
KeyStep code(qint64 ms, qint64 pace, int digits = 13)
{
    return run(ms, pace, digits);
}
/** The hold's timer fires with the window's clock at @p ms. */
KeyStep holdEnds(qint64 ms)
{
    return [=](Keys& keys) {
        keys.now = ms;
        if (const auto taker = keys.controller.holdEnded())
            keys.taken << u"H>"_s + Keys::letter(*taker);
    };
}
const KeyStep asked = [](Keys& keys) { keys.questions.push_back(keys.controller.askCashier()); };
const KeyStep answered = [](Keys& keys) {
    keys.questions.back()->end();
    keys.questions.pop_back();
};
const KeyStep confirmed = [](Keys& keys) { keys.controller.paymentConfirmed(); };
const KeyStep refused = [](Keys& keys) { keys.controller.paymentRefused(); };
const KeyStep pageLeft = [](Keys& keys) { keys.controller.saleLeft(); };

QStringList times(int count, const QString& taken)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << taken;
    return list;
}
/** What a run of @p count keys and its Enter give: held to the Enter, then all @p taker's ("F" or "T"). */
QStringList runTo(int count, const QString& taker)
{
    return times(count, u"H"_s) + QStringList {u"H>"_s + taker, taker};
}
/** What a whole code of thirteen digits gives when it is the till's. */
const QStringList codeToTill = runTo(13, u"T"_s);

constexpr qint64 Hold = TillTicketController::HoldMs;

struct KeyCase
{
    const char* name;
    std::vector<KeyStep> steps;
    QStringList taken;
};

class TillKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(TillKeys, AScannersCodeIsTheTillsAndTheCashiersKeysGoWhereTheFocusIs)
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
                 {press(0, true), press(5, true), press(900, true), enter(905, true)},
                 {u"F"_s, u"F"_s, u"F"_s, u"F"_s}},
        // A scanner's pace, whatever it is set to, behind a question put to the cashier.
        KeyCase {"ACodeAt5MsAKeyIsTheTills", {asked, code(1000, 5)}, codeToTill},
        KeyCase {"ACodeAt30MsAKeyIsTheTills", {asked, code(1000, 30)}, codeToTill},
        KeyCase {"ACodeAt60MsAKeyIsTheTills", {asked, code(1000, 60)}, codeToTill},
        KeyCase {"ACodeAt80MsAKeyIsTheTills", {asked, code(1000, 80)}, codeToTill},
        KeyCase {"CodesOneBehindTheOtherAreAllTheTills",
                 {asked, code(1000, 60), code(1000 + 14 * 60, 60, 4)},
                 codeToTill + times(5, u"T"_s)},
        KeyCase {"ABurstRunningWhenAQuestionOpensStaysTheTills",
                 {press(0, true), press(5, true), asked, press(10), press(15), enter(60)},
                 {u"F"_s, u"F"_s, u"T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AKeyDelayedInsideACodeGoingToTheTillLeavesItTheTills",
                 {press(0, true), asked, press(60), press(280), press(340), enter(400)},
                 {u"F"_s, u"T"_s, u"T"_s, u"T"_s, u"T"_s}},
        // A hand answering the question: a roll of two keys, then a pause, then the rest of 0.5.
        KeyCase {"AHandsTwoKeyRollThenAPauseIsTheQuestions",
                 {asked, press(1000), press(1040), holdEnds(1040 + Hold), press(1400), holdEnds(1400 + Hold),
                  enter(1700)},
                 {u"H"_s, u"H"_s, u"H>F"_s, u"H"_s, u"H>F"_s, u"F"_s}},
        // Faster than a hand is a scanner's, but a roll of two keys and its Enter, or keys at 40 ms, may be a
        // hand's: both answer the question.
        KeyCase {"ATwoKeyRollAndItsEnterAreTheQuestions",
                 {asked, press(1000), press(1010), enter(1020)},
                 {u"H"_s, u"H"_s, u"H>F"_s, u"F"_s}},
        KeyCase {"AQuickAnswerAt40MsAKeyIsTheQuestions", {asked, run(1000, 40, 3)}, runTo(3, u"F"_s)},
        KeyCase {"ASixKeyCodeSlowingAfterAQuickStartIsTheQuestions",
                 {asked, press(1000), press(1005), press(1010), press(1015), press(1020), press(1080), enter(1085)},
                 runTo(6, u"F"_s)},
        // A cashier's quick amount ends in Enter too: on a numpad "1.250" and "1000" go at 100 ms a key.
        // Only a run as long as the shortest retail code (EAN-8) is a scan.
        KeyCase {"AQuantityTypedAt100MsAKeyIsTheQuestions", {asked, run(1000, 100, 5)}, runTo(5, u"F"_s)},
        KeyCase {"SevenKeysAt80MsAreTheQuestions", {asked, run(1000, 80, 7)}, runTo(7, u"F"_s)},
        KeyCase {"AnEan8CodeAt80MsAKeyIsTheTills", {asked, code(1000, 80, 8)}, runTo(8, u"T"_s)},
        KeyCase {"AKeyAfterAPauseLetsTheKeysHeldGoFirst",
                 {asked, press(400), press(430), press(630)},
                 {u"H"_s, u"H"_s, u"H>F"_s, u"H"_s}},
        // The window's thread stalls past the hold right after a code's first key: the keys behind it,
        // pressed in time, arrive late and still make the whole code the till's.
        KeyCase {"AStallPastTheHoldRightAfterAFirstKeyLeavesTheCodeTheTills",
                 {asked, press(1000), holdEnds(1000 + 4 * Hold), code(1005, 5, 12)},
                 times(13, u"H"_s) + QStringList {u"H>T"_s, u"T"_s}},
        KeyCase {"AHoldEndingOnTimeAfterAStallGivesTheKeyToTheQuestion",
                 {asked, press(1000), holdEnds(1000 + 4 * Hold), holdEnds(1000 + 4 * Hold + TillTicketController::HoldRecheckMs)},
                 {u"H"_s, u"H>F"_s}},
        KeyCase {"ACommandKeyLetsTheKeysHeldGoFirstAndGoesToTheQuestion",
                 {press(0, true), asked, press(400), command(405), press(410)},
                 {u"F"_s, u"H"_s, u"H>F"_s, u"F"_s, u"H"_s}},
        KeyCase {"AnAnsweredQuestionHoldsNothing",
                 {press(0, true), asked, answered, press(5, true), press(400, true)},
                 {u"F"_s, u"F"_s, u"F"_s}},
        KeyCase {"WhileTheSaleIsStoredEveryKeyIsTheTills",
                 {command(0), confirmed, press(300), command(301)},
                 {u"F"_s, u"T"_s, u"T"_s}},
        KeyCase {"RightBehindARefusalTheBurstStaysTheTills",
                 {command(0), confirmed, press(5), refused, press(10), press(15)},
                 {u"F"_s, u"T"_s, u"T"_s, u"T"_s}},
        KeyCase {"AfterARefusalACodeAt80MsAKeyIsTheTills", {confirmed, refused, code(700, 80)}, codeToTill},
        KeyCase {"AfterARefusalAnAmountTypedAt100MsAKeyIsThePages", {confirmed, refused, run(700, 100, 4)},
                 runTo(4, u"F"_s)},
        KeyCase {"AfterARefusalAnEan8CodeAt80MsAKeyIsTheTills", {confirmed, refused, code(700, 80, 8)},
                 runTo(8, u"T"_s)},
        KeyCase {"AfterARefusalTheCashiersKeysReachThePage",
                 {confirmed, refused, press(700), holdEnds(700 + Hold), command(700 + 2 * Hold)},
                 {u"H"_s, u"H>F"_s, u"F"_s}},
        KeyCase {"ThePageLeftHoldsNothing",
                 {confirmed, refused, pageLeft, press(700, true), press(705, true)},
                 {u"F"_s, u"F"_s}}),
    test::CaseName());

// The rule of a run of keys ended by Enter, wherever it is typed: a scanner's by its pace or by its length.
enum class Open
{
    Till,
    Question,
    RefusedPage,
};

std::string whereName(Open open)
{
    return open == Open::Till ? "OnTheTill" : open == Open::Question ? "InTheQuestion" : "OnTheRefusedPage";
}

struct PaceRow
{
    qint64 pace;
    /** One letter per length of RunLengths: "S" a scanner's code, "P" a person's keys. */
    const char* outcome;
};

constexpr int RunLengths[] = {3, 4, 6, 8, 13};
// Keys 35 ms apart or closer are no hand's at any length; slower runs are a scanner's from the length of the
// shortest retail code (EAN-8) on.
constexpr PaceRow PaceRows[] = {
    {5, "SSSSS"}, {30, "SSSSS"}, {60, "PPPSS"}, {80, "PPPSS"}, {150, "PPPSS"},
};

using RuleCase = std::tuple<Open, int, PaceRow>;

class TillKeyRule : public testing::TestWithParam<RuleCase>
{
protected:
    static bool scanned()
    {
        const auto& [open, length, row] = GetParam();
        const auto lengths = std::begin(RunLengths);
        return row.outcome[std::find(lengths, std::end(RunLengths), length) - lengths] == 'S';
    }
};

TEST_P(TillKeyRule, ARunIsAScanByItsPaceOrItsLength)
{
    const auto& [open, length, row] = GetParam();
    Keys keys;
    keys.controller.setOpenTickets({u"A"_s});
    const bool onTill = open == Open::Till;
    if (open == Open::Question)
        asked(keys);
    if (open == Open::RefusedPage) {
        confirmed(keys);
        refused(keys);
    }
    for (int i = 0; i < length; ++i)
        keys.press(1000 + i * row.pace, Kind::Typing, onTill);
    keys.press(1000 + length * row.pace, Kind::Enter, onTill);

    // On the till every key is typed into its field either way; what the Enter sends is matched as a code
    // only when it was a scan.
    const QStringList taken = onTill ? times(length + 1, u"F"_s) : runTo(length, scanned() ? u"T"_s : u"F"_s);
    EXPECT_EQ(keys.taken, taken);
    EXPECT_EQ(keys.controller.lastEnterEndedScan(), scanned());
}

std::string ruleCaseName(const testing::TestParamInfo<RuleCase>& info)
{
    const Open open = std::get<0>(info.param);
    return whereName(open) + "_" + std::to_string(std::get<1>(info.param)) + "KeysAt"
        + std::to_string(std::get<2>(info.param).pace) + "Ms";
}

INSTANTIATE_TEST_SUITE_P(Table, TillKeyRule,
                         testing::Combine(testing::Values(Open::Till, Open::Question, Open::RefusedPage),
                                          testing::ValuesIn(RunLengths), testing::ValuesIn(PaceRows)),
                         ruleCaseName);

// What the till's field sends. A scanner's code starts a new entry, whatever the field held; a person's keys
// go in where the cursor is, among the text around them, as the field has always taken them.
using Taker = TillTicketController::KeyTaker;

enum class Held
{
    Nothing,
    LeftoverSelected,
    Leftover,
    /** The leftover, the cursor moved into it. */
    CursorMoved,
    /** A quantity and "*" typed for the next code. */
    QuantityForTheCode,
};

const QString Leftover = u"7509999999997"_s;

TillTicketController::Field fieldHolding(Held held)
{
    switch (held) {
    case Held::Nothing:
        return {};
    case Held::LeftoverSelected:
        return {Leftover, Leftover.size(), 0, Leftover.size()};
    case Held::Leftover:
        return {Leftover, Leftover.size(), 0, 0};
    case Held::CursorMoved:
        return {Leftover, 4, 0, 0};
    case Held::QuantityForTheCode:
        return {u"3*"_s, 2, 0, 0};
    }
    return {};
}

/** A Shift and a Caps Lock pressed, among the keys of Typing::press. */
constexpr QChar ShiftKey = u'⇧';
constexpr QChar CapsLockKey = u'⇪';

/**
 * The till's field and the question's, and the keys typed into them as the router hands them on: each
 * Enter in the till's field sends what the controller says it entered, and the field is emptied.
 */
struct Typing
{
    qint64 now = 0;
    TillTicketController controller {{}, [this] { return now; }};
    TillTicketController::Field till;
    QString question;
    QStringList entered;
    /** The signs the till's map took as steps of the selected line, in order. */
    QString steps;
    struct HeldKey
    {
        QChar key;
        bool onTill;
    };
    std::vector<HeldKey> held;

    /** @p repeat: the window system's repeat of a key held down, flagged as such. */
    void press(qint64 ms, QChar key, bool onTill, bool repeat = false)
    {
        now = std::max(now, ms);
        const bool sign = key == u'+' || key == u'-';
        const auto decision = controller.keyPressed(ms, repeat ? Kind::Command : kindOf(key), onTill, sign);
        if (decision.held)
            settle(*decision.held);
        if (decision.step) {
            // As the router hands it on: the till's map takes it on the till, a question or the page as typed,
            // and while the till types for the next ticket it is dropped.
            if (decision.key == Taker::Focus)
                (onTill ? steps : question) += key;
            return;
        }
        if (decision.key == Taker::Held)
            held.push_back({key, onTill});
        else
            typeInto(decision.key == Taker::Till || onTill, key);
    }
    /**
     * The till with one ticket, its field holding @p held, and the keys typed @p open: on the till, in a question
     * (open while the returned turn lives) or on the refused payment page.
     */
    std::shared_ptr<TillTicketController::Turn> openAt(Open open, Held held)
    {
        controller.setOpenTickets({u"A"_s});
        till = fieldHolding(held);
        if (open == Open::RefusedPage) {
            controller.paymentConfirmed();
            controller.paymentRefused();
        }
        return open == Open::Question ? controller.askCashier() : nullptr;
    }
    /** "\n" is Enter; Shift and Caps Lock (their own signs here) are modifiers, and type nothing. */
    static Kind kindOf(QChar key)
    {
        if (key == u'\n')
            return Kind::Enter;
        return key == ShiftKey || key == CapsLockKey ? Kind::Modifier : Kind::Typing;
    }
    void holdEnds(qint64 ms)
    {
        now = ms;
        if (const auto taker = controller.holdEnded())
            settle(*taker);
    }
    void settle(Taker taker)
    {
        for (const HeldKey& key : std::exchange(held, {}))
            typeInto(taker == Taker::Till || key.onTill, key.key);
    }
    void typeInto(bool tillsField, QChar key)
    {
        if (kindOf(key) == Kind::Modifier)
            return;
        if (!tillsField) {
            if (key != u'\n')
                question += key;
            return;
        }
        if (key == u'\n') {
            entered << controller.entered(till.text).trimmed();
            till = {};
            return;
        }
        controller.keyReachesTill(till);
        // As a line edit takes a key: in place of the selection, else at the cursor.
        const qsizetype at = till.selectionLength > 0 ? till.selectionStart : till.cursor;
        till.text.remove(at, till.selectionLength);
        till.text.insert(at, key);
        till = {till.text, at + 1, 0, 0};
    }
};

/** The text a person's @p keys leave in a field holding @p held: typed in where the cursor is. */
QString asTyped(Held held, const QString& keys)
{
    switch (held) {
    case Held::Nothing:
    case Held::LeftoverSelected:
        return keys;
    case Held::Leftover:
        return Leftover + keys;
    case Held::CursorMoved:
        return Leftover.left(4) + keys + Leftover.mid(4);
    case Held::QuantityForTheCode:
        return u"3*"_s + keys;
    }
    return {};
}

using EntryCase = std::tuple<Open, Held, int, PaceRow>;

class TillEntry : public testing::TestWithParam<EntryCase>
{
};

TEST_P(TillEntry, AScanStartsANewEntryAndAPersonsKeysStayInTheTextAroundThem)
{
    const auto& [open, held, length, row] = GetParam();
    Typing typing;
    const std::shared_ptr<TillTicketController::Turn> question = typing.openAt(open, held);
    const bool onTill = open == Open::Till;
    const QString keys = u"7503000000016"_s.left(length);
    for (int i = 0; i < length; ++i)
        typing.press(1000 + i * row.pace, keys.at(i), onTill);
    typing.press(1000 + length * row.pace, u'\n', onTill);

    const auto lengths = std::begin(RunLengths);
    const bool scanned = row.outcome[std::find(lengths, std::end(RunLengths), length) - lengths] == 'S';
    const QString code = held == Held::QuantityForTheCode ? u"3*"_s + keys : keys;
    if (scanned) {
        EXPECT_EQ(typing.entered, QStringList {code});
        EXPECT_EQ(typing.question, QString());
    } else if (onTill) {
        EXPECT_EQ(typing.entered, QStringList {asTyped(held, keys)});
    } else {
        EXPECT_EQ(typing.entered, QStringList {});
        EXPECT_EQ(typing.question, keys) << "the person's keys are the question's or the page's";
        EXPECT_EQ(typing.till.text, fieldHolding(held).text);
    }
}

std::string entryCaseName(const testing::TestParamInfo<EntryCase>& info)
{
    static const char* const heldNames[]
        = {"Empty", "LeftoverSelected", "Leftover", "CursorMoved", "QuantityForTheCode"};
    const auto& [open, held, length, row] = info.param;
    return whereName(open) + "_" + heldNames[int(held)] + "_" + std::to_string(length) + "KeysAt"
        + std::to_string(row.pace) + "Ms";
}

INSTANTIATE_TEST_SUITE_P(Table, TillEntry,
                         testing::Combine(testing::Values(Open::Till, Open::Question, Open::RefusedPage),
                                          testing::Values(Held::Nothing, Held::LeftoverSelected, Held::Leftover,
                                                          Held::CursorMoved, Held::QuantityForTheCode),
                                          testing::ValuesIn(RunLengths), testing::ValuesIn(PaceRows)),
                         entryCaseName);

// A scanner types a capital as a keyboard does, and is set to one of three ways: a Shift before each capital, one
// Shift held over capitals in a row, or Caps Lock on before them and off after. The modifiers are no keys of the
// run: whatever it sends, the code is looked up whole, as one scan wherever it is typed, and by the run's own keys
// alone, so a Shift or a Caps Lock in the middle neither ends a run nor starts one. Each modifier is pressed a
// pace before its letter, as the slowest scanners send it.
enum class Capitals
{
    ShiftEach,
    ShiftHeld,
    CapsLock,
};

/** The keys a scanner sends for @p code, Enter included, its capitals sent as @p capitals says. */
QString keysOf(const QString& code, Capitals capitals)
{
    QString keys;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const bool capital = code.at(i).isUpper();
        const bool first = capital && (i == 0 || !code.at(i - 1).isUpper());
        const bool last = capital && (i + 1 == code.size() || !code.at(i + 1).isUpper());
        if (capital && (capitals == Capitals::ShiftEach || (first && capitals == Capitals::ShiftHeld)))
            keys += ShiftKey;
        if (first && capitals == Capitals::CapsLock)
            keys += CapsLockKey;
        keys += code.at(i);
        if (last && capitals == Capitals::CapsLock)
            keys += CapsLockKey;
    }
    return keys + u'\n';
}

const QString CodesWithLetters[] = {u"AB1234"_s, u"7501AB23"_s, u"CAMAZ01"_s, u"lote-12.5/A"_s};

using CapitalsCase = std::tuple<Open, Held, QString, Capitals, qint64>;

class TillCapitals : public testing::TestWithParam<CapitalsCase>
{
};

TEST_P(TillCapitals, ACodeIsLookedUpWholeWhateverTheScannerSendsForItsCapitals)
{
    const auto& [open, held, code, capitals, pace] = GetParam();
    Typing typing;
    const std::shared_ptr<TillTicketController::Turn> question = typing.openAt(open, held);
    const bool onTill = open == Open::Till;
    const QString keys = keysOf(code, capitals);
    for (qsizetype i = 0; i < keys.size(); ++i)
        typing.press(1000 + i * pace, keys.at(i), onTill);

    // The rule of the run counts the code's characters alone: short codes at a slow scanner's pace are a person's.
    const bool scanned = code.size() >= KeyRun::MinScanKeys || pace <= KeyRun::QuickGapMs;
    if (scanned) {
        EXPECT_EQ(typing.entered, QStringList {code});
        EXPECT_EQ(typing.question, QString());
    } else if (onTill) {
        EXPECT_EQ(typing.entered, QStringList {asTyped(held, code)});
    } else {
        EXPECT_EQ(typing.entered, QStringList {});
        EXPECT_EQ(typing.question, code) << "the person's keys are the question's or the page's";
    }
}

std::string capitalsCaseName(const testing::TestParamInfo<CapitalsCase>& info)
{
    static const char* const capitalsNames[] = {"ShiftEach", "ShiftHeld", "CapsLock"};
    const auto& [open, held, code, capitals, pace] = info.param;
    QString name = code;
    name.replace(u'-', u"Dash"_s).replace(u'.', u"Dot"_s).replace(u'/', u"Slash"_s);
    return whereName(open) + (held == Held::Nothing ? "_Empty_" : "_Leftover_") + name.toStdString() + "_"
        + capitalsNames[int(capitals)] + "At" + std::to_string(pace) + "Ms";
}

INSTANTIATE_TEST_SUITE_P(Table, TillCapitals,
                         testing::Combine(testing::Values(Open::Till, Open::Question, Open::RefusedPage),
                                          testing::Values(Held::Nothing, Held::Leftover),
                                          testing::ValuesIn(CodesWithLetters),
                                          testing::Values(Capitals::ShiftEach, Capitals::ShiftHeld,
                                                          Capitals::CapsLock),
                                          testing::Values(5, 30, 120)),
                         capitalsCaseName);

// "+" and "-" on the till: a character of a code only inside a scanner's run, right behind a key of a run begun by
// another key. A run begun by a sign is the cashier's, and so is a run of signs alone: tapped at any pace a hand
// taps, or held down (the window system's repeats flagged as such or not), each sign is a step of the selected line
// and no key of a run. In a question or on the refused page the same signs are that window's keys, at once.
enum class SignsAfter
{
    /** Nothing for a long while. */
    Rest,
    /** A scanner's code and its Enter, the first sign one pace behind the Enter. */
    AScan,
    /** A person's key a long while before. */
    APersonsKey,
};

struct SignRow
{
    std::string name;
    QString signs;
    /** Between two presses, in ms; for a held key, between two repeats. */
    qint64 pace;
    enum class Held
    {
        No,
        RepeatsFlagged,
        RepeatsUnflagged,
    };
    Held held = Held::No;
};

/** How long the window system waits, in ms, before a key held down starts repeating. */
constexpr qint64 RepeatDelayMs = 500;

std::vector<SignRow> signRows()
{
    std::vector<SignRow> rows;
    for (const qint64 pace : {40, 60, 90, 120, 130, 150, 180, 200, 250, 300}) {
        const std::string at = "At" + std::to_string(pace) + "Ms";
        rows.push_back({"Plus" + at, u"+++++"_s, pace});
        rows.push_back({"Minus" + at, u"-----"_s, pace});
        rows.push_back({"Mixed" + at, u"+-++--+"_s, pace});
    }
    for (const qint64 repeat : {30, 40}) {
        const std::string every = "Every" + std::to_string(repeat) + "Ms";
        rows.push_back({"PlusHeldRepeatsFlagged" + every, QString(10, u'+'), repeat, SignRow::Held::RepeatsFlagged});
        rows.push_back(
            {"PlusHeldRepeatsUnflagged" + every, QString(10, u'+'), repeat, SignRow::Held::RepeatsUnflagged});
        rows.push_back(
            {"MinusHeldRepeatsUnflagged" + every, QString(10, u'-'), repeat, SignRow::Held::RepeatsUnflagged});
    }
    return rows;
}

using SignCase = std::tuple<Open, SignsAfter, SignRow>;

class TillSigns : public testing::TestWithParam<SignCase>
{
};

TEST_P(TillSigns, ASignTappedOrHeldIsTheCashiersStepAndNeverTyped)
{
    const auto& [open, after, row] = GetParam();
    Typing typing;
    const std::shared_ptr<TillTicketController::Turn> question = typing.openAt(open, Held::Nothing);
    const bool onTill = open == Open::Till;
    const QString code = u"7503000000016"_s;
    qint64 at = 1000;
    if (after == SignsAfter::AScan) {
        for (const QChar key : QString(code + u'\n'))
            typing.press(at += 5, key, onTill);
    }
    if (after == SignsAfter::APersonsKey) {
        typing.press(at, u'7', onTill);
        typing.holdEnds(at + Hold);
        at += 2000;
    }
    const bool held = row.held != SignRow::Held::No;
    for (qsizetype i = 0; i < row.signs.size(); ++i) {
        at += held && i == 1 ? RepeatDelayMs : row.pace;
        typing.press(at, row.signs.at(i), onTill, i > 0 && row.held == SignRow::Held::RepeatsFlagged);
    }
    typing.holdEnds(at + Hold);

    const QString before = after == SignsAfter::APersonsKey ? u"7"_s : QString();
    EXPECT_EQ(typing.steps, onTill ? row.signs : QString()) << "every sign is a step on the till";
    EXPECT_EQ(typing.till.text, onTill ? before : QString()) << "no sign is typed into the till's field";
    EXPECT_EQ(typing.question, onTill ? QString() : before + row.signs);
    EXPECT_EQ(typing.entered, after == SignsAfter::AScan ? QStringList {code} : QStringList {});
}

std::string signCaseName(const testing::TestParamInfo<SignCase>& info)
{
    static const char* const afterNames[] = {"AfterARest", "AfterAScan", "AfterAPersonsKey"};
    const auto& [open, after, row] = info.param;
    return whereName(open) + "_" + afterNames[int(after)] + "_" + row.name;
}

INSTANTIATE_TEST_SUITE_P(Table, TillSigns,
                         testing::Combine(testing::Values(Open::Till, Open::Question, Open::RefusedPage),
                                          testing::Values(SignsAfter::Rest, SignsAfter::AScan, SignsAfter::APersonsKey),
                                          testing::ValuesIn(signRows())),
                         signCaseName);

// The other side of the rule: signs inside a run begun by another key are the code's, at any scanner's pace, and
// the code is entered whole, whatever the field held; no line takes a step.
struct CodeWithSigns
{
    const char* name;
    /** "\n" is Enter; ⇧ a Shift pressed for the capital behind it. */
    QString keys;
    QStringList entered;
};

using CodeWithSignsCase = std::tuple<Held, qint64, CodeWithSigns>;

class TillCodeSigns : public testing::TestWithParam<CodeWithSignsCase>
{
};

TEST_P(TillCodeSigns, ASignInsideARunBegunByAnotherKeyIsTheCodes)
{
    const auto& [held, pace, row] = GetParam();
    Typing typing;
    typing.openAt(Open::Till, held);
    for (qsizetype i = 0; i < row.keys.size(); ++i)
        typing.press(1000 + i * pace, row.keys.at(i), true);

    // A quantity typed for the code is the code's, whoever typed the code.
    QStringList entered;
    for (const QString& text : row.entered)
        entered << (held == Held::QuantityForTheCode ? u"3*"_s + text : text);
    EXPECT_EQ(typing.entered, entered);
    EXPECT_EQ(typing.steps, QString());
    EXPECT_EQ(typing.till.text, QString());
}

std::string codeSignsCaseName(const testing::TestParamInfo<CodeWithSignsCase>& info)
{
    static const char* const heldNames[]
        = {"Empty", "LeftoverSelected", "Leftover", "CursorMoved", "QuantityForTheCode"};
    const auto& [held, pace, row] = info.param;
    return std::string(heldNames[int(held)]) + "_" + row.name + "At" + std::to_string(pace) + "Ms";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TillCodeSigns,
    testing::Combine(testing::Values(Held::Nothing, Held::LeftoverSelected, Held::QuantityForTheCode),
                     testing::Values(5, 30, 60, 80, 120, 150),
                     testing::Values(CodeWithSigns {"RDash1", u"⇧R-1\n"_s, {u"R-1"_s}},
                                     CodeWithSigns {"APlusB", u"⇧A+⇧B\n"_s, {u"A+B"_s}},
                                     CodeWithSigns {"OneSlashTwo", u"1/2\n"_s, {u"1/2"_s}},
                                     CodeWithSigns {"ThreeDotFive", u"3.5\n"_s, {u"3.5"_s}},
                                     CodeWithSigns {"SignsThroughout", u"lote-12.5/⇧A+-3\n"_s, {u"lote-12.5/A+-3"_s}},
                                     CodeWithSigns {"EndingInASign", u"75012-\n"_s, {u"75012-"_s}})),
    codeSignsCaseName);

// A question opens while a code is on its way to the till: the code stays the till's across a key the busy machine
// delayed, a sign as much as any other key, and is typed whole into the till's field.
TEST(TillTicketControllerTest, ASignDelayedInsideACodeGoingToTheTillIsTheCodes)
{
    Typing typing;
    typing.openAt(Open::Till, Held::Nothing);
    typing.press(1000, u'7', true);
    const auto question = typing.controller.askCashier();
    qint64 at = 1000;
    for (const QChar key : u"501-0002-3"_s)
        typing.press(at += key == u'-' && at == 1015 ? 250 : 5, key, false);
    EXPECT_EQ(typing.till.text, u"7501-0002-3"_s);
    EXPECT_EQ(typing.question, QString());
    EXPECT_EQ(typing.steps, QString());
}

// One burst of codes on the till: rice, the cheese sold by the kg, beans, an unknown code and sugar. The
// cheese asks its question while the beans' code is on its way. The question shows only once the keys have
// rested, so no key of the burst meets a window taking the keyboard: every key reaches its own code, at
// the till, and the cashier answers the question afterwards.
class TillQuestionInABurst : public testing::TestWithParam<qint64>
{
};

TEST_P(TillQuestionInABurst, TheQuestionShowsOnceTheKeysRestAndEveryKeyReachesItsCode)
{
    const qint64 pace = GetParam();
    Typing typing;
    typing.controller.setOpenTickets({u"A"_s});
    const QString burst = u"7503000000016\n7504000000013\n7503000000023\n7509999999997\n7503000000030\n"_s;
    const qsizetype beansSecondKey = burst.indexOf(u"7503000000023"_s) + 1;
    std::shared_ptr<TillTicketController::Turn> question;
    bool shown = false;
    qint64 at = 1000;
    for (qsizetype i = 0; i < burst.size(); ++i, at += pace) {
        if (i == beansSecondKey)
            question = typing.controller.askCashier();
        typing.now = at;
        shown = shown || (question && !typing.controller.questionWaitMs(at));
        typing.press(at, burst.at(i), !shown);
    }
    EXPECT_FALSE(shown) << "the question waits while keys come";
    const qint64 lastKey = at - pace;
    typing.now = lastKey + TillTicketController::QuestionRestMs - 1;
    EXPECT_TRUE(typing.controller.questionWaitMs(typing.now).has_value());
    typing.now = lastKey + TillTicketController::QuestionRestMs;
    EXPECT_EQ(typing.controller.questionWaitMs(typing.now), std::nullopt) << "the keys rest: the question shows";

    typing.press(lastKey + 2000, u'1', false);
    typing.holdEnds(lastKey + 2000 + Hold);
    typing.press(lastKey + 2500, u'\n', false);
    EXPECT_EQ(typing.entered,
              (QStringList {u"7503000000016"_s, u"7504000000013"_s, u"7503000000023"_s, u"7509999999997"_s,
                            u"7503000000030"_s}));
    EXPECT_EQ(typing.question, u"1"_s);
}

std::string burstCaseName(const testing::TestParamInfo<qint64>& row)
{
    return "At" + std::to_string(row.param) + "Ms";
}

INSTANTIATE_TEST_SUITE_P(Paces, TillQuestionInABurst, testing::Values(5, 30, 120), burstCaseName);

// Only a timer looking on time shows a question: the keys already queued for the window are taken before it
// fires. One that fires late saw a stalled thread, with keys pressed meanwhile maybe still queued behind it:
// the question looks again once they have arrived.
TEST(TillTicketControllerTest, AQuestionShowsOnlyWhenATimerLooksOnTime)
{
    Keys keys;
    keys.controller.setOpenTickets({u"A"_s});
    const auto question = keys.controller.askCashier();
    code(1000, 5)(keys);
    const qint64 due = 1000 + 13 * 5 + TillTicketController::QuestionRestMs;
    keys.now = due;
    EXPECT_EQ(keys.controller.questionWaitMs(due), std::nullopt);
    keys.now = due + TillTicketController::HoldLateMs;
    EXPECT_EQ(keys.controller.questionWaitMs(due), TillTicketController::HoldRecheckMs);
    EXPECT_EQ(keys.controller.questionWaitMs(), TillTicketController::HoldRecheckMs) << "the first look, no timer's";
}

TEST(TillTicketControllerTest, ACommandOrAPauseBeforeEnterEndsNoScan)
{
    Keys keys;
    keys.controller.setOpenTickets({u"A"_s});
    code(1000, 5)(keys);
    ASSERT_TRUE(keys.controller.lastEnterEndedScan());
    command(1100)(keys);
    EXPECT_FALSE(keys.controller.lastEnterEndedScan()) << "only the Enter that ends the run says it";
    for (int i = 0; i < 13; ++i)
        keys.press(2000 + i * 5, Kind::Typing, true);
    keys.press(2000 + 12 * 5 + 400, Kind::Enter, true);
    EXPECT_FALSE(keys.controller.lastEnterEndedScan()) << "an Enter after a pause is a person's";
}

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
