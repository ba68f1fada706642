/*
 * Checks a wrapper that puts time limits on a printer catalogue and a raw print service. A listing
 * fails by exception, a print by returning its cause, with RawPrintService::ok() for success. A
 * call past its limit is given up on but stays inside the system, and until it returns later calls
 * fail at once without reaching it. When the late answer to a given-up print says that the job
 * printed or may have printed, a report callback is told. SilentPrintSystem stands in for the
 * stuck system and holds calls until release().
 */
#include "korvel_register_shared/print_under_way.h"
#include "korvel_register_shared/printer_settings.h"
#include "korvel_register_shared/timed_print_system.h"
#include "support/event_loop.h"
#include "support/fake_printers.h"

#include <QMutex>
#include <QMutexLocker>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/** A catalogue that fails as a broken system library would. */
class FailingCatalogue : public PrinterCatalogue
{
public:
    QList<InstalledPrinter> installedPrinters() override { throw ThermalPrinterException(u"sin servicio"_s); }
};

// Gives the text of the failure, or an empty string when the listing succeeds, so that a test can
// compare either in one line.
QString listingError(TimedPrintSystem& system)
{
    try {
        system.installedPrinters();
    } catch (const KorvelError& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(TimedPrintSystemTest, AnswersWithinTheLimitPassThrough)
{
    auto catalogue = std::make_shared<test::FakePrinterCatalogue>();
    catalogue->printers = {{u"termica"_s, u"termica"_s, true}};
    auto printService = std::make_shared<test::FakeRawPrintService>();
    printService->setAnswer(u"sin papel"_s);
    // Limits of 10 s leave ample room for fakes that answer directly, so a slow machine doesn't
    // trip them.
    TimedPrintSystem system(catalogue, printService, {.listing = 10s, .printing = 10s});

    EXPECT_EQ(system.installedPrinters(), catalogue->printers);
    // A refusal from the print service is an answer like any other and has to come back word for
    // word.
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Prueba"_s, "bytes"), u"sin papel"_s);
    ASSERT_EQ(printService->jobs().size(), 1);
    EXPECT_EQ(printService->jobs()[0].bytes, "bytes");

    TimedPrintSystem failing(std::make_shared<FailingCatalogue>(), printService, {.listing = 10s, .printing = 10s});
    EXPECT_EQ(listingError(failing), u"sin servicio"_s) << "the system's own error reaches the caller";
}

TEST(TimedPrintSystemTest, ASystemThatNeverAnswersFailsAtTheLimitAndHoldsBackLaterCallsUntilItComesBack)
{
    auto silent = std::make_shared<test::SilentPrintSystem>();
    // One object plays both parts, so a held listing stands in the way of printing as well.
    TimedPrintSystem system(silent, silent, {.listing = 20ms, .printing = 30ms});

    // The limit is 20 ms, yet the message names 1 s: a limit below a second is still told as a
    // whole one.
    EXPECT_EQ(listingError(system),
              u"El servicio de impresión no respondió en 1 s. Revisa que la impresora y su servidor estén "
              u"encendidos y conectados."_s);
    EXPECT_FALSE(silent->askedOn(std::this_thread::get_id())) << "the caller's thread never waits inside the system";

    // The stuck call is still inside the system: later calls fail at once without asking it again.
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Prueba"_s, "bytes"), TimedPrintSystem::stillStuckCause());
    EXPECT_TRUE(listingError(system).startsWith(u"El servicio de impresión sigue sin responder."_s));
    // Three calls were made and one got through; the print and the second listing failed without
    // reaching the system.
    EXPECT_EQ(silent->calls(), 1);

    silent->release();
    ASSERT_TRUE([&] {
        // The stuck call needs a moment to return after its release, so a listing that still fails
        // is tried again, up to 500 times 10 ms apart, about 5 s.
        for (int attempt = 0; attempt < 500; ++attempt) {
            try {
                return !system.installedPrinters().isEmpty();
            } catch (const KorvelError&) {
                std::this_thread::sleep_for(10ms);
            }
        }
        return false;
    }()) << "once the stuck call comes back, the system is asked again";
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Prueba"_s, "bytes"), RawPrintService::ok());
}

TEST(TimedPrintSystemTest, APrintThatNeverAnswersGivesItsCause)
{
    auto silent = std::make_shared<test::SilentPrintSystem>();
    TimedPrintSystem system(silent, silent, {.listing = 5s, .printing = 20ms});
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Prueba"_s, "bytes"), u"el servicio de impresión no respondió en 1 s"_s);
    // Lets the held call come back instead of staying blocked after the test.
    silent->release();
}

TEST(TimedPrintSystemTest, WithinAPrintNoCallWaitsPastThePrintsLimit)
{
    // The listing's own limit would be 5 s; the print has 200 ms in all, and its limit is the one named.
    auto silent = std::make_shared<test::SilentPrintSystem>();
    TimedPrintSystem stuck(silent, silent, {.listing = 5s, .printing = 200ms});
    {
        // Never read: its lifetime marks the print, and calls made meanwhile share the time
        // counted from its start. The inner block ends it before the second half begins a print of
        // its own.
        const PrintUnderWay print;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(listingError(stuck),
                  u"El servicio de impresión no respondió en 1 s. Revisa que la impresora y su servidor estén "
                  u"encendidos y conectados."_s);
        // 2 s lies well above the 200 ms of the print and well below the 5 s of the listing, so
        // the elapsed time tells which limit was applied.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    silent->release();

    // A lookup that used up the print's time leaves the job unsent.
    auto catalogue = std::make_shared<test::FakePrinterCatalogue>();
    auto printService = std::make_shared<test::FakeRawPrintService>();
    TimedPrintSystem system(catalogue, printService, {.listing = 5s, .printing = 20ms});
    const PrintUnderWay print;
    // The print's 20 ms run out during these 30 ms, so printRaw has no time left and must not
    // start the job.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Prueba"_s, "bytes"), u"el servicio de impresión no respondió en 1 s"_s);
    EXPECT_TRUE(printService->jobs().isEmpty());
}

struct LateAnswerCase
{
    const char* name;
    /** What the scheduler answers of the job given up on once it is released. */
    QString answerWhenWithdrawn;
    /** What printed of the job given up on. */
    QStringList printedLate;
    /** What the cashier was told of it after the answer at the limit. */
    QList<TimedPrintSystem::LatePrint> told;
};

void PrintTo(const LateAnswerCase& row, std::ostream* out)
{
    *out << row.name;
}

class TimedPrintLateAnswerTest : public testing::TestWithParam<LateAnswerCase>
{
};

TEST_P(TimedPrintLateAnswerTest, AJobGivenUpOnIsCancelledWhenTheSystemAnswersLateOrReportedWhenItMayHavePrinted)
{
    // A busy scheduler: it lists its printers at once but holds the job until released.
    auto busy = std::make_shared<test::SilentPrintSystem>();
    // The listing has to answer, or it would be the call that gets stuck and the print job would
    // never reach the scheduler.
    busy->listingAnswers = true;
    busy->answerWhenWithdrawn = GetParam().answerWhenWithdrawn;
    TimedPrintSystem system(busy, busy, {.listing = 5s, .printing = 20ms});
    // Lets the report run on a thread other than the test's: both lists are written and read under
    // this mutex.
    QMutex reportedMutex;
    QStringList reported;
    QList<TimedPrintSystem::LatePrint> told;
    system.setLatePrintReport([&](const QString& jobName, TimedPrintSystem::LatePrint what) {
        QMutexLocker lock(&reportedMutex);
        reported << jobName;
        told << what;
    });
    EXPECT_EQ(system.installedPrinters(), busy->printers);
    EXPECT_EQ(system.printRaw(u"termica"_s, u"Korvel POS V000001"_s, "ticket"),
              u"el servicio de impresión no respondió en 1 s"_s);

    busy->release();
    // Once the late answer is in, the system is asked again and the next job prints.
    QString answer;
    ASSERT_TRUE(test::waitUntil([&] {
        // Once an attempt is ok the job isn't sent again, so V000002 can't print twice. Attempts
        // made while the first job is still held are turned away before they reach the scheduler.
        if (answer != RawPrintService::ok())
            answer = system.printRaw(u"termica"_s, u"Korvel POS V000002"_s, "ticket");
        return answer == RawPrintService::ok();
    }));
    EXPECT_EQ(busy->printed(), GetParam().printedLate + QStringList {u"Korvel POS V000002"_s})
        << "the caller was told the job did not print: it prints later only when the cancel came too late";
    QMutexLocker lock(&reportedMutex);
    EXPECT_EQ(told, GetParam().told);
    // Attempts for V000002 that were turned away leave no report, since nothing of them was sent.
    EXPECT_EQ(reported, GetParam().told.isEmpty() ? QStringList() : QStringList {u"Korvel POS V000001"_s});
}

// A job withdrawn in time needs no report: the caller was already told that it didn't print. In
// the other two rows that answer was wrong or may have been, so the report has to correct it.
INSTANTIATE_TEST_SUITE_P(Schedulers, TimedPrintLateAnswerTest,
                         testing::Values(LateAnswerCase {"CancelsTheJob", RawPrintService::withdrawnCause(), {}, {}},
                                         LateAnswerCase {"HadPrintedItAlready",
                                                         RawPrintService::ok(),
                                                         {u"Korvel POS V000001"_s},
                                                         {TimedPrintSystem::LatePrint::Printed}},
                                         LateAnswerCase {"HadBegunIt",
                                                         RawPrintService::mayHavePrintedCause(),
                                                         {},
                                                         {TimedPrintSystem::LatePrint::MayHavePrinted}}),
                         [](const testing::TestParamInfo<LateAnswerCase>& row) { return std::string(row.param.name); });
