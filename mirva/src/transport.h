// The bytes between a stream and its server: resolving and connecting, TLS
// when the server entry asks for it, reading into a buffer and writing
// frames in order. Runs on the stream's thread; knows nothing of messages.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define ASIO_STANDALONE 1
#define ASIO_NO_DEPRECATED 1
#include <asio.hpp>
#include <asio/ssl.hpp>

#include "server_list.h"

namespace mirva {

// Bytes waiting to be written; secret ones (a login) are wiped once written
// or discarded.
struct OutgoingBytes {
    std::string bytes;
    bool secret = false;
};

class TransportChannel {
public:
    enum class OpenOutcome { open, unreachable, tlsFailed };
    struct Handlers {
        std::function<void(OpenOutcome)> opened;
        std::function<void()> received;  // Unread() has grown
        std::function<void()> lost;      // a read or a write failed
    };

    TransportChannel(asio::io_context& io, Handlers handlers);

    // Resolves and connects to `server`, then shakes hands for TLS if it is
    // a TLS entry; `opened` tells how that went.
    void open(const ServerEntry& server);

    // Reads once more unless a read is already under way. Bytes still
    // unread stay at the front of the buffer.
    void readMore();
    // The bytes read and not yet consumed.
    std::string_view unread() const;
    void consume(std::size_t count);

    // Queues bytes to be written after those already queued.
    void write(OutgoingBytes out);

    // Stops a connect still looking up the server's name.
    void cancelOpen();
    // Closes the socket; reads and writes under way end with an error.
    void close();
    // Drops what is still queued, wiping secret bytes. Only once no
    // handler can run any more: a write under way refers to its bytes.
    void discardWrites();

private:
    void onConnected();
    void writeNext();
    template <class F>
    void withSocket(F&& f);

    asio::io_context& io_;
    Handlers handlers_;
    ServerEntry server_;
    asio::ssl::context tlsContext_{asio::ssl::context::tls_client};
    asio::ip::tcp::resolver resolver_;
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> tls_;
    std::unique_ptr<asio::ip::tcp::socket> tcp_;

    std::vector<char> readBuffer_;
    std::size_t readBegin_ = 0;
    std::size_t readEnd_ = 0;
    bool reading_ = false;
    std::deque<OutgoingBytes> writeQueue_;
    bool writing_ = false;
};

}  // namespace mirva
