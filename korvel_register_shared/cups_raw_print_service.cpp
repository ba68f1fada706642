#include "korvel_register_shared/cups_raw_print_service.h"

#include <cups/cups.h>
#include <memory>
#include <optional>
#include <vector>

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

// Sends the request @p operation about @p job (Release-Job, Cancel-Job, Get-Job-Attributes with @p wanted);
// the scheduler's answer, or nothing when it refused or did not answer (then cupsLastError() says why).
std::unique_ptr<ipp_t, decltype(&ippDelete)> jobRequest(http_t* http, ipp_op_t operation, int job,
                                                        const std::vector<const char*>& wanted = {})
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", job);
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!wanted.empty())
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                      wanted.data());
    std::unique_ptr<ipp_t, decltype(&ippDelete)> answer(cupsDoRequest(http, request, "/jobs/"), &ippDelete);
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING)
        answer.reset();
    return answer;
}

// Lets a job made on hold print.
bool releaseJob(http_t* http, int job)
{
    return jobRequest(http, IPP_OP_RELEASE_JOB, job) != nullptr;
}

/** A job as its scheduler records it. */
struct JobRecord
{
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    /** The scheduler had begun sending it to the printer (its time-at-processing is set). */
    bool begun = false;
};

std::optional<JobRecord> jobRecord(http_t* http, int job)
{
    const auto answer = jobRequest(http, IPP_OP_GET_JOB_ATTRIBUTES, job, {"job-state", "time-at-processing"});
    ipp_attribute_t* state = answer ? ippFindAttribute(answer.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    if (!state)
        return std::nullopt;
    // A job never begun has "no value" here, not a time.
    ipp_attribute_t* begunAt = ippFindAttribute(answer.get(), "time-at-processing", IPP_TAG_ZERO);
    const bool begun = begunAt && ippGetValueTag(begunAt) == IPP_TAG_INTEGER && ippGetInteger(begunAt, 0) > 0;
    return JobRecord {static_cast<ipp_jstate_t>(ippGetInteger(state, 0)), begun};
}

/**
 * Cancels @p job, which the caller no longer waits for or which failed, and answers what became of it:
 * @p notBegun only when the printer cannot have had it; ok() when the scheduler printed it; otherwise
 * mayHavePrintedCause(). @p released: the request that lets it print was sent (it may have arrived).
 */
QString takeBack(http_t* http, int job, bool released, const QString& notBegun)
{
    jobRequest(http, IPP_OP_CANCEL_JOB, job);
    // A job on hold prints only once released.
    if (!released)
        return notBegun;
    // The scheduler accepts a cancel for a job it is already sending to the printer, so the cancel's
    // answer does not say whether the bytes reached it: the job's record, read after the cancel, does.
    const std::optional<JobRecord> record = jobRecord(http, job);
    if (!record)
        return RawPrintService::mayHavePrintedCause();
    if (record->state == IPP_JSTATE_COMPLETED)
        return RawPrintService::ok();
    const bool mayStillPrint = record->state == IPP_JSTATE_PENDING || record->state == IPP_JSTATE_PROCESSING
        || record->state == IPP_JSTATE_STOPPED;
    return record->begun || mayStillPrint ? RawPrintService::mayHavePrintedCause() : notBegun;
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
    if (withdrawal.withdrawn())
        return takeBack(http, job, false, RawPrintService::withdrawnCause());
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
        return takeBack(http, job, false, lastCupsError());
    const bool written
        = cupsWriteRequestData(http, bytes.constData(), static_cast<size_t>(bytes.size())) == HTTP_STATUS_CONTINUE;
    // The document is always finished, so the scheduler's answer is read even after a failed write.
    const ipp_status_t finished = cupsFinishDocument(http, queue.constData());
    if (!written || finished > IPP_STATUS_OK_CONFLICTING)
        return takeBack(http, job, false, lastCupsError());
    if (withdrawal.withdrawn())
        return takeBack(http, job, false, RawPrintService::withdrawnCause());
    // A release that fails may still have reached the scheduler.
    if (!releaseJob(http, job))
        return takeBack(http, job, true, lastCupsError());
    // Withdrawn while it was let go: taken back, and told as not printed only if the printer had none of it.
    if (withdrawal.withdrawn())
        return takeBack(http, job, true, RawPrintService::withdrawnCause());
    return RawPrintService::ok();
}

} // namespace korvel
