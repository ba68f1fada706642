#include "korvel_register_shared/timed_print_system.h"

#include "korvel_register_shared/print_under_way.h"
#include "korvel_register_shared/printer_settings.h"

#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace korvel {

namespace {

enum Phase
{
    Running,
    Answered,
    Abandoned,
};

/** What to do about a call that ran out of time. */
template <typename T> struct WhenGivenUp
{
    /** Runs on the caller's thread as it stops waiting. */
    std::function<void()> giveUp;
    /** Runs on the call's thread with the answer that came after all. */
    std::function<void(const T&)> lateAnswer;
};

/**
 * Runs @p call on a thread of its own and waits for it at most @p limit. Nothing when it ran out of
 * time: @p whenGivenUp's giveUp runs, and the thread is left to finish on its own, keeping what @p call
 * captured alive, and counts in @p stuck until it does; its answer then goes to lateAnswer (an answer
 * that came while giving up is still given to the caller). A throw inside @p call reaches the caller.
 */
template <typename T, typename Call>
std::optional<T> answerWithin(Call call, std::chrono::milliseconds limit,
                              const std::shared_ptr<std::atomic<int>>& stuck, WhenGivenUp<T> whenGivenUp = {})
{
    auto answer = std::make_shared<std::promise<T>>();
    auto phase = std::make_shared<std::atomic<int>>(Running);
    std::future<T> future = answer->get_future();
    std::thread([answer, phase, stuck, late = whenGivenUp.lateAnswer, call = std::move(call)]() mutable {
        std::optional<T> value;
        try {
            value = call();
            answer->set_value(*value);
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
        if (phase->exchange(Answered) == Abandoned) {
            if (value && late)
                late(*value);
            --*stuck;
        }
    }).detach();
    if (future.wait_for(limit) == std::future_status::ready)
        return future.get();
    if (whenGivenUp.giveUp)
        whenGivenUp.giveUp();
    ++*stuck;
    if (phase->exchange(Abandoned) == Answered) {
        // It answered while we gave up: that answer is the truth the caller gets.
        --*stuck;
        return future.get();
    }
    return std::nullopt;
}

QString listingFailure(const QString& cause)
{
    return cause.left(1).toUpper() + cause.mid(1)
        + QStringLiteral(". Revisa que la impresora y su servidor estén encendidos y conectados.");
}

} // namespace

TimedPrintSystem::TimedPrintSystem(std::shared_ptr<PrinterCatalogue> catalogue,
                                   std::shared_ptr<RawPrintService> printService, Limits limits)
    : _catalogue(std::move(catalogue))
    , _printService(std::move(printService))
    , _limits(limits)
{ }

TimedPrintSystem::TimedPrintSystem(std::shared_ptr<PrinterCatalogue> catalogue,
                                   std::shared_ptr<RawPrintService> printService)
    : TimedPrintSystem(std::move(catalogue), std::move(printService), Limits {})
{ }

QList<InstalledPrinter> TimedPrintSystem::installedPrinters()
{
    if (*_stuckCalls > 0)
        throw ThermalPrinterException(listingFailure(stillStuckCause()));
    // Within a print that has less time left than a listing's limit, its time is the limit and is named.
    const std::optional<std::chrono::milliseconds> printLeft = printTimeLeft();
    const bool printEndsFirst = printLeft && *printLeft < _limits.listing;
    const std::chrono::milliseconds limit = printEndsFirst ? *printLeft : _limits.listing;
    std::optional<QList<InstalledPrinter>> printers = answerWithin<QList<InstalledPrinter>>(
        [catalogue = _catalogue] { return catalogue->installedPrinters(); }, limit, _stuckCalls);
    if (!printers)
        throw ThermalPrinterException(
            listingFailure(noAnswerCause(printEndsFirst ? _limits.printing : _limits.listing)));
    return *std::move(printers);
}

QString TimedPrintSystem::printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                                   const PrintWithdrawal&)
{
    if (*_stuckCalls > 0)
        return stillStuckCause();
    // Within a print, the job has what its lookup left; when nothing is left it is not sent at all.
    const std::chrono::milliseconds limit = printTimeLeft().value_or(_limits.printing);
    if (limit <= std::chrono::milliseconds::zero())
        return noAnswerCause(_limits.printing);
    // Past the limit the caller is told the ticket did not print, so the job is withdrawn then: a system
    // that answers later has it cancelled, never printed.
    // A job the system had printed, or had begun, before it could be cancelled is reported, so the cashier
    // learns it before printing it again.
    auto withdrawal = std::make_shared<PrintWithdrawal>();
    const WhenGivenUp<QString> whenGivenUp {[withdrawal] { withdrawal->withdraw(); },
                                            [report = _latePrintReport, jobName](const QString& lateAnswer) {
                                                if (!report)
                                                    return;
                                                if (lateAnswer == ok())
                                                    report(jobName, LatePrint::Printed);
                                                else if (lateAnswer == mayHavePrintedCause())
                                                    report(jobName, LatePrint::MayHavePrinted);
                                            }};
    std::optional<QString> answer
        = answerWithin<QString>([service = _printService, printerName, jobName, bytes,
                                 withdrawal] { return service->printRaw(printerName, jobName, bytes, *withdrawal); },
                                limit, _stuckCalls, whenGivenUp);
    if (!answer || *answer == withdrawnCause())
        return noAnswerCause(_limits.printing);
    return *answer;
}

std::optional<std::chrono::milliseconds> TimedPrintSystem::printTimeLeft() const
{
    const std::optional<PrintUnderWay::TimePoint> start = PrintUnderWay::startedAt();
    if (!start)
        return std::nullopt;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *start);
    return std::max(std::chrono::milliseconds::zero(), _limits.printing - spent);
}

void TimedPrintSystem::setLatePrintReport(LatePrintReport report)
{
    _latePrintReport = std::move(report);
}

QString TimedPrintSystem::noAnswerCause(std::chrono::milliseconds limit)
{
    const auto seconds = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    return QStringLiteral("el servicio de impresión no respondió en %1 s").arg(seconds);
}

QString TimedPrintSystem::stillStuckCause()
{
    return QStringLiteral("el servicio de impresión sigue sin responder");
}

} // namespace korvel
