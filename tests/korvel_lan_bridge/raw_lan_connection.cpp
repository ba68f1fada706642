/*
 * Drives a plain non-blocking TCP socket by hand: the constructor starts the connect, the send
 * methods push bytes, and waitForAny polls many sockets and drains the ready ones into _received.
 * The reply methods parse that buffer afresh on each call and do not touch the socket. Failures
 * are not thrown; they set _closed, which stays set.
 */
#include "raw_lan_connection.h"

#include <QList>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::test {

RawLanConnection::RawLanConnection(quint16 port, const char* from)
{
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_fd < 0) {
        _closed = true;
        return;
    }
    const int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (from != nullptr) {
        sockaddr_in source {};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1
            || ::bind(_fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            _closed = true;
            return;
        }
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally reports EINPROGRESS; a refusal then shows up in a later send
    // or read.
    if (::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        _closed = true;
}

RawLanConnection::~RawLanConnection()
{
    if (_fd >= 0)
        ::close(_fd);
}

qsizetype RawLanConnection::sendSome(const char* data, qsizetype size)
{
    if (_closed)
        return -1;
    const ssize_t sent = ::send(_fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    // A full buffer and an unfinished handshake both count as no room yet, so the caller can
    // retry.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == ENOTCONN)
        return 0;
    _closed = true;
    return -1;
}

bool RawLanConnection::sendAll(const QByteArray& bytes, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    qsizetype offset = 0;
    while (offset < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const qsizetype sent = sendSome(bytes.constData() + offset, bytes.size() - offset);
        if (sent < 0)
            return false;
        offset += sent;
        if (sent == 0) {
            // Short waits of 50 ms let the loop look at the deadline again even if room never
            // comes.
            pollfd room {_fd, POLLOUT, 0};
            ::poll(&room, 1, 50);
        }
    }
    return offset == bytes.size();
}

void RawLanConnection::abort()
{
    if (_fd < 0)
        return;
    // Lingering for zero seconds makes close send a reset instead of the usual orderly end.
    const linger reset {1, 0};
    ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(_fd);
    // Keeps the destructor from closing this number again; poll skips negative descriptors.
    _fd = -1;
    _closed = true;
}

void RawLanConnection::readAvailable()
{
    if (_fd < 0)
        return;
    char chunk[16384];
    while (true) {
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            _received.append(chunk, static_cast<qsizetype>(got));
            continue;
        }
        // Zero bytes means that the peer ended its side. EINTR only ends this round; unread bytes
        // wait for the next call.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            _closed = true;
        return;
    }
}

qsizetype RawLanConnection::headEnd() const
{
    return _received.indexOf("\r\n\r\n");
}

int RawLanConnection::replyStatus() const
{
    const qsizetype end = headEnd();
    if (end < 0)
        return 0;
    const QList<QByteArray> lines = _received.left(end).split('\n');
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // With the head ending at 60 and a length of 5, 69 bytes must be in; without a length header
    // the head alone is enough.
    if (_received.size() < end + 4 + length)
        return 0;
    return lines.value(0).split(' ').value(1).toInt();
}

QByteArray RawLanConnection::replyBody() const
{
    const qsizetype end = headEnd();
    return end < 0 ? QByteArray() : _received.mid(end + 4);
}

void RawLanConnection::waitForAny(const std::vector<RawLanConnection*>& connections, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> watched;
    for (RawLanConnection* connection : connections)
        watched.push_back({connection->_fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), static_cast<int>(timeout.count())) <= 0)
        return;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        // Hang-ups and errors count too, so that reading records the close.
        if (watched[i].revents != 0)
            connections[i]->readAvailable();
    }
}

} // namespace korvel::test
