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

template <class F>
void TransportChannel::WithSocket(F&& f)
{
    if (tls_) {
        f(*tls_);
    } else if (tcp_) {
        f(*tcp_);
    }
}

void TransportChannel::Open(const ServerEntry& server)
{
    server_ = server;
    tcp_ = std::make_unique<asio::ip::tcp::socket>(io_);
    resolver_.async_resolve(server_.host, std::to_string(server_.port),
                            [this](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
                                if (ec) {
                                    handlers_.opened(OpenOutcome::Unreachable);
                                    return;
                                }
                                asio::async_connect(*tcp_, results, [this](const asio::error_code& error, const auto&) {
                                    if (error) {
                                        handlers_.opened(OpenOutcome::Unreachable);
                                        return;
                                    }
                                    OnConnected();
                                });
                            });
}

void TransportChannel::OnConnected()
{
    asio::error_code ignored;
    tcp_->set_option(asio::ip::tcp::no_delay(true), ignored);
    if (server_.transport == Transport::Tcp) {
        handlers_.opened(OpenOutcome::Open);
        return;
    }

    tls_context_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
    asio::error_code ec;
    if (server_.ca_file.empty()) {
        tls_context_.set_default_verify_paths(ec);
    } else {
        tls_context_.load_verify_file(server_.ca_file, ec);
    }
    if (ec && server_.verify) {
        handlers_.opened(OpenOutcome::TlsFailed);
        return;
    }
    tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(*tcp_), tls_context_);
    tcp_.reset();
    if (server_.verify) {
        tls_->set_verify_mode(asio::ssl::verify_peer);
        tls_->set_verify_callback(asio::ssl::host_name_verification(server_.host));
    } else {
        tls_->set_verify_mode(asio::ssl::verify_none);
    }
    // Server name indication, for servers that host several names.
    SSL_set_tlsext_host_name(tls_->native_handle(), server_.host.c_str());
    tls_->async_handshake(asio::ssl::stream_base::client, [this](const asio::error_code& error) {
        handlers_.opened(error ? OpenOutcome::TlsFailed : OpenOutcome::Open);
    });
}

// ------------------------------------------------------------ reading

void TransportChannel::ReadMore()
{
    if (reading_) {
        return;
    }
    if (read_buffer_.empty()) {
        read_buffer_.resize(kReadChunk);
    }
    // Whatever is still unread stays at the front of the buffer.
    if (read_begin_ > 0) {
        std::memmove(read_buffer_.data(), read_buffer_.data() + read_begin_, read_end_ - read_begin_);
        read_end_ -= read_begin_;
        read_begin_ = 0;
    }
    reading_ = true;
    WithSocket([this](auto& socket) {
        socket.async_read_some(asio::buffer(read_buffer_.data() + read_end_, read_buffer_.size() - read_end_),
                               [this](const asio::error_code& ec, std::size_t n) {
                                   reading_ = false;
                                   if (ec) {
                                       handlers_.lost();
                                       return;
                                   }
                                   read_end_ += n;
                                   handlers_.received();
                               });
    });
}

std::string_view TransportChannel::Unread() const
{
    return {read_buffer_.data() + read_begin_, read_end_ - read_begin_};
}

void TransportChannel::Consume(std::size_t count) { read_begin_ += std::min(count, read_end_ - read_begin_); }

// ------------------------------------------------------------ writing

void TransportChannel::Write(OutgoingBytes out)
{
    write_queue_.push_back(std::move(out));
    WriteNext();
}

void TransportChannel::WriteNext()
{
    if (writing_ || write_queue_.empty() || (!tls_ && !tcp_)) {
        return;
    }
    writing_ = true;
    WithSocket([this](auto& socket) {
        asio::async_write(socket, asio::buffer(write_queue_.front().bytes),
                          [this](const asio::error_code& ec, std::size_t) {
                              writing_ = false;
                              auto& done = write_queue_.front();
                              if (done.secret) {
                                  csta::secureZero(done.bytes);
                              }
                              write_queue_.pop_front();
                              if (ec) {
                                  handlers_.lost();
                                  return;
                              }
                              WriteNext();
                          });
    });
}

// ------------------------------------------------------------ closing

void TransportChannel::CancelOpen() { resolver_.cancel(); }

void TransportChannel::Close()
{
    asio::error_code ignored;
    if (tls_) {
        tls_->lowest_layer().close(ignored);
    }
    if (tcp_) {
        tcp_->close(ignored);
    }
}

void TransportChannel::DiscardWrites()
{
    for (auto& out : write_queue_) {
        if (out.secret) {
            csta::secureZero(out.bytes);
        }
    }
    write_queue_.clear();
}

}  // namespace mirva
