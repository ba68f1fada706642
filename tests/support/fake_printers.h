#pragma once

#include "korvel_register_shared/printer_catalogue.h"
#include "korvel_register_shared/raw_print_service.h"

#include <QMutex>
#include <QMutexLocker>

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

} // namespace korvel::test
