#include "server.h"

#include "accept_backoff.h"
#include "address_log_budget.h"
#include "asio_scheduler.h"
#include "connection_limits.h"
#include "log.h"
#include "log_budget.h"
#include "output_budget.h"
#include "password_checker.h"
#include "session.h"
#include "transport.h"
#include "csta_mapping.h"

#include <sodium.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <list>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace halvern {
namespace {

using Tcp = asio::ip::tcp;
using TlsStream = asio::ssl::stream<Tcp::socket>;

// The most frames one write takes; the rest go in the next. Bounds the
// buffer list, and lets a long backlog drain in steps.
constexpr std::size_t kMaxFramesPerWrite = 256;
// Lines about links refused or closed before their login, per address.
constexpr std::chrono::seconds kLinkLogWindow{10};
// Accept failures that repeat are logged once per interval.
constexpr std::chrono::seconds kAcceptLogWindow{10};

// What every link shares with the server, held by the links so that a link
// outliving the server (its last handlers run late) finds it still there.
struct LinkContext {
    AddressLogBudget log{1, kLinkLogWindow};
};

template <typename... Args>
void logAboutAddress(LinkContext& context, std::string_view address, const Args&... args)
{
    std::size_t skipped = 0;
    if (!logEnabled(LogLevel::warning) || !context.log.take(address, LogBudget::Clock::now(), skipped)) {
        return;
    }
    if (skipped != 0) {
        log(LogLevel::warning, "from ", address, ": ", skipped, " more lines about links not logged");
    }
    log(LogLevel::warning, args...);
}

class ConnectionBase : public Transport {
public:
    virtual void stop() = 0;
    virtual const std::string& peer() const = 0;
};

template <typename Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <typename... Args>
    Connection(Switch& sw, OutputBudget& budget, const ListenerConfig& listener, std::string peer, std::string address,
               ConnectionLimits::Ticket ticket, std::shared_ptr<LinkContext> context, Args&&... streamArgs)
        : switch_(sw), budget_(budget), listener_(listener), peer_(std::move(peer)), address_(std::move(address)),
          ticket_(std::move(ticket)), context_(std::move(context)), stream_(std::forward<Args>(streamArgs)...),
          loginTimer_(stream_.lowest_layer().get_executor()), frames_(sw.config().limits.loginFrameBytes)
    {}

    void start()
    {
        auto self = this->shared_from_this();
        armLoginDeadline();  // the TLS handshake counts against it
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self](const std::error_code& ec) {
                if (ec) {
                    if (!self->closed_) {
                        logAboutAddress(*self->context_, self->address_, "TLS handshake with ", self->peer_,
                                        " failed: ", ec.message());
                    }
                    self->shutdown();
                    return;
                }
                self->begin();
            });
        } else {
            begin();
        }
    }

    ~Connection() override { sodium_memzero(buffer_.data(), buffer_.size()); }

    void send(std::string frame) override
    {
        if (closed_) {
            return;
        }
        // Counted at what the frame holds, not its length, so that the
        // limits bound memory.
        const std::size_t cost = OutputBudget::cost(frame.capacity());
        queued_ += cost;
        budget_.add(cost);
        out_.push_back(std::move(frame));
        if (!writing_) {
            write();
        }
    }
    std::size_t queuedBytes() const override { return queued_; }
    void closeAfterFlush() override
    {
        closing_ = true;
        if (!writing_ && out_.empty()) {
            shutdown();
        }
    }
    void abort() override { shutdown(); }
    void stop() override { shutdown(); }
    const std::string& peer() const override { return peer_; }

    void loginStage(LoginStage stage) override
    {
        switch (stage) {
            case LoginStage::awaiting: armLoginDeadline(); break;
            case LoginStage::checking: disarmLoginDeadline(); break;
            case LoginStage::done:
                disarmLoginDeadline();
                if (!loggedIn_) {
                    loggedIn_ = true;
                    widenFrames_ = true;
                    ticket_.loggedIn();
                }
                break;
        }
    }

private:
    // A fresh deadline for each wait for a login: from accept, and again
    // after a refused login. A deadline that fires after being disarmed finds
    // a newer generation and does nothing.
    void armLoginDeadline()
    {
        if (closed_ || loggedIn_) {
            return;
        }
        const auto generation = ++deadlineGeneration_;
        loginTimer_.expires_after(std::chrono::milliseconds(switch_.config().limits.loginTimeoutMs));
        std::weak_ptr<Connection> weak = this->shared_from_this();
        loginTimer_.async_wait([weak, generation](const std::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self || self->closed_ || self->loggedIn_ || generation != self->deadlineGeneration_) {
                return;
            }
            logAboutAddress(*self->context_, self->address_, "link from ", self->peer_, " closed: no login within ",
                            self->switch_.config().limits.loginTimeoutMs, " ms");
            self->shutdown();
        });
    }
    void disarmLoginDeadline()
    {
        ++deadlineGeneration_;
        loginTimer_.cancel();
    }

    void begin()
    {
        session_ = std::make_shared<Session>(switch_, *this, peer_, listener_);
        session_->start();
        read();
    }

    void read()
    {
        if (closed_ || reading_) {
            return;
        }
        if (out_.size() >= switch_.config().limits.maxOutstandingRequests) {
            readPaused_ = true;  // resumes once the peer has taken some output
            return;
        }
        reading_ = true;
        auto self = this->shared_from_this();
        stream_.async_read_some(asio::buffer(buffer_), [self](const std::error_code& ec, std::size_t n) {
            self->reading_ = false;
            if (ec) {
                self->shutdown();
                return;
            }
            self->received(n);
        });
    }

    void received(std::size_t n)
    {
        if (closed_) {
            return;
        }
        std::string_view input(buffer_.data(), n);
        while (!closed_) {
            auto frame = frames_.next(input);
            if (!frame) {
                break;
            }
            session_->onFrame(frame->invokeId, std::string_view(frame->body.data(), frame->body.size()));
            // Logged in: the full frame size from the next frame on. The
            // decoder holds nothing but the frame just handled.
            if (widenFrames_) {
                widenFrames_ = false;
                frames_.reset();  // wipes the login frame before its buffer is freed
                frames_ = mv::csta::FrameDecoder(switch_.config().limits.maxFrameBytes);
            }
        }
        // What was read may have held a login; what the frames still need
        // is in the frame decoder.
        sodium_memzero(buffer_.data(), n);
        if (closed_) {
            return;
        }
        if (frames_.failed()) {
            session_->onProtocolError(frames_.errorText());
            shutdown();
            return;
        }
        read();
    }

    // Everything queued so far goes out in one write: a burst of events
    // costs one system call (writev, or one TLS record per 8 KiB) rather
    // than one per frame. The frames stay in out_ until written (a deque's
    // elements do not move when more are appended meanwhile), and the buffer
    // list in gather_, which the write reads through a span.
    void write()
    {
        writing_ = true;
        gather_.clear();
        std::size_t bytes = 0;
        for (const std::string& frame : out_) {
            if (gather_.size() == kMaxFramesPerWrite) {
                break;
            }
            gather_.emplace_back(asio::buffer(frame));
            bytes += OutputBudget::cost(frame.capacity());
        }
        auto self = this->shared_from_this();
        asio::async_write(stream_, std::span<const asio::const_buffer>(gather_),
                          [self, frames = gather_.size(), bytes](const std::error_code& ec, std::size_t) {
                              self->writing_ = false;
                              if (ec || self->closed_) {
                                  self->shutdown();
                                  return;
                              }
                              self->queued_ -= bytes;
                              self->budget_.release(bytes);
                              self->out_.erase(self->out_.begin(),
                                               self->out_.begin() + static_cast<std::ptrdiff_t>(frames));
                              if (!self->out_.empty()) {
                                  self->write();
                                  return;
                              }
                              if (self->closing_) {
                                  self->shutdown();
                                  return;
                              }
                              if (self->readPaused_) {
                                  self->readPaused_ = false;
                                  self->read();
                              }
                          });
    }

    void shutdown()
    {
        if (closed_) {
            return;
        }
        closed_ = true;
        out_.clear();
        budget_.dropped(queued_);
        queued_ = 0;
        std::error_code ignored;
        stream_.lowest_layer().shutdown(Tcp::socket::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
        if (session_) {
            session_->onTransportClosed();
        }
    }

    Switch& switch_;
    OutputBudget& budget_;
    const ListenerConfig& listener_;
    std::string peer_;
    std::string address_;  // peer_ without the port
    ConnectionLimits::Ticket ticket_;
    std::shared_ptr<LinkContext> context_;
    Stream stream_;
    asio::steady_timer loginTimer_;
    std::uint64_t deadlineGeneration_ = 0;
    bool loggedIn_ = false;
    bool widenFrames_ = false;
    mv::csta::FrameDecoder frames_;  // until the login, with the small login frame limit
    std::shared_ptr<Session> session_;
    std::array<char, 16384> buffer_{};
    std::deque<std::string> out_;
    std::vector<asio::const_buffer> gather_;  // the frames of the write under way
    std::size_t queued_ = 0;
    bool writing_ = false;
    bool reading_ = false;
    bool readPaused_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace

struct Server::Impl {
    struct Listener {
        const ListenerConfig* config;
        Tcp::acceptor acceptor;
        std::unique_ptr<asio::ssl::context> tls;
        asio::steady_timer retry;
        AcceptBackoff backoff{};
        LogBudget failureLog{1, kAcceptLogWindow};
    };

    Impl(asio::io_context& ioc, const Config& cfg)
        : io(ioc), config(cfg), scheduler(ioc),
          passwords(ioc, cfg.limits.passwordThreads, cfg.limits.maxQueuedLogins, cfg.limits.maxLoginLinksPerAddress),
          sw(cfg, scheduler, passwords),
          output(cfg.limits.maxTotalQueuedOutputBytes, scheduler, [this] { cutLargestOutput(); }),
          limits(cfg.limits.connectionLimit(), cfg.limits.maxLoginLinksPerAddress)
    {}

    // Waits, a few checks a second, until every link has gone or the
    // deadline has passed; then `stop` and the drain's own callback run.
    void checkDrained(std::function<void()> stop)
    {
        connections.remove_if([](const std::weak_ptr<ConnectionBase>& w) { return w.expired(); });
        if (connections.empty() || std::chrono::steady_clock::now() >= drainDeadline) {
            stop();
            if (auto done = std::exchange(drained, nullptr)) {
                done();
            }
            return;
        }
        drainTimer.expires_after(std::chrono::milliseconds(50));
        drainTimer.async_wait([this, stop = std::move(stop)](const std::error_code& ec) mutable {
            if (!ec) {
                checkDrained(std::move(stop));
            }
        });
    }

    // The links' output together has passed its budget: the links that
    // hold the most are dropped until it fits again.
    void cutLargestOutput()
    {
        while (output.exceeded()) {
            std::shared_ptr<ConnectionBase> largest;
            for (const auto& weak : connections) {
                if (auto c = weak.lock(); c && (!largest || c->queuedBytes() > largest->queuedBytes())) {
                    largest = c;
                }
            }
            if (!largest || largest->queuedBytes() == 0) {
                return;
            }
            log(LogLevel::warning, "output to all links passed ", output.limit(), " bytes; disconnecting ",
                largest->peer(), ", which holds ", largest->queuedBytes(), " bytes unsent");
            largest->abort();
        }
    }

    void accept(Listener& l)
    {
        l.acceptor.async_accept([this, &l](const std::error_code& ec, Tcp::socket socket) {
            if (ec) {
                if (ec != asio::error::operation_aborted && l.acceptor.is_open()) {
                    acceptFailed(l, ec);
                }
                return;
            }
            l.backoff.succeeded();
            admit(l, std::move(socket));
            accept(l);
        });
    }

    // Out of file descriptors, accept fails again at once until a link
    // closes: wait a little, longer each time, and log once per interval.
    void acceptFailed(Listener& l, const std::error_code& ec)
    {
        const auto pause = l.backoff.failed();
        std::size_t skipped = 0;
        if (l.failureLog.take(LogBudget::Clock::now(), skipped)) {
            log(LogLevel::error, "accept on ", l.config->address, " failed: ", ec.message(), "; retrying in ",
                pause.count(), " ms",
                skipped != 0 ? " (" + std::to_string(skipped) + " more failures not logged)" : "");
        }
        l.retry.expires_after(pause);
        l.retry.async_wait([this, &l](const std::error_code& waitError) {
            if (!waitError && l.acceptor.is_open()) {
                accept(l);
            }
        });
    }

    void admit(Listener& l, Tcp::socket socket)
    {
        std::error_code ec;
        const auto remote = socket.remote_endpoint(ec);
        if (ec) {
            return;
        }
        const std::string peer = remote.address().to_string();
        if (l.config->kind == ListenerKind::trusted &&
            std::find(l.config->peers.begin(), l.config->peers.end(), peer) == l.config->peers.end()) {
            log(LogLevel::warning, "trusted link from ", peer, " refused: address not configured");
            return;  // the socket closes here
        }
        connections.remove_if([](const std::weak_ptr<ConnectionBase>& w) { return w.expired(); });
        // Connections that never log in must not pile up either.
        ConnectionLimits::Ticket ticket;
        switch (limits.admit(peer, ticket)) {
            case ConnectionLimits::Refusal::none: break;
            case ConnectionLimits::Refusal::total:
                logAboutAddress(*linkContext, peer, "connection from ", peer, " refused: too many connections");
                return;
            case ConnectionLimits::Refusal::address:
                logAboutAddress(*linkContext, peer, "connection from ", peer,
                                " refused: too many links from this address awaiting their login");
                return;
            case ConnectionLimits::Refusal::keptForOthers:
                logAboutAddress(*linkContext, peer, "connection from ", peer,
                                " refused: the last places are kept for other addresses");
                return;
        }
        socket.set_option(Tcp::no_delay(true), ec);
        if (config.limits.socketBufferBytes > 0) {
            socket.set_option(asio::socket_base::send_buffer_size(static_cast<int>(config.limits.socketBufferBytes)),
                              ec);
        }
        const std::string peerText = peer + ":" + std::to_string(remote.port());
        if (l.tls) {
            auto c = std::make_shared<Connection<TlsStream>>(sw, output, *l.config, peerText, peer, std::move(ticket),
                                                             linkContext, std::move(socket), *l.tls);
            connections.push_back(c);
            c->start();
        } else {
            auto c = std::make_shared<Connection<Tcp::socket>>(sw, output, *l.config, peerText, peer, std::move(ticket),
                                                               linkContext, std::move(socket));
            connections.push_back(c);
            c->start();
        }
    }

    asio::io_context& io;
    const Config& config;
    AsioScheduler scheduler;
    ThreadPoolPasswordChecker passwords;
    Switch sw;
    OutputBudget output;
    asio::steady_timer drainTimer{io};
    std::chrono::steady_clock::time_point drainDeadline{};
    std::function<void()> drained;
    ConnectionLimits limits;
    std::shared_ptr<LinkContext> linkContext = std::make_shared<LinkContext>();
    std::list<Listener> listeners;
    std::vector<BoundListener> bound;
    std::list<std::weak_ptr<ConnectionBase>> connections;
};

namespace {

constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

std::unique_ptr<asio::ssl::context> makeTlsContext(const ListenerConfig& l)
{
    auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    // TLS 1.2 gets forward-secret AEAD suites only (TLS 1.3 has nothing
    // else). Decrypted records are wiped once read: they hold logins.
    if (SSL_CTX_set_cipher_list(ctx->native_handle(), kTls12Ciphers) != 1) {
        throw std::runtime_error("the TLS library offers none of the switch's cipher suites");
    }
    SSL_CTX_set_options(ctx->native_handle(), SSL_OP_CLEANSE_PLAINTEXT | SSL_OP_CIPHER_SERVER_PREFERENCE);
    std::error_code ec;
    ctx->use_certificate_chain_file(l.certificate.string(), ec);
    if (ec) {
        throw std::runtime_error("cannot load TLS certificate " + l.certificate.string() + ": " + ec.message());
    }
    ctx->use_private_key_file(l.privateKey.string(), asio::ssl::context::pem, ec);
    if (ec) {
        throw std::runtime_error("cannot load TLS private key " + l.privateKey.string() + ": " + ec.message());
    }
    return ctx;
}

}  // namespace

Server::Server(asio::io_context& io, const Config& config) : impl_(std::make_unique<Impl>(io, config))
{
    for (const ListenerConfig& lc : config.listeners) {
        std::error_code ec;
        const auto address = asio::ip::make_address(lc.address, ec);
        if (ec) {
            throw std::runtime_error("listener address '" + lc.address + "' is not an IP address");
        }
        Impl::Listener& l =
            impl_->listeners.emplace_back(Impl::Listener{&lc, Tcp::acceptor(io), nullptr, asio::steady_timer(io)});
        if (lc.tls) {
            l.tls = makeTlsContext(lc);
        }
        const Tcp::endpoint ep(address, lc.port);
        l.acceptor.open(ep.protocol(), ec);
        if (!ec) {
            l.acceptor.set_option(Tcp::acceptor::reuse_address(true), ec);
        }
        if (!ec) {
            l.acceptor.bind(ep, ec);
        }
        if (!ec) {
            l.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            throw std::runtime_error("cannot listen on " + lc.address + ":" + std::to_string(lc.port) + ": " +
                                     ec.message());
        }
        impl_->bound.push_back({lc.kind, lc.tls, lc.address, l.acceptor.local_endpoint().port()});
        impl_->accept(l);
    }
}

Server::~Server()
{
    // Cancelling a timer or closing a connection can throw; a destructor must
    // not, and the sockets and timers close with their objects regardless.
    try {
        stop();
    } catch (...) {  // nothing is left to tell, and no one to tell it to
    }
}

const std::vector<BoundListener>& Server::listeners() const { return impl_->bound; }

Switch& Server::switchCore() { return impl_->sw; }

void Server::drain(std::chrono::milliseconds grace, std::function<void()> done)
{
    for (auto& l : impl_->listeners) {
        std::error_code ignored;
        l.acceptor.close(ignored);
    }
    impl_->sw.broadcastSystemStatus(mv::csta::SystemStatusValue::disabled, nullptr);
    for (auto& w : impl_->connections) {
        if (auto c = w.lock()) {
            c->closeAfterFlush();
        }
    }
    impl_->drainDeadline = std::chrono::steady_clock::now() + grace;
    impl_->drained = std::move(done);
    impl_->checkDrained([this] { stop(); });
}

void Server::stop()
{
    for (auto& l : impl_->listeners) {
        std::error_code ignored;
        l.acceptor.close(ignored);
        l.retry.cancel();
    }
    for (auto& w : impl_->connections) {
        if (auto c = w.lock()) {
            c->stop();
        }
    }
    impl_->connections.clear();
}

}  // namespace halvern
