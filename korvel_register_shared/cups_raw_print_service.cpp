#include "korvel_register_shared/cups_raw_print_service.h"

#include <cups/cups.h>

namespace korvel {

namespace {

// The scheduler's own text is English and meant for administrators: the cashier reads its cause.
QString lastCupsError()
{
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("la impresora ya no está instalada en el sistema");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("la impresora no está aceptando trabajos; actívala en la configuración de "
                              "impresoras del sistema");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return QStringLiteral("este usuario no tiene permiso para imprimir en esa impresora");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
        return QStringLiteral("el servicio de impresión no está disponible por ahora");
    case IPP_STATUS_ERROR_DEVICE:
        return QStringLiteral("la impresora no respondió; revisa el cable y el papel");
    case IPP_STATUS_ERROR_INTERNAL: // what an unknown queue and a broken connection both give
        return QStringLiteral("el servicio de impresión no encontró la impresora o no pudo recibir el trabajo");
    default:
        break;
    }
    return QStringLiteral("el servicio de impresión rechazó el trabajo (código 0x%1)")
        .arg(static_cast<int>(cupsLastError()), 4, 16, QLatin1Char('0'));
}

// A connection to the given scheduler, closed when it goes out of scope; the thread's default
// connection when no scheduler is named.
class CupsConnection
{
public:
    explicit CupsConnection(const QString& server)
    {
        if (server.isEmpty())
            return;
        const QByteArray host = server.toUtf8();
        _http = httpConnect2(host.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        _failed = _http == nullptr;
    }
    ~CupsConnection()
    {
        if (_http)
            httpClose(_http);
    }
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    bool failed() const { return _failed; }
    http_t* http() const { return _http; }

private:
    http_t* _http = CUPS_HTTP_DEFAULT;
    bool _failed = false;
};

// Lets a job made on hold print.
bool releaseJob(http_t* http, int job)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", job);
    ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(http, request, "/jobs/"));
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace

CupsRawPrintService::CupsRawPrintService(QString server)
    : _server(std::move(server))
{ }

QString CupsRawPrintService::printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes,
                                     const PrintWithdrawal& withdrawal)
{
    CupsConnection connection(_server);
    if (connection.failed())
        return lastCupsError();
    http_t* http = connection.http();
    const QByteArray queue = printerName.toUtf8();
    const QByteArray title = jobName.toUtf8();
    // The job is made on hold and let go only once its whole document is in and the caller still waits
    // for it: a job withdrawn meanwhile is cancelled before a byte of it reaches the printer.
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("job-hold-until", "indefinite", 0, &options);
    const int job = cupsCreateJob(http, queue.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        return lastCupsError();
    const auto cancelled = [&](const QString& answer) {
        cupsCancelJob2(http, queue.constData(), job, 0);
        return answer;
    };
    if (withdrawal.withdrawn())
        return cancelled(RawPrintService::withdrawnCause());
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
        return cancelled(lastCupsError());
    const bool written
        = cupsWriteRequestData(http, bytes.constData(), static_cast<size_t>(bytes.size())) == HTTP_STATUS_CONTINUE;
    // The document is always finished, so the scheduler's answer is read even after a failed write.
    const ipp_status_t finished = cupsFinishDocument(http, queue.constData());
    if (!written || finished > IPP_STATUS_OK_CONFLICTING)
        return cancelled(lastCupsError());
    if (withdrawal.withdrawn())
        return cancelled(RawPrintService::withdrawnCause());
    if (!releaseJob(http, job))
        return cancelled(lastCupsError());
    // Withdrawn while it was let go: taken back, unless the printer had it already.
    if (withdrawal.withdrawn() && cupsCancelJob2(http, queue.constData(), job, 0) == IPP_STATUS_OK)
        return RawPrintService::withdrawnCause();
    return RawPrintService::ok();
}

} // namespace korvel
