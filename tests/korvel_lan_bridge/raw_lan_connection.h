#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <vector>

namespace korvel::test {

/**
 * A bare TCP connection to 127.0.0.1 for load tests: never blocks, so one thread can keep hundreds
 * open, pace their bytes and watch for replies without an event loop. Reading only collects bytes; a
 * reply counts as whole once its head and its declared length are in.
 */
class RawLanConnection
{
public:
    /** Connects from 127.0.0.1, or from @p from (another loopback address: another device of the shop). */
    explicit RawLanConnection(quint16 port, const char* from = nullptr);
    ~RawLanConnection();
    RawLanConnection(const RawLanConnection&) = delete;
    RawLanConnection& operator=(const RawLanConnection&) = delete;

    /** Writes what the socket takes now; the bytes taken, 0 when it is full, -1 once the peer is gone. */
    qsizetype sendSome(const char* data, qsizetype size);
    /** Writes all of @p bytes, waiting for room up to @p timeout; false when the peer went first. */
    bool sendAll(const QByteArray& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /** Drops the connection with a reset, as a device that dies or is switched off mid-request. */
    void abort();
    /** Takes in whatever has arrived, without waiting. */
    void readAvailable();

    /** The peer closed or reset the connection. */
    bool closedByPeer() const { return _closed; }
    /** How many bytes have arrived so far. */
    qsizetype receivedBytes() const { return _received.size(); }
    /** The status of a whole reply, or 0 while none has arrived. */
    int replyStatus() const;
    QByteArray replyBody() const;
    int descriptor() const { return _fd; }

    /**
     * Waits until one of @p connections has something to read or @p timeout passes (a bounded wait on
     * readiness, not a pause); then reads every one that has.
     */
    static void waitForAny(const std::vector<RawLanConnection*>& connections, std::chrono::milliseconds timeout);

private:
    qsizetype headEnd() const;

    int _fd = -1;
    QByteArray _received;
    bool _closed = false;
};

} // namespace korvel::test
