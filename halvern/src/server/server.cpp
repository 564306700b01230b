/*
 * Opens the configured listeners, takes in connections and closes them again, at once or by
 * draining. Each listener runs a loop in which a finished accept starts the next one; an accepted
 * socket passes the address check and the connection limits before it becomes a Connection on the
 * shared switch. The list of links holds weak pointers, so it keeps no link alive; it serves for
 * finding the link to cut, for draining and for stopping. The handlers share this state without
 * locks because they run on the io_context's one thread.
 */
#include "server.h"

#include "accept_backoff.h"
#include "connection.h"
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

// Accept failures that repeat are logged once per interval.
constexpr std::chrono::seconds kAcceptLogWindow{10};

}  // namespace

struct Server::Impl {
    // Handlers keep references to a Listener while an accept or a retry is pending, so listeners
    // live in a std::list, whose elements do not move. config points into the caller's Config,
    // which must outlive the server.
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
          output(cfg.limits.maxTotalQueuedOutputBytes, scheduler, [this] { return cutLargestOutput(); }),
          limits({.maxTotal = cfg.limits.connectionLimit(),
                  .maxLoginLinks = cfg.limits.maxLoginLinks,
                  .maxLoginLinksPerAddress = cfg.limits.maxLoginLinksPerAddress})
    {}

    // Waits, a few checks a second, until every link has gone or the
    // deadline has passed; then `stop` and the drain's own callback run.
    void checkDrained(std::function<void()> stop)
    {
        connections.remove_if([](const std::weak_ptr<ConnectionBase>& w) { return w.expired(); });
        // The first call comes straight from drain(), so with no links open the callback runs
        // before drain() returns.
        if (connections.empty() || std::chrono::steady_clock::now() >= drainDeadline) {
            stop();
            if (auto done = std::exchange(drained, nullptr)) {
                done();
            }
            return;
        }
        // The end can come one step late: with a grace of 120 ms and a link that stays, the checks
        // run at about 0, 50, 100 and 150 ms, and the last of them stops the server.
        drainTimer.expires_after(std::chrono::milliseconds(50));
        drainTimer.async_wait([this, stop = std::move(stop)](const std::error_code& ec) mutable {
            if (!ec) {
                checkDrained(std::move(stop));
            }
        });
    }

    // Queuing a frame would take the links' output together past its
    // budget: the link holding the most output that can be freed at once is
    // cut. False when no link holds any.
    bool cutLargestOutput()
    {
        std::shared_ptr<ConnectionBase> largest;
        for (const auto& weak : connections) {
            // Links are ranked by what a cut frees at once, not by all they have queued, because
            // makeRoom() needs the total to fall now. With links of 5, 9 and 9 freeable bytes the
            // first 9 is taken; with only zeros nothing is cut and makeRoom() gives up.
            if (auto c = weak.lock(); c && (!largest || c->freeableBytes() > largest->freeableBytes())) {
                largest = c;
            }
        }
        if (!largest || largest->freeableBytes() == 0) {
            return false;
        }
        log(LogLevel::warning, "output to all links would pass ", output.limit(), " bytes; disconnecting ",
            largest->peer(), ", which holds ", largest->queuedBytes(), " bytes unsent");
        largest->cut();
        return true;
    }

    void accept(Listener& l)
    {
        l.acceptor.async_accept([this, &l](const std::error_code& ec, Tcp::socket socket) {
            if (ec) {
                // Closing the acceptor aborts the pending accept, and that handler can run after
                // the listener is destroyed. The error code is therefore tested first, and l is
                // read only when it was not an abort. After any other failure the loop goes on
                // through acceptFailed().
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
        // With failures at 0, 1, 3 and 11 s, the first and the last are logged, and the last
        // reports 2 skipped.
        if (l.failureLog.take(LogBudget::Clock::now(), skipped)) {
            log(LogLevel::error, "accept on ", l.config->address, " failed: ", ec.message(), "; retrying in ",
                pause.count(), " ms",
                skipped != 0 ? " (" + std::to_string(skipped) + " more failures not logged)" : "");
        }
        l.retry.expires_after(pause);
        l.retry.async_wait([this, &l](const std::error_code& waitError) {
            // drain() closes the acceptor without cancelling this timer, so the retry must see for
            // itself that it is closed.
            if (!waitError && l.acceptor.is_open()) {
                accept(l);
            }
        });
    }

    void admit(Listener& l, Tcp::socket socket)
    {
        std::error_code ec;
        // A peer that has already hung up may have no remote endpoint; its socket is dropped
        // without a log line.
        const auto remote = socket.remote_endpoint(ec);
        if (ec) {
            return;
        }
        const std::string peer = remote.address().to_string();
        // The address is compared as text, so an entry matches only in the spelling to_string()
        // gives. An empty list refuses everyone.
        if (l.config->kind == ListenerKind::trusted &&
            std::find(l.config->peers.begin(), l.config->peers.end(), peer) == l.config->peers.end()) {
            log(LogLevel::warning, "trusted link from ", peer, " refused: address not configured");
            return;  // the socket closes here
        }
        connections.remove_if([](const std::weak_ptr<ConnectionBase>& w) { return w.expired(); });
        // Links that never log in must not pile up either. A link displaced
        // to make room is closed through this slot, filled once it exists.
        auto displacedLink = std::make_shared<std::weak_ptr<ConnectionBase>>();
        ConnectionLimits::Ticket ticket;
        const auto refusal = limits.admit(
            peer,
            [displacedLink] {
                // The slot holds a weak pointer: before it is filled, or once the link has gone,
                // the call does nothing, and the callback does not keep the link alive.
                if (auto c = displacedLink->lock()) {
                    c->displace();
                }
            },
            ticket);
        switch (refusal) {
            case ConnectionLimits::Refusal::none: break;
            case ConnectionLimits::Refusal::total:
                logAboutAddress(*linkContext, peer, "connection from ", peer, " refused: too many connections");
                return;
            case ConnectionLimits::Refusal::address:
                logAboutAddress(*linkContext, peer, "connection from ", peer,
                                " refused: too many links from this address have their login checked");
                return;
            case ConnectionLimits::Refusal::loginLinks:
                logAboutAddress(*linkContext, peer, "connection from ", peer,
                                " refused: too many links have their login checked");
                return;
        }
        socket.set_option(Tcp::no_delay(true), ec);
        if (config.limits.socketBufferBytes > 0) {
            socket.set_option(asio::socket_base::send_buffer_size(static_cast<int>(config.limits.socketBufferBytes)),
                              ec);
        }
        const std::string peerText = peer + ":" + std::to_string(remote.port());
        if (l.tls) {
            // The slot and the list are filled before start(), so the link can be displaced, cut
            // or drained from the moment it runs. Both branches do the same and differ only in the
            // stream type.
            auto c = std::make_shared<Connection<TlsStream>>(sw, output, *l.config, peerText, peer, std::move(ticket),
                                                             linkContext, std::move(socket), *l.tls);
            *displacedLink = c;
            connections.push_back(c);
            c->start();
        } else {
            auto c = std::make_shared<Connection<Tcp::socket>>(sw, output, *l.config, peerText, peer, std::move(ticket),
                                                               linkContext, std::move(socket));
            *displacedLink = c;
            connections.push_back(c);
            c->start();
        }
    }

    // Order matters: members are built from top to bottom and destroyed from bottom to top. The
    // switch takes the scheduler and the password checker, and the output budget cancels its timer
    // on the scheduler when it goes, so those two come first. The budget's callback reads
    // connections, which is declared last, but it runs only from makeRoom() and not while the
    // members are built.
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

// These names govern TLS 1.2 only; OpenSSL configures the TLS 1.3 suites apart from this list.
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
    // The certificate has to be in place first: OpenSSL compares the key with the certificate
    // already loaded, so a key that belongs to another one fails at startup.
    ctx->use_private_key_file(l.privateKey.string(), asio::ssl::context::pem, ec);
    if (ec) {
        throw std::runtime_error("cannot load TLS private key " + l.privateKey.string() + ": " + ec.message());
    }
    return ctx;
}

}  // namespace

// Any failure throws, and the listeners opened before it close with impl_. Accepts are only
// started here; their handlers run from the io_context, not inside this constructor.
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
        // The port is read back from the socket because a configured port 0 lets the system choose
        // one.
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
    // The status frames must be queued before closeAfterFlush() is called, which lets what is
    // queued go out and then closes the link.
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

// Can run more than once, as after a drain and again in the destructor: closing an acceptor twice
// does no harm with the error ignored, and the list is empty by then.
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
