#pragma once

#include "korvel_register_shared/printer_catalogue.h"
#include "korvel_register_shared/raw_print_service.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>
#include <chrono>
#include <thread>

namespace korvel::test {

/** A printer catalogue that lists what the test puts in it. */
class FakePrinterCatalogue : public PrinterCatalogue
{
public:
    QList<InstalledPrinter> printers;

    QList<InstalledPrinter> installedPrinters() override { return printers; }
};

/** Records every raw job and answers with what the test chose; safe from any thread. */
class FakeRawPrintService : public RawPrintService
{
public:
    struct Job
    {
        QString printerName;
        QString jobName;
        QByteArray bytes;
    };

    using RawPrintService::printRaw;
    QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                     const PrintWithdrawal&) override
    {
        QMutexLocker lock(&_mutex);
        _jobs.append({printerName, jobName, bytes});
        return _answer;
    }

    void setAnswer(const QString& answer)
    {
        QMutexLocker lock(&_mutex);
        _answer = answer;
    }
    QList<Job> jobs() const
    {
        QMutexLocker lock(&_mutex);
        return _jobs;
    }

private:
    mutable QMutex _mutex;
    QString _answer = ok();
    QList<Job> _jobs;
};

/**
 * A print system that stopped answering (a print server stopped or gone): every call waits until the
 * test calls release(), which it must do before the end so that the waiting threads finish. With
 * listingAnswers set, only the jobs wait, as on a busy scheduler that still lists its printers (after
 * listingTakes). Once
 * released, a job prints unless its caller withdrew it, as a scheduler that honours a cancel does
 * (see answerWhenWithdrawn).
 * Records the threads that asked it and the jobs that printed.
 */
class SilentPrintSystem : public PrinterCatalogue, public RawPrintService
{
public:
    QList<InstalledPrinter> printers {{QStringLiteral("termica"), QStringLiteral("termica"), true}};
    bool listingAnswers = false;
    /** How long an answered listing takes. */
    std::chrono::milliseconds listingTakes {0};
    /**
     * The answer to a job withdrawn once released: withdrawnCause() as a scheduler that cancels it in time,
     * ok() when it printed before the cancel came (it is then recorded as printed), mayHavePrintedCause()
     * when it had begun it.
     */
    QString answerWhenWithdrawn = withdrawnCause();

    QList<InstalledPrinter> installedPrinters() override
    {
        if (!listingAnswers)
            waitForRelease();
        else
            std::this_thread::sleep_for(listingTakes);
        return printers;
    }
    using RawPrintService::printRaw;
    QString printRaw(const QString&, const QString& jobName, const QByteArray&,
                     const PrintWithdrawal& withdrawal) override
    {
        waitForRelease();
        QMutexLocker lock(&_mutex);
        ++_answered;
        if (withdrawal.withdrawn() && answerWhenWithdrawn != ok())
            return answerWhenWithdrawn;
        _printed.append(jobName);
        return ok();
    }

    void release()
    {
        QMutexLocker lock(&_mutex);
        _released = true;
        _answer.wakeAll();
    }
    int calls() const
    {
        QMutexLocker lock(&_mutex);
        return int(_askingThreads.size());
    }
    bool askedOn(std::thread::id thread) const
    {
        QMutexLocker lock(&_mutex);
        return _askingThreads.contains(thread);
    }
    /** Jobs that came back from the system, printed or not. */
    int answeredJobs() const
    {
        QMutexLocker lock(&_mutex);
        return _answered;
    }
    /** The names of the jobs that printed. */
    QStringList printed() const
    {
        QMutexLocker lock(&_mutex);
        return _printed;
    }

private:
    void waitForRelease()
    {
        QMutexLocker lock(&_mutex);
        _askingThreads.append(std::this_thread::get_id());
        while (!_released)
            _answer.wait(&_mutex);
    }

    mutable QMutex _mutex;
    QWaitCondition _answer;
    bool _released = false;
    QList<std::thread::id> _askingThreads;
    int _answered = 0;
    QStringList _printed;
};

} // namespace korvel::test
