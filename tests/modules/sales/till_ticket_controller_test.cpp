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
