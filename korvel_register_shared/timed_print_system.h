#pragma once

#include "korvel_register_shared/printer_catalogue.h"
#include "korvel_register_shared/raw_print_service.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

/**
 * The print system asked with a time limit. A print server that stops answering keeps a call inside
 * the system's library for a minute or more; here each call runs on a thread of its own and the caller
 * waits for it at most its limit, then gets a Spanish failure. While a call that ran out of time is
 * still inside the library, later calls fail at once instead of piling up more stuck threads. A job
 * that ran out of time is withdrawn, so the answer the caller got (not printed) stays true.
 *
 * Within one print (PrintUnderWay: the printer's lookup, then the job) the printing limit is the whole
 * print's, counted from its start: the job gets what the lookup left, and the lookup keeps its own
 * shorter limit.
 *
 * The caller still waits up to the limit: call it off the UI thread. Safe from several threads.
 */
class TimedPrintSystem : public PrinterCatalogue, public RawPrintService
{
public:
    struct Limits
    {
        std::chrono::milliseconds listing {std::chrono::seconds(5)};
        /** A job's limit, or a whole print's with its lookup. */
        std::chrono::milliseconds printing {std::chrono::seconds(10)};
    };

    /** What became of a job whose caller had been told it did not print. */
    enum class LatePrint
    {
        /** The system printed it before it could be cancelled. */
        Printed,
        /** The system had begun sending it to the printer when it was cancelled, or could not say. */
        MayHavePrinted,
    };
    /** Told the name of a job given up on that reached, or may have reached, the printer after all. */
    using LatePrintReport = std::function<void(const QString& jobName, LatePrint what)>;

    TimedPrintSystem(std::shared_ptr<PrinterCatalogue> catalogue, std::shared_ptr<RawPrintService> printService,
                     Limits limits);
    TimedPrintSystem(std::shared_ptr<PrinterCatalogue> catalogue, std::shared_ptr<RawPrintService> printService);

    /**
     * Throws ThermalPrinterException when the system does not answer within the listing limit (or what
     * is left of the print's).
     */
    QList<InstalledPrinter> installedPrinters() override;
    using RawPrintService::printRaw;
    /**
     * Answers a Spanish cause when the system does not answer within the printing limit (within a print,
     * what is left of it), and withdraws the job then: when the system answers later, the job is
     * cancelled rather than printed.
     */
    QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                     const PrintWithdrawal& withdrawal) override;

    /**
     * Where a job given up on that the system printed, or had begun, before it could be cancelled is
     * reported; called on a thread of this object. Set it before the first print.
     */
    void setLatePrintReport(LatePrintReport report);

    /** The cause given when the system did not answer in time (a clause, as printRaw answers it). */
    static QString noAnswerCause(std::chrono::milliseconds limit);
    /** The cause given while an earlier call is still without an answer. */
    static QString stillStuckCause();

private:
    /** What is left of the printing limit for the print under way on this thread; nothing outside one. */
    std::optional<std::chrono::milliseconds> printTimeLeft() const;

    std::shared_ptr<PrinterCatalogue> _catalogue;
    std::shared_ptr<RawPrintService> _printService;
    Limits _limits;
    LatePrintReport _latePrintReport;
    /** Calls that ran out of time and have not come back from the system yet. */
    std::shared_ptr<std::atomic<int>> _stuckCalls = std::make_shared<std::atomic<int>>(0);
};

} // namespace korvel
