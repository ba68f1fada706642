#pragma once

#include "korvel_lan_bridge/lan_connection_slots.h"
#include "korvel_lan_bridge/lan_http_limits.h"
#include "korvel_lan_bridge/lan_requests_in_flight.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvel {

class LanHandlerThreads;
class LanRequestPipeline;
struct LanAcceptedRequest;
struct LanHttpReply;
struct LanHttpRequest;

/** What every connection of one host shares. */
struct LanHttpContext
{
    LanRequestPipeline& pipeline;
    /** Runs the checks and the handler, so a slow handler never holds up reading or writing. */
    LanHandlerThreads& handlers;
    /** Where each request of a device is counted until its reply is written, so a revoke stops it. */
    LanRequestsInFlight& inFlight;
    const LanHttpLimits& limits;
    /** Runs on the I/O thread just before a reply's first bytes are handed to its connection; may be empty. */
    const std::function<void()>& beforeReplyHanded;
};

/**
 * One accepted connection, served request after request while the peer keeps it alive. Every stage is
 * bounded: the head must arrive whole within its deadline and size, the body within its deadline and
 * the protocol's limit (declared or chunked), and a body needs a declared length or chunks. A refusal
 * issued before the body was read closes the connection after the reply, lingering so the peer gets to
 * read it (see LanHttpLimits::drainDeadline). A request of a device is counted in flight from when it
 * is read whole until its reply is handed whole to the connection; a device dropped meanwhile gets
 * "Dispositivo no vinculado" instead, or the rest of its reply cut off. Lives on the host's I/O thread;
 * only the checks and the handler run elsewhere.
 */
class LanHttpSession : public std::enable_shared_from_this<LanHttpSession>
{
public:
    LanHttpSession(boost::asio::ip::tcp::socket socket, const LanHttpContext& context, LanConnectionSlots::Slot slot);
    ~LanHttpSession();

    void start();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;
    using Serializer = boost::beast::http::response_serializer<boost::beast::http::string_body>;
    /** Whether a reply gives way to "Dispositivo no vinculado" once the device that asked is dropped. */
    enum class Withheld
    {
        OnceDropped,
        Never,
    };

    void readHead();
    void onHead(boost::beast::error_code error);
    void readBody();
    void onBody(boost::beast::error_code error);
    void runPipeline();
    /** Whose share of the request threads a request of this connection takes. */
    QString senderOf(const QString& appId, const QString& deviceId) const;
    void countInFlight(const QString& deviceId);
    void endInFlight();
    bool isStopped() const;
    /** On a handler thread: the checks, then the handler on a thread of its kind's share. */
    void check(const LanHttpRequest& request, bool keepAlive);
    void answer(const LanAcceptedRequest& accepted, bool keepAlive);
    /** From a handler thread: hands @p reply to the I/O thread. */
    void send(const LanHttpReply& reply, bool keepAlive, Withheld withheld = Withheld::OnceDropped);
    /**
     * On the I/O thread, once the device of the request in flight was dropped: cuts off a reply whose bytes
     * are not all handed to the connection yet. One handed whole is the device's already: it is left alone.
     */
    void cutOff();
    /** A withheld reply whose device was dropped: what is left of it is not sent. */
    bool isCutOff() const;
    void reply(const LanHttpReply& reply, bool keepAlive, Withheld withheld = Withheld::OnceDropped);
    /** Hands the next piece of the reply to the connection. */
    void writeSome(bool keepAlive);
    void onPieceWritten(boost::beast::error_code error, bool keepAlive);
    void onWritten(boost::beast::error_code error, bool keepAlive);
    void closeAfterDraining();
    void drain();
    void holdUntilDeadline();
    void closeNow();

    boost::beast::tcp_stream _stream;
    boost::beast::flat_buffer _buffer;
    std::optional<Parser> _parser;
    std::unique_ptr<Response> _response;
    /** Writes _response piece by piece, so a drop can stop it between two pieces. */
    std::optional<Serializer> _serializer;
    /** How the reply being written takes its device being dropped. */
    Withheld _withheld = Withheld::OnceDropped;
    std::vector<char> _drainBuffer;
    std::size_t _drained = 0;
    /** Ends a lingering close whose budget of discarded bytes ran out before its deadline. */
    boost::asio::steady_timer _linger;
    LanHttpContext _context;
    LanConnectionSlots::Slot _slot;
    /** The peer's address, and the sender of the request being answered (see senderOf()). */
    QString _peer;
    QString _sender;
    /** The request being answered, when a device sent it. */
    std::shared_ptr<LanRequestsInFlight::Request> _inFlight;
};

} // namespace korvel
