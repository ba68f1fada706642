#pragma once

#include "korvel_register_shared/printer_catalogue.h"
#include "korvel_register_shared/raw_print_service.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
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

    QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes) override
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
 * test calls release(), which it must do before the end so that the waiting threads finish. Records the
 * threads that asked it.
 */
class SilentPrintSystem : public PrinterCatalogue, public RawPrintService
{
public:
    QList<InstalledPrinter> printers {{QStringLiteral("termica"), QStringLiteral("termica"), true}};

    QList<InstalledPrinter> installedPrinters() override
    {
        waitForRelease();
        return printers;
    }
    QString printRaw(const QString&, const QString&, const QByteArray&) override
    {
        waitForRelease();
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
};

} // namespace korvel::test
