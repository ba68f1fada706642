#include "korvel_lan_bridge/lan_http_session.h"

#include "korvel_lan_bridge/lan_handler_threads.h"
#include "korvel_lan_bridge/lan_request_pipeline.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>

namespace korvel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

/** Room for a whole head and one read of the body behind it; the parser hands body bytes on as they come. */
constexpr std::size_t bufferBytes = 64 * 1024;
constexpr std::size_t drainChunkBytes = 16 * 1024;

const QString tooLarge = QStringLiteral("Solicitud demasiado grande");
const QString rejected = QStringLiteral("Solicitud rechazada");
const QString unpaired = QStringLiteral("Dispositivo no vinculado");

QString fromBeast(beast::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

LanHttpReply plain(int status, const QString& message)
{
    return {status, LanRequestPipeline::failureRecord(message), {}};
}

/** The peer sent something that is not HTTP (as opposed to closing or running out of time). */
bool isMalformed(const beast::error_code& error)
{
    return error.category() == http::make_error_code(http::error::bad_target).category()
        && error != http::error::end_of_stream && error != http::error::partial_message;
}

/** The URL path without its query. */
QString pathOf(beast::string_view target)
{
    const QString text = fromBeast(target);
    return text.left(text.indexOf(u'?'));
}

LanHttpRequest toLanRequest(http::request<http::string_body>&& request)
{
    LanHttpRequest lan {fromBeast(request.method_string()), pathOf(request.target()), {}, {}};
    for (const auto& field : request)
        lan.headers.insert(fromBeast(field.name_string()).toLower(), fromBeast(field.value()));
    const std::string& body = request.body();
    lan.body = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    return lan;
}

} // namespace

LanHttpSession::LanHttpSession(tcp::socket socket, const LanHttpContext& context, LanConnectionSlots::Slot slot)
    : _stream(std::move(socket))
    , _buffer(bufferBytes)
    , _linger(_stream.get_executor())
    , _context(context)
    , _slot(std::move(slot))
{
    beast::error_code error;
    const tcp::endpoint peer = _stream.socket().remote_endpoint(error);
    if (!error)
        _peer = QString::fromStdString(peer.address().to_string());
}

LanHttpSession::~LanHttpSession()
{
    endInFlight();
}

void LanHttpSession::start()
{
    // Replies go out in one write; without this, delayed acknowledgements can hold them back.
    beast::error_code ignored;
    _stream.socket().set_option(tcp::no_delay(true), ignored);
    readHead();
}

void LanHttpSession::readHead()
{
    _parser.emplace();
    _parser->header_limit(_context.limits.maxHeadBytes);
    // The declared length is judged after the route and the application, in the protocol's order.
    _parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // One deadline for the whole head, however slowly its bytes trickle in; an idle kept-alive
    // connection ends the same way.
    _stream.expires_after(_context.limits.headDeadline);
    http::async_read_header(_stream, _buffer, *_parser,
                            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onHead(error); });
}

void LanHttpSession::onHead(beast::error_code error)
{
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return reply(plain(413, tooLarge), false);
    if (error) {
        if (isMalformed(error))
            return reply(plain(400, rejected), false);
        return closeNow();
    }
    const auto& head = _parser->get();
    const auto appId = head.find("x-korvel-app-id");
    const QString appIdText = appId == head.end() ? QString() : fromBeast(appId->value());
    if (std::optional<LanHttpReply> refusal
        = _context.pipeline.screen(fromBeast(head.method_string()), pathOf(head.target()), appIdText)) {
        // A body left unread must not be taken for the next request: keep the connection only without one.
        return reply(*refusal, _parser->is_done() && head.keep_alive());
    }
    const boost::optional<std::uint64_t> declared = _parser->content_length();
    // Without a length or chunks the body would only end when the peer closes: nothing to bound it by.
    if (!_parser->chunked() && !declared)
        return reply(plain(411, rejected), false);
    if (declared && *declared > static_cast<std::uint64_t>(LanRequestPipeline::maxBodyBytes))
        return reply(plain(413, tooLarge), false);
    readBody();
}

void LanHttpSession::readBody()
{
    if (_parser->is_done())
        return runPipeline();
    // Counted across chunks too: reading stops at the first chunk that passes the limit.
    _parser->body_limit(static_cast<std::uint64_t>(LanRequestPipeline::maxBodyBytes));
    _stream.expires_after(_context.limits.bodyDeadline);
    http::async_read(_stream, _buffer, *_parser,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->onBody(error); });
}

void LanHttpSession::onBody(beast::error_code error)
{
    if (error == http::error::body_limit || error == http::error::buffer_overflow)
        return reply(plain(413, tooLarge), false);
    if (error) {
        if (isMalformed(error))
            return reply(plain(400, rejected), false);
        return closeNow();
    }
    runPipeline();
}

void LanHttpSession::runPipeline()
{
    _stream.expires_never();
    const bool keepAlive = _parser->get().keep_alive();
    auto request = std::make_shared<const LanHttpRequest>(toLanRequest(_parser->release()));
    _parser.reset();
    const QString deviceId = request->header(QStringLiteral("x-korvel-device-id")).trimmed();
    countInFlight(deviceId);
    _sender = senderOf(request->header(QStringLiteral("x-korvel-app-id")), deviceId);
    _context.handlers.post(_sender, LanActionKind::quick,
                           [self = shared_from_this(), request, keepAlive] { self->check(*request, keepAlive); });
}

QString LanHttpSession::senderOf(const QString& appId, const QString& deviceId) const
{
    // The device id a request claims is only proven by its checks, which themselves take a thread: keyed on
    // the claim alone, a stranger claiming a register's id would queue that register's sales behind its
    // flood. Beside the peer's address the claim names the device that really sent it: a paired device on
    // its own address, or whoever claims it from another one, in a queue of its own.
    return _peer + u'|' + appId + u'|' + deviceId;
}

void LanHttpSession::countInFlight(const QString& deviceId)
{
    if (deviceId.isEmpty())
        return;
    _inFlight = _context.inFlight.begin(deviceId, [weak = weak_from_this(), executor = _stream.get_executor()] {
        asio::post(executor, [weak] {
            if (const std::shared_ptr<LanHttpSession> self = weak.lock())
                self->cutOff();
        });
    });
}

void LanHttpSession::endInFlight()
{
    if (_inFlight)
        _context.inFlight.end(_inFlight);
    _inFlight.reset();
}

bool LanHttpSession::isStopped() const
{
    return _inFlight && _inFlight->isStopped();
}

void LanHttpSession::check(const LanHttpRequest& request, bool keepAlive)
{
    LanCheckedRequest checked = _context.pipeline.check(request);
    auto* accepted = std::get_if<LanAcceptedRequest>(&checked);
    if (accepted == nullptr)
        return send(std::get<LanHttpReply>(checked), keepAlive);
    if (accepted->kind == LanActionKind::quick)
        return answer(*accepted, keepAlive);
    _context.handlers.post(_sender, accepted->kind,
                           [self = shared_from_this(),
                            accepted = std::make_shared<const LanAcceptedRequest>(std::move(*accepted)),
                            keepAlive] { self->answer(*accepted, keepAlive); });
}

void LanHttpSession::answer(const LanAcceptedRequest& accepted, bool keepAlive)
{
    // A device dropped while its action waited for a thread does not have it run.
    if (isStopped())
        return send(plain(401, unpaired), false);
    // What a quick action did (a sale stored) is told even to a device dropped meanwhile: a refusal would
    // say it was not done. A slow one's answer (a catalogue, a session) is what the device may no longer have.
    const Withheld withheld = accepted.kind == LanActionKind::quick ? Withheld::Never : Withheld::OnceDropped;
    send(_context.pipeline.answer(accepted), keepAlive, withheld);
}

void LanHttpSession::send(const LanHttpReply& reply, bool keepAlive, Withheld withheld)
{
    asio::post(_stream.get_executor(),
               [self = shared_from_this(), answer = std::make_shared<const LanHttpReply>(reply), keepAlive, withheld] {
                   self->reply(*answer, keepAlive, withheld);
               });
}

void LanHttpSession::cutOff()
{
    // Only a piece the connection still waits to hand over is cancelled (its write then fails and closes
    // the connection). A piece already handed has its completion queued behind this, though the peer may
    // have read it: were that the last, the device has its reply whole and may already be sending its
    // next request on this connection, which it must get answered, not cut.
    beast::error_code ignored;
    if (_serializer && isCutOff())
        _stream.socket().cancel(ignored);
}

bool LanHttpSession::isCutOff() const
{
    return _withheld == Withheld::OnceDropped && isStopped();
}

void LanHttpSession::reply(const LanHttpReply& reply, bool keepAlive, Withheld withheld)
{
    // Checked again on the thread that writes: a device dropped since its handler ran gets nothing of it.
    _withheld = withheld;
    if (withheld == Withheld::OnceDropped && isStopped()) {
        endInFlight();
        return this->reply(plain(401, unpaired), false);
    }
    _response = std::make_unique<Response>(static_cast<http::status>(reply.status), 11);
    _response->set(http::field::content_type, "text/plain; charset=utf-8");
    if (reply.isEncrypted()) {
        _response->set("x-korvel-encryption", "aes-gcm-v1");
        _response->set("x-korvel-signature", reply.signature.toStdString());
    }
    _response->body().assign(reply.body.constData(), static_cast<std::size_t>(reply.body.size()));
    _response->keep_alive(keepAlive);
    _response->prepare_payload();
    _serializer.emplace(*_response);
    _stream.expires_after(_context.limits.writeDeadline);
    if (_context.beforeReplyHanded)
        _context.beforeReplyHanded();
    writeSome(keepAlive);
}

void LanHttpSession::writeSome(bool keepAlive)
{
    http::async_write_some(_stream, *_serializer,
                           [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                               self->onPieceWritten(error, keepAlive);
                           });
}

void LanHttpSession::onPieceWritten(beast::error_code error, bool keepAlive)
{
    if (error || _serializer->is_done())
        return onWritten(error, keepAlive);
    // Dropped while the last piece was being handed: the rest is not sent.
    if (isCutOff())
        return onWritten(asio::error::operation_aborted, keepAlive);
    writeSome(keepAlive);
}

void LanHttpSession::onWritten(beast::error_code error, bool keepAlive)
{
    _serializer.reset();
    _response.reset();
    endInFlight();
    if (error)
        return closeNow();
    if (keepAlive)
        return readHead();
    closeAfterDraining();
}

void LanHttpSession::closeAfterDraining()
{
    // Closing with unread bytes makes the kernel reset the connection, and a reset can destroy the
    // refusal before the peer reads it: say we are done, then read and discard for a bounded while.
    beast::error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    _parser.reset();
    _buffer.clear();
    _buffer.shrink_to_fit();
    _drainBuffer.resize(drainChunkBytes);
    _stream.expires_after(_context.limits.drainDeadline);
    _linger.expires_after(_context.limits.drainDeadline);
    drain();
}

void LanHttpSession::drain()
{
    _stream.async_read_some(asio::buffer(_drainBuffer),
                            [self = shared_from_this()](beast::error_code error, std::size_t read) {
                                self->_drained += read;
                                if (error)
                                    return self->closeNow();
                                if (self->_drained >= self->_context.limits.maxDrainBytes)
                                    return self->holdUntilDeadline();
                                self->drain();
                            });
}

void LanHttpSession::holdUntilDeadline()
{
    // Closing now, with the peer still writing, would reset the connection under a refusal it has not
    // read yet. Reading no more stops the peer's writes once the kernel's buffers are full (nothing
    // grows here), and a peer that reads while it writes finds the refusal and gives up by itself.
    _linger.async_wait([self = shared_from_this()](beast::error_code) { self->closeNow(); });
}

void LanHttpSession::closeNow()
{
    beast::error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    _stream.close();
}

} // namespace korvel
