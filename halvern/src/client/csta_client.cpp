/*
 * Carries requests to the switch over TCP or TLS and sorts what comes back. A request goes out as
 * one frame under an invoke ID, then awaitAnswer() drives readSome() until dispatch() finds the
 * frame that answers it. Other frames that decode go to the inbox, from which next() takes them.
 * No thread runs in the background: frames are read, and switch requests answered, only while a
 * call such as request(), next(), poll() or waitClosed() is reading. Once closed_ is set, nothing
 * more is read.
 */
#include "csta_client.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

#include <array>

namespace halvern {
namespace csta = mv::csta;
using Tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Member order matters: the TLS stream refers to the socket and the socket to the io_context, and
// members are destroyed in reverse order, so each goes before what it depends on.
struct CstaClient::Link {
    asio::io_context io;
    asio::ssl::context tlsContext{asio::ssl::context::tls_client};
    Tcp::socket socket{io};
    std::unique_ptr<asio::ssl::stream<Tcp::socket&>> tls;
    std::array<char, 16384> buffer{};

    // Starts one read into the shared buffer. A second read must not start before the first has
    // completed, because both would fill the same bytes.
    template <typename Handler>
    void asyncRead(Handler&& h)
    {
        if (tls) {
            tls->async_read_some(asio::buffer(buffer), std::forward<Handler>(h));
        } else {
            socket.async_read_some(asio::buffer(buffer), std::forward<Handler>(h));
        }
    }
    void write(std::string_view bytes)
    {
        std::error_code ec;
        if (tls) {
            asio::write(*tls, asio::buffer(bytes.data(), bytes.size()), ec);
        } else {
            asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
        }
        if (ec) {
            throw ClientError("write failed: " + ec.message());
        }
    }
};

CstaClient::CstaClient(const ClientOptions& options) : options_(options), link_(std::make_unique<Link>())
{
    std::error_code ec;
    Tcp::resolver resolver(link_->io);
    auto endpoints = resolver.resolve(options.host, std::to_string(options.port), ec);
    if (ec) {
        throw ClientError("cannot resolve " + options.host + ": " + ec.message());
    }
    // The buffer size needs an open socket, so the socket is opened here for the first resolved
    // endpoint and only that one is tried. The other branch tries the endpoints in turn.
    if (options.receiveBufferBytes > 0) {
        // Set before connecting so that the window is small from the start.
        link_->socket.open(endpoints.begin()->endpoint().protocol(), ec);
        link_->socket.set_option(asio::socket_base::receive_buffer_size(options.receiveBufferBytes), ec);
        link_->socket.connect(endpoints.begin()->endpoint(), ec);
    } else {
        asio::connect(link_->socket, endpoints, ec);
    }
    if (ec) {
        throw ClientError("cannot connect to " + options.host + ":" + std::to_string(options.port) + ": " +
                          ec.message());
    }
    // Without this, Nagle's algorithm could hold back a small frame while earlier data is still
    // unacknowledged.
    link_->socket.set_option(Tcp::no_delay(true), ec);
    if (options.tls) {
        // Options and verify mode go onto the context before the stream is made, because an
        // OpenSSL connection takes its settings from the context when it is created.
        auto& ctx = link_->tlsContext;
        ctx.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
        if (options.caFile.empty()) {
            ctx.set_default_verify_paths(ec);
        } else {
            ctx.load_verify_file(options.caFile.string(), ec);
        }
        if (ec) {
            throw ClientError("cannot load CA file " + options.caFile.string() + ": " + ec.message());
        }
        ctx.set_verify_mode(asio::ssl::verify_peer);
        link_->tls = std::make_unique<asio::ssl::stream<Tcp::socket&>>(link_->socket, ctx);
        // One name serves both purposes: it is checked against the certificate and sent as SNI, so
        // that a server with several certificates can choose the matching one.
        const std::string name = options.serverName.empty() ? options.host : options.serverName;
        link_->tls->set_verify_callback(asio::ssl::host_name_verification(name));
        SSL_set_tlsext_host_name(link_->tls->native_handle(), name.c_str());
        link_->tls->handshake(asio::ssl::stream_base::client, ec);
        if (ec) {
            throw ClientError("TLS handshake failed: " + ec.message());
        }
    }
}

// Defined here because the unique_ptr needs the complete Link type to destroy it, and the header
// only declares that type.
CstaClient::~CstaClient() = default;

// Sets closed_ as well, so that later reads return at once and do not touch the closed socket.
// Messages already in the inbox can still be taken.
void CstaClient::close()
{
    std::error_code ec;
    link_->socket.close(ec);
    closed_ = true;
}

std::uint32_t CstaClient::nextInvokeId()
{
    // The modulo keeps requests off the invoke ID of events. With 9999 for events, the first ID is
    // 1, and 9998 is followed by 0.
    invoke_ = (invoke_ + 1) % csta::kEventInvokeId;
    return invoke_;
}

void CstaClient::sendFrame(std::uint32_t invokeId, const csta::Message& message)
{
    std::string out;
    if (auto st = csta::encodeFrame(static_cast<csta::InvokeId>(invokeId), message, out); !st) {
        throw ClientError("cannot encode " + std::string(csta::messageName(message)) + ": " + st.error().description);
    }
    link_->write(out);
}

void CstaClient::sendBody(std::uint32_t invokeId, std::string_view body)
{
    // The length in the header counts the header itself as well as the body.
    const auto header =
        csta::encodeFrameHeader(body.size() + csta::kFrameHeaderSize, static_cast<csta::InvokeId>(invokeId));
    std::string out(header.begin(), header.end());
    out.append(body);
    link_->write(out);
}

void CstaClient::sendRaw(std::string_view bytes) { link_->write(bytes); }

// Returns true once bytes have been read, even if they completed no frame, so callers loop and
// test their own condition. False means that the deadline passed or the connection is closed.
bool CstaClient::readSome(Clock::time_point deadline)
{
    if (closed_) {
        return false;
    }
    bool done = false;
    std::error_code result;
    std::size_t got = 0;
    link_->asyncRead([&](const std::error_code& ec, std::size_t n) {
        done = true;
        result = ec;
        got = n;
    });
    // An io_context that has run out of work stays stopped, and without a restart it would not run
    // the handler of the new read.
    link_->io.restart();
    while (!done && Clock::now() < deadline) {
        link_->io.run_one_until(deadline);
    }
    // The handler writes to locals of this function and the read fills the shared buffer, so the
    // read must be finished before returning. It is cancelled and then run until its handler has
    // been called. If it completed before the cancel took effect, the result is not
    // operation_aborted and the bytes are handled below as usual.
    if (!done) {
        std::error_code ignored;
        link_->socket.cancel(ignored);
        link_->io.restart();
        while (!done) {
            link_->io.run_one();
        }
        if (result == asio::error::operation_aborted) {
            return false;
        }
    }
    if (result) {
        closed_ = true;
        return false;
    }
    std::string_view input(link_->buffer.data(), got);
    // One read can complete several frames, so the decoder is asked until it has no more.
    while (auto frame = frames_.next(input)) {
        dispatch(frame->invokeId, std::string_view(frame->body.data(), frame->body.size()));
    }
    if (frames_.failed()) {
        closed_ = true;
        throw ClientError("protocol error from the switch: " + frames_.errorText());
    }
    return true;
}

void CstaClient::dispatch(std::uint32_t invokeId, std::string_view body)
{
    auto decoded = csta::decode(body);
    const bool isRequest = decoded && csta::messageKind(*decoded) == csta::MessageKind::request;
    const bool isEvent = decoded && csta::messageKind(*decoded) == csta::MessageKind::event;
    // A frame that cannot be decoded as CSTA still counts as the answer if its ID matches. admin()
    // depends on this, since its responses are not CSTA messages. A request from the switch never
    // counts, because its invoke ID may happen to equal ours. When the event ID itself is awaited,
    // events are passed over.
    if (!isRequest && invokeId == waitingFor_ && (invokeId != csta::kEventInvokeId || !isEvent)) {
        answer_ = std::pair{invokeId, std::string(body)};
        return;
    }
    if (!decoded) {
        return;  // nothing we could use
    }
    // These requests get their response here and are still queued below, so the caller sees them
    // too. A request under the event ID is queued without a response.
    if (isRequest && invokeId != csta::kEventInvokeId) {
        if (std::holds_alternative<csta::MonitorStop>(*decoded)) {
            sendFrame(invokeId, csta::MonitorStopResponse{});
        } else if (std::holds_alternative<csta::SystemStatus>(*decoded)) {
            sendFrame(invokeId, csta::SystemStatusResponse{});
        } else if (std::holds_alternative<csta::StopApplicationSession>(*decoded)) {
            sendFrame(invokeId, csta::StopApplicationSessionPosResponse{});
        }
    }
    inbox_.push_back({invokeId, std::move(*decoded), std::string(body)});
}

std::string CstaClient::awaitAnswer(std::uint32_t invokeId)
{
    // Setting this after the request was sent loses nothing, because frames are dispatched only
    // inside readSome().
    waitingFor_ = invokeId;
    answer_.reset();
    // One deadline covers the whole wait, so a stream of events cannot keep extending it.
    const auto deadline = Clock::now() + options_.timeout;
    while (!answer_) {
        if (closed_) {
            throw ClientError("the switch closed the connection");
        }
        if (!readSome(deadline) && !answer_) {
            if (closed_) {
                throw ClientError("the switch closed the connection");
            }
            throw ClientError("no answer from the switch in time");
        }
    }
    // nextInvokeId() never gives this value, so between requests a late response goes to the inbox
    // and is not taken for an answer.
    waitingFor_ = 0xFFFFFFFF;
    std::string body = std::move(answer_->second);
    answer_.reset();
    return body;
}

std::string CstaClient::exchangeRaw(std::uint32_t invokeId, std::string_view body)
{
    sendBody(invokeId, body);
    return awaitAnswer(invokeId);
}

// A CSTAErrorCode is returned like other answers, not thrown; the caller has to look at which
// alternative it got.
csta::Message CstaClient::request(const csta::Message& message)
{
    const std::uint32_t id = nextInvokeId();
    sendFrame(id, message);
    const std::string body = awaitAnswer(id);
    auto decoded = csta::decode(body);
    if (!decoded) {
        throw ClientError("unreadable answer: " + decoded.error().description);
    }
    return std::move(*decoded);
}

std::variant<admin::Response, csta::CSTAErrorCode> CstaClient::admin(const admin::Request& req)
{
    const std::uint32_t id = nextInvokeId();
    sendBody(id, admin::encode(req));
    const std::string body = awaitAnswer(id);
    // CSTA decoding is tried first, since the switch may reply with a CSTAErrorCode, which is
    // returned as a result. Another CSTA message is an error. A body that is not CSTA goes to the
    // admin decoder, and a plain string from there is thrown as the error text.
    if (auto decoded = csta::decode(body)) {
        if (auto* error = std::get_if<csta::CSTAErrorCode>(&*decoded)) {
            return *error;
        }
        throw ClientError("unexpected answer " + std::string(csta::messageName(*decoded)));
    }
    auto response = admin::decodeResponse(body);
    if (!response) {
        throw ClientError("unreadable answer to an admin operation");
    }
    if (auto* text = std::get_if<std::string>(&*response)) {
        throw ClientError(*text);
    }
    return std::get<admin::Response>(*response);
}

csta::Message CstaClient::startSession(std::string_view user, std::string_view password, std::string_view apiVersion,
                                       std::uint32_t duration)
{
    csta::StartApplicationSession start;
    start.applicationID = "halvernctl";
    start.login = csta::LoginInfo{std::string(user), csta::SecretString(password), std::string(apiVersion)};
    start.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    start.requestedSessionDuration = duration;
    // A refused login is answered late on purpose; wait long enough for it.
    const auto saved = options_.timeout;
    // This can only lengthen the wait: the default 10000 ms becomes 20000, while 30000 stays as it
    // is.
    options_.timeout = std::max(options_.timeout, std::chrono::milliseconds(20000));
    csta::Message answer = request(start);
    options_.timeout = saved;
    // Only a positive response sets the session ID; a refusal leaves the earlier value in place.
    if (auto* pos = std::get_if<csta::StartApplicationSessionPosResponse>(&answer)) {
        sessionId_ = pos->sessionID;
    }
    return answer;
}

void CstaClient::login(std::string_view user, std::string_view password, std::uint32_t duration)
{
    csta::Message answer = startSession(user, password, "MV1-2", duration);
    if (auto* neg = std::get_if<csta::StartApplicationSessionNegResponse>(&answer)) {
        throw ClientError("login refused: " + std::string(neg->definedError.text()));
    }
    if (!std::holds_alternative<csta::StartApplicationSessionPosResponse>(answer)) {
        throw ClientError("unexpected answer to StartApplicationSession: " + describe(answer));
    }
}

std::string CstaClient::monitor(std::string_view device)
{
    csta::Message answer = request(csta::MonitorStart{std::string(device), std::nullopt, csta::MonitorType::device});
    if (auto* r = std::get_if<csta::MonitorStartResponse>(&answer)) {
        return r->monitorCrossRefID;
    }
    throw ClientError("monitor on " + std::string(device) + " refused: " + describe(answer));
}

std::optional<Received> CstaClient::next(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The inbox is looked at before reading, so queued messages are returned even after the
    // connection has closed or with a zero timeout. The loop is needed because a read may bring
    // part of a frame or one that is not queued.
    while (inbox_.empty()) {
        if (!readSome(deadline)) {
            break;
        }
    }
    if (inbox_.empty()) {
        return std::nullopt;
    }
    Received r = std::move(inbox_.front());
    inbox_.pop_front();
    return r;
}

void CstaClient::poll()
{
    // The deadline has already passed when readSome() checks it, so each round cancels its read at
    // once and the loop ends when a read was aborted with nothing received.
    while (readSome(Clock::now())) {
    }
}

bool CstaClient::waitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // A close by the switch shows up only as a failed read, so this keeps reading. Frames that
    // arrive meanwhile are dispatched as usual.
    while (!closed_ && Clock::now() < deadline) {
        readSome(deadline);
    }
    return closed_;
}

// Adds the reason to the message name for the two kinds of refusal, so that it can go straight
// into an error text.
std::string describe(const csta::Message& message)
{
    std::string text(csta::messageName(message));
    if (auto* e = std::get_if<csta::CSTAErrorCode>(&message)) {
        text += " " + std::string(csta::toString(e->category)) + "/" + std::string(e->reason.text());
    } else if (auto* n = std::get_if<csta::StartApplicationSessionNegResponse>(&message)) {
        text += " " + std::string(n->definedError.text());
    }
    return text;
}

}  // namespace halvern
