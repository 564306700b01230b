/*
 * Plays the server side of one CSTA connection, plain or over TLS, on a thread of its own. The
 * constructor listens before it starts the thread; Impl::run() then accepts a client, performs the
 * handshake, hands the script a SocketPeer and records failures in the running test. Reads are
 * asynchronous operations driven in short slices by runUntil(), so that they notice both their
 * deadline and the stop flag set by the destructor. The script and the I/O context's handlers
 * share that one thread, so the peer needs no locks.
 */
#include "scripted_server.h"

#include <poll.h>

#include <condition_variable>
#include <mutex>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <gtest/gtest.h>

namespace mirva::test {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Unwinds the script when the server is being destroyed. It does not derive from std::exception,
// so a script that catches those does not swallow it.
struct Stopped {};

// Exactly one of tls_ and tcp_ is set, and that choice holds for the peer's whole life.
class SocketPeer final : public Peer {
public:
    SocketPeer(asio::io_context& io, tcp::socket socket, asio::ssl::context* tls, const std::atomic<bool>& stop)
        : io_(io), stop_(stop)
    {
        if (tls != nullptr) {
            tls_ = std::make_unique<asio::ssl::stream<tcp::socket>>(std::move(socket), *tls);
        } else {
            tcp_ = std::make_unique<tcp::socket>(std::move(socket));
        }
    }

    // TLS handshake; false when the client gave up (e.g. refused our certificate).
    bool handshake()
    {
        if (!tls_) {
            return true;
        }
        bool done = false;
        asio::error_code error;
        tls_->async_handshake(asio::ssl::stream_base::server, [&](const asio::error_code& ec) {
            error = ec;
            done = true;
        });
        // Running out of time gives false as well, just like a handshake error.
        return runUntil(done, Clock::now() + 30s) && !error;
    }

    std::optional<Received> receive(std::chrono::milliseconds timeout) override
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // next() moves the view past what it consumed, and the same number of bytes is then
            // erased. With 100 bytes pending and 60 left in the view, the first 40 go.
            std::string_view input(pending_.data(), pending_.size());
            auto frame = decoder_.next(input);
            pending_.erase(0, pending_.size() - input.size());
            if (decoder_.failed()) {
                throw ScriptFailure("client sent a bad frame: " + decoder_.errorText());
            }
            if (frame) {
                auto decoded = csta::decodeFrame(*frame);
                if (!decoded) {
                    throw ScriptFailure("client sent an undecodable message: " + decoded.error().description);
                }
                return Received{decoded->invokeId, std::move(decoded->message), decoded->edition};
            }
            // Checked only after decoding, so messages that arrived together with the close are
            // still delivered first.
            if (closed_) {
                return std::nullopt;
            }
            if (!readSome(deadline)) {
                throw ScriptFailure("timed out waiting for the client");
            }
        }
    }

    void send(csta::InvokeId invokeId, const csta::Message& message) override
    {
        std::string frame;
        const auto status = csta::encodeFrame(invokeId, message, frame);
        if (!status) {
            throw ScriptFailure("script message does not encode: " + status.error().description);
        }
        sendRaw(frame);
    }

    void sendXml(csta::InvokeId invokeId, std::string_view xml) override
    {
        // The length in the header counts the header itself as well as the text.
        const auto header = csta::encodeFrameHeader(xml.size() + csta::kFrameHeaderSize, invokeId);
        std::string frame(header.data(), header.size());
        frame.append(xml);
        sendRaw(frame);
    }

    void sendRaw(std::string_view bytes) override
    {
        asio::error_code ec;
        if (tls_) {
            asio::write(*tls_, asio::buffer(bytes.data(), bytes.size()), ec);
        } else {
            asio::write(*tcp_, asio::buffer(bytes.data(), bytes.size()), ec);
        }
        // A client that already left is not the script's failure; the
        // script finds out through Receive or WaitForClose.
    }

    bool waitForClose(std::chrono::milliseconds timeout) override
    {
        const auto deadline = Clock::now() + timeout;
        while (!closed_) {
            // Whatever the client still sends is thrown away, since only the close matters here.
            // Messages not yet received by the script are lost too.
            pending_.clear();
            decoder_.reset();
            if (!readSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Harmless to repeat, which matters because run() closes again after a script that already
    // did. Afterwards receive() delivers what is still pending and then nothing, and
    // waitForClose() returns true.
    void close() override
    {
        asio::error_code ignored;
        lowest().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close(ignored);
        closed_ = true;
    }

private:
    // Shutdown, close and cancel act on the TCP socket itself, which for TLS lies beneath the
    // stream.
    tcp::socket& lowest() { return tls_ ? tls_->next_layer() : *tcp_; }

    // Runs the I/O context until `done` or the deadline; on the deadline the
    // operation is cancelled and false returned.
    bool runUntil(const bool& done, Clock::time_point deadline)
    {
        // A context that ran out of work stays stopped and would run no handler until it is
        // restarted.
        io_.restart();
        while (!done) {
            if (stop_ || Clock::now() > deadline) {
                asio::error_code ignored;
                lowest().cancel(ignored);
                io_.restart();
                // The handler writes to locals of the calling function, so it must have run before
                // this returns. The cancel makes the pending operation complete, normally with an
                // error.
                while (!done) {
                    io_.run_one_for(std::chrono::milliseconds(100));
                }
                if (stop_) {
                    throw Stopped{};
                }
                return false;
            }
            // The short slice bounds how long a stop request or a passed deadline can go
            // unnoticed.
            io_.run_one_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Reads what is there; false on timeout. Sets closed_ at end of stream.
    bool readSome(Clock::time_point deadline)
    {
        char chunk[65536];
        bool done = false;
        asio::error_code error;
        std::size_t n = 0;
        // Asio may copy the handler, but the copies refer to the same three locals.
        auto handler = [&](const asio::error_code& ec, std::size_t bytes) {
            error = ec;
            n = bytes;
            done = true;
        };
        if (tls_) {
            tls_->async_read_some(asio::buffer(chunk), handler);
        } else {
            tcp_->async_read_some(asio::buffer(chunk), handler);
        }
        if (!runUntil(done, deadline)) {
            return false;
        }
        // Any read error counts as the end of the connection, a reset as well as an orderly close.
        // It returns true because the wait itself did not time out.
        if (error) {
            closed_ = true;
            return true;
        }
        pending_.append(chunk, n);
        return true;
    }

    asio::io_context& io_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<asio::ssl::stream<tcp::socket>> tls_;
    std::unique_ptr<tcp::socket> tcp_;
    csta::FrameDecoder decoder_;
    // Bytes read from the socket that the decoder has not consumed yet; one read may bring several
    // frames or part of one.
    std::string pending_;
    bool closed_ = false;
};

}  // namespace

csta::StartApplicationSession Peer::acceptSession(std::uint32_t duration)
{
    auto [id, start] = expect<csta::StartApplicationSession>();
    // The answer carries the request's invoke ID, by which the client matches the two.
    send(id, csta::StartApplicationSessionPosResponse{"session-1", std::string(csta::kCstaNamespace), duration});
    return start;
}

std::string Peer::acceptSessionAndMonitor(std::string_view xref, std::uint32_t duration)
{
    // The order is fixed: a client that sends anything else before its MonitorStart fails the
    // script in expect().
    acceptSession(duration);
    auto [id, start] = expect<csta::MonitorStart>();
    (void)start;
    send(id, csta::MonitorStartResponse{std::string(xref), std::nullopt});
    return std::string(xref);
}

struct ScriptedServer::Impl {
    asio::io_context io;
    // Built on `io`, which is therefore declared first and destroyed after it.
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> tls;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finishedCv;
    bool finished = false;
    std::thread thread;

    void run(const Script& script)
    {
        try {
            auto socket = accept();
            SocketPeer peer(io, std::move(socket), tls ? &*tls : nullptr, stop);
            // After a failed handshake the script does not run and no failure is recorded, so a
            // test of refused certificates has to check the client's side.
            if (peer.handshake()) {
                script(peer);
            }
            peer.close();
        } catch (const ScriptFailure& failure) {
            // ADD_FAILURE records the failure without ending the test, so the thread goes on to
            // set `finished`.
            ADD_FAILURE() << "scripted server: " << failure.what();
        } catch (const Stopped&) {
            // The test ended before the script did.
        } catch (const std::exception& error) {
            ADD_FAILURE() << "scripted server: " << error.what();
        }
        // Setting the flag under the mutex keeps join() from missing the wake-up between its check
        // and its wait. The peer is already gone by now, so the connection is closed on every path
        // that leads here.
        std::lock_guard lock(mutex);
        finished = true;
        finishedCv.notify_all();
    }

    tcp::socket accept()
    {
        for (;;) {
            if (stop) {
                throw Stopped{};
            }
            pollfd fd{acceptor.native_handle(), POLLIN, 0};
            // Polling for 50 ms at a time lets the destructor end a server that no client ever
            // reached.
            if (::poll(&fd, 1, 50) > 0) {
                return acceptor.accept();
            }
        }
    }
};

ScriptedServer::ScriptedServer(Script script, std::optional<TlsFiles> tls) : impl_(std::make_unique<Impl>())
{
    // The certificate and key are loaded before the thread exists, so an exception here leaves
    // nothing running.
    if (tls) {
        impl_->tls.emplace(asio::ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(tls->certificateChain);
        impl_->tls->use_private_key_file(tls->privateKey, asio::ssl::context::pem);
    }
    // Port 0 lets the system choose; the real number is read back once the socket is bound.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // Started last, with the port known and the socket listening. A client may connect as soon as
    // the constructor returns and waits in the backlog until accept(). The thread holds a plain
    // pointer to Impl, so it must end before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get(), script = std::move(script)] { impl->run(script); });
}

ScriptedServer::~ScriptedServer()
{
    // The flag has to be set before the join, or a script still waiting for its client would hold
    // the destructor until its own timeout.
    impl_->stop = true;
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

bool ScriptedServer::join(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(impl_->mutex);
    // Waits for the flag and does not join the thread, which is left to the destructor. True means
    // the run is over, also when the script failed.
    return impl_->finishedCv.wait_for(lock, timeout, [this] { return impl_->finished; });
}

std::uint16_t unusedPort()
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // The acceptor closes on return, which frees the port; nothing reserves it afterwards, so it
    // should be used soon.
    return acceptor.local_endpoint().port();
}

}  // namespace mirva::test
