#pragma once

#include "korvel_register_shared/raw_print_service.h"

namespace korvel {

/**
 * Raw printing through the CUPS C API: the queue name, job name and bytes go to the scheduler as
 * arguments of its requests (no command line is built). Safe to use from several threads: CUPS keeps
 * its default connection per thread.
 */
class CupsRawPrintService : public RawPrintService
{
public:
    /** @p server: a scheduler address or socket path; empty means the system's default scheduler. */
    explicit CupsRawPrintService(QString server = {});

    using RawPrintService::printRaw;
    /**
     * The job is made on hold and let go only when its document is in and @p withdrawal has not
     * withdrawn it; a job withdrawn before then is cancelled and never reaches the printer.
     */
    QString printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                     const PrintWithdrawal& withdrawal) override;

private:
    QString _server;
};

} // namespace korvel
