#include "korvel_register_shared/cups_raw_print_service.h"

#include <cups/cups.h>

namespace korvel {

namespace {

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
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

} // namespace

CupsRawPrintService::CupsRawPrintService(QString server)
    : _server(std::move(server))
{ }

QString CupsRawPrintService::printRaw(const QString& printerName, const QString& jobName, const QByteArray& bytes)
{
    CupsConnection connection(_server);
    if (connection.failed())
        return lastCupsError();
    const QByteArray queue = printerName.toUtf8();
    const QByteArray title = jobName.toUtf8();
    const int job = cupsCreateJob(connection.http(), queue.constData(), title.constData(), 0, nullptr);
    if (job == 0)
        return lastCupsError();
    if (cupsStartDocument(connection.http(), queue.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        const QString error = lastCupsError();
        cupsCancelJob2(connection.http(), queue.constData(), job, 0);
        return error;
    }
    const bool written = cupsWriteRequestData(connection.http(), bytes.constData(), static_cast<size_t>(bytes.size()))
        == HTTP_STATUS_CONTINUE;
    // The document is always finished, so the scheduler's answer is read even after a failed write.
    const ipp_status_t finished = cupsFinishDocument(connection.http(), queue.constData());
    if (!written || finished > IPP_STATUS_OK_CONFLICTING) {
        const QString error = lastCupsError();
        cupsCancelJob2(connection.http(), queue.constData(), job, 0);
        return error;
    }
    return RawPrintService::ok();
}

} // namespace korvel
