/*
 * Carries bytes over one TCP or TLS connection with asio and reports back through three handlers.
 * open() resolves, connects and, for a TLS entry, moves the connected socket from tcp_ into tls_
 * before the handshake; reads and writes then reach whichever is set through withSocket. Reading
 * goes round as readMore, received, unread and consume, which share one buffer and two offsets
 * into it. Writing drains a queue one entry at a time. The completion handlers capture this, so
 * the object has to outlive them.
 */
#include "transport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <csta/secret_string.hpp>

namespace mirva {

namespace csta = ::mv::csta;

namespace {

// Large enough that a switch sending a burst is read a few hundred events at
// a time: each read costs a system call and a trip through the reactor.
constexpr std::size_t kReadChunk = std::size_t{256} * 1024;

}  // namespace

TransportChannel::TransportChannel(asio::io_context& io, Handlers handlers)
    : io_(io), handlers_(std::move(handlers)), resolver_(io)
{}

// Runs f on the TLS stream if there is one, else on the plain socket, else not at all. f has to be
// generic because the two have different types.
template <class F>
void TransportChannel::withSocket(F&& f)
{
    if (tls_) {
        f(*tls_);
    } else if (tcp_) {
        f(*tcp_);
    }
}

void TransportChannel::open(const ServerEntry& server)
{
    server_ = server;
    tcp_ = std::make_unique<asio::ip::tcp::socket>(io_);
    resolver_.async_resolve(server_.host, std::to_string(server_.port),
                            [this](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
                                // cancelOpen ends up here too: the cancelled lookup completes with
                                // an error and is reported as unreachable.
                                if (ec) {
                                    handlers_.opened(OpenOutcome::unreachable);
                                    return;
                                }
                                asio::async_connect(*tcp_, results, [this](const asio::error_code& error, const auto&) {
                                    if (error) {
                                        handlers_.opened(OpenOutcome::unreachable);
                                        return;
                                    }
                                    onConnected();
                                });
                            });
}

void TransportChannel::onConnected()
{
    asio::error_code ignored;
    tcp_->set_option(asio::ip::tcp::no_delay(true), ignored);
    if (server_.transport == Transport::tcp) {
        handlers_.opened(OpenOutcome::open);
        return;
    }

    tlsContext_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
    asio::error_code ec;
    if (server_.caFile.empty()) {
        tlsContext_.set_default_verify_paths(ec);
    } else {
        tlsContext_.load_verify_file(server_.caFile, ec);
    }
    // Without verification the certificates are not used, so a failure to load them counts only
    // when verify is set.
    if (ec && server_.verify) {
        handlers_.opened(OpenOutcome::tlsFailed);
        return;
    }
    // The stream takes over the connected socket; the emptied tcp_ is then dropped so that exactly
    // one of the two is set.
    tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(*tcp_), tlsContext_);
    tcp_.reset();
    if (server_.verify) {
        tls_->set_verify_mode(asio::ssl::verify_peer);
        tls_->set_verify_callback(asio::ssl::host_name_verification(server_.host));
    } else {
        tls_->set_verify_mode(asio::ssl::verify_none);
    }
    // Server name indication, for servers that host several names.
    SSL_set_tlsext_host_name(tls_->native_handle(), server_.host.c_str());
    // Verification and the server name have to be set by now, since the handshake uses both. A
    // rejected certificate and a broken connection both arrive here as an error and are reported
    // as tlsFailed.
    tls_->async_handshake(asio::ssl::stream_base::client, [this](const asio::error_code& error) {
        handlers_.opened(error ? OpenOutcome::tlsFailed : OpenOutcome::open);
    });
}

// ------------------------------------------------------------ reading

void TransportChannel::readMore()
{
    if (reading_) {
        return;
    }
    if (readBuffer_.empty()) {
        readBuffer_.resize(kReadChunk);
    }
    // Whatever is still unread stays at the front of the buffer.
    if (readBegin_ > 0) {
        // With readBegin_ 100 and readEnd_ 150, the 50 unread bytes move to offset 0 and the next
        // read appends at 50. The ranges may overlap, hence memmove. Views taken from unread()
        // earlier no longer show the same bytes.
        std::memmove(readBuffer_.data(), readBuffer_.data() + readBegin_, readEnd_ - readBegin_);
        readEnd_ -= readBegin_;
        readBegin_ = 0;
    }
    reading_ = true;
    withSocket([this](auto& socket) {
        socket.async_read_some(asio::buffer(readBuffer_.data() + readEnd_, readBuffer_.size() - readEnd_),
                               [this](const asio::error_code& ec, std::size_t n) {
                                   // Cleared before the handlers run, so that received can call
                                   // readMore again at once.
                                   reading_ = false;
                                   if (ec) {
                                       handlers_.lost();
                                       return;
                                   }
                                   readEnd_ += n;
                                   handlers_.received();
                               });
    });
}

std::string_view TransportChannel::unread() const { return {readBuffer_.data() + readBegin_, readEnd_ - readBegin_}; }

// Clamped to what is there: consuming 80 with 50 unread just empties the buffer.
void TransportChannel::consume(std::size_t count) { readBegin_ += std::min(count, readEnd_ - readBegin_); }

// ------------------------------------------------------------ writing

void TransportChannel::write(OutgoingBytes out)
{
    writeQueue_.push_back(std::move(out));
    writeNext();
}

// One write at a time: async_write may need several partial writes, and a second one would mix its
// bytes in. The front entry stays queued until its write completes because asio only refers to its
// bytes, and a deque keeps it in place while write() appends.
void TransportChannel::writeNext()
{
    if (writing_ || writeQueue_.empty() || (!tls_ && !tcp_)) {
        return;
    }
    writing_ = true;
    withSocket([this](auto& socket) {
        asio::async_write(socket, asio::buffer(writeQueue_.front().bytes),
                          [this](const asio::error_code& ec, std::size_t) {
                              writing_ = false;
                              auto& done = writeQueue_.front();
                              // Wiped whether or not the write succeeded, and before pop_front
                              // releases the memory.
                              if (done.secret) {
                                  csta::secureZero(done.bytes);
                              }
                              writeQueue_.pop_front();
                              if (ec) {
                                  handlers_.lost();
                                  return;
                              }
                              writeNext();
                          });
    });
}

// ------------------------------------------------------------ closing

void TransportChannel::cancelOpen() { resolver_.cancel(); }

void TransportChannel::close()
{
    asio::error_code ignored;
    if (tls_) {
        tls_->lowest_layer().close(ignored);
    }
    if (tcp_) {
        tcp_->close(ignored);
    }
}

void TransportChannel::discardWrites()
{
    for (auto& out : writeQueue_) {
        if (out.secret) {
            csta::secureZero(out.bytes);
        }
    }
    writeQueue_.clear();
}

}  // namespace mirva
