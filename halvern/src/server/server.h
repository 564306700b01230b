#pragma once

#include "config.h"
#include "switch.h"

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace halvern {

struct BoundListener {
    ListenerKind kind;
    bool tls;
    std::string address;
    std::uint16_t port;
};

// halvernd's network side: the listeners, one connection per client, and
// the switch they share. Everything runs on the one io_context thread;
// password checks run on a helper thread and report back.
class Server {
public:
    // Binds every configured listener; throws std::runtime_error with a
    // readable message when a listener or its certificate cannot be set up.
    Server(asio::io_context& io, const Config& config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::vector<BoundListener>& listeners() const;
    Switch& switchCore();
    // Stops accepting and drops every connection.
    void stop();
    // Stops accepting, tells every client that the switch is going
    // (SystemStatus disabled), lets what is queued go out, then drops the
    // links: at once when all have gone, at the latest after `grace`.
    // `done` runs once everything is closed.
    void drain(std::chrono::milliseconds grace, std::function<void()> done);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvern
