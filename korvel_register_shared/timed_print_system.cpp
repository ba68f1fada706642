#include "korvel_register_shared/timed_print_system.h"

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

/**
 * Runs @p call on a thread of its own and waits for it at most @p limit. Nothing when it ran out of
 * time: @p giveUp runs, and the thread is left to finish on its own, keeping what @p call captured
 * alive, and counts in @p stuck until it does (an answer that came while giving up is still given).
 * A throw inside @p call reaches the caller.
 */
template <typename T, typename Call>
std::optional<T> answerWithin(Call call, std::chrono::milliseconds limit,
                              const std::shared_ptr<std::atomic<int>>& stuck, const std::function<void()>& giveUp = {})
{
    auto answer = std::make_shared<std::promise<T>>();
    auto phase = std::make_shared<std::atomic<int>>(Running);
    std::future<T> future = answer->get_future();
    std::thread([answer, phase, stuck, call = std::move(call)]() mutable {
        try {
            answer->set_value(call());
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
        if (phase->exchange(Answered) == Abandoned)
            --*stuck;
    }).detach();
    if (future.wait_for(limit) == std::future_status::ready)
        return future.get();
    if (giveUp)
        giveUp();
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
    std::optional<QList<InstalledPrinter>> printers = answerWithin<QList<InstalledPrinter>>(
        [catalogue = _catalogue] { return catalogue->installedPrinters(); }, _limits.listing, _stuckCalls);
    if (!printers)
        throw ThermalPrinterException(listingFailure(noAnswerCause(_limits.listing)));
    return *std::move(printers);
}

QString TimedPrintSystem::printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                                   const PrintWithdrawal&)
{
    if (*_stuckCalls > 0)
        return stillStuckCause();
    // Past the limit the caller is told the ticket did not print, so the job is withdrawn then: a system
    // that answers later has it cancelled, never printed.
    auto withdrawal = std::make_shared<PrintWithdrawal>();
    std::optional<QString> answer = answerWithin<QString>(
        [service = _printService, printerName, jobName, bytes, withdrawal] {
            return service->printRaw(printerName, jobName, bytes, *withdrawal);
        },
        _limits.printing, _stuckCalls, [withdrawal] { withdrawal->withdraw(); });
    if (!answer || *answer == withdrawnCause())
        return noAnswerCause(_limits.printing);
    return *answer;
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
