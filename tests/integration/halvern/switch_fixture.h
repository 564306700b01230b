/*
 * Starts a complete switch inside the test process and hands out clients already pointed at it. A
 * test takes baseConfig(), adds listeners or settings and passes the result to RunningSwitch,
 * which writes it out as text, parses that and serves it from a background thread. The test thread
 * then asks for the port and opens clients, while the io_context runs on the other thread until
 * the destructor stops and joins it.
 */
#pragma once

#include "config.h"
#include "csta_client.h"
#include "server.h"
#include "switch_config.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace halvern::test {

inline const std::string& userPassword()
{
    static const std::string p = "alice-test-password";
    return p;
}
inline const std::string& adminPassword()
{
    static const std::string p = "admin-test-password";
    return p;
}

// The users, phones and trunks every integration test works with.
inline SwitchConfig baseConfig()
{
    // Static, so each hash is computed once per process, however many tests ask for a
    // configuration.
    static const std::string userHash = testPasswordHash(userPassword());
    static const std::string adminHash = testPasswordHash(adminPassword());
    return SwitchConfig()
        .user("alice", userHash, {"200-209", "T1"})
        .admin("admin", adminHash)
        .internal({"200-299"})
        .route("0", "T1")
        .route("9", "T2")
        .trunk({.id = "T1", .passesCallerNumber = true, .alertAfter = 0})
        .trunk({.id = "T2", .passesCallerNumber = false})
        .phone({.device = "204", .busy = true})
        .phone({.device = "205", .noAnswer = true})
        .phone({.device = "206", .forwardTo = "207"});
}

// Runs halvernd's server in this process on its own thread, on an
// ephemeral loopback port (a plain session listener unless the
// configuration has listeners of its own).
class RunningSwitch {
public:
    explicit RunningSwitch(SwitchConfig config)
    {
        if (!config.hasListener()) {
            config.listener();
        }
        config_ = parseConfig(config.toText());
        std::promise<void> ready;
        auto readyFuture = ready.get_future();
        thread_ = std::thread([this, &ready] {
            try {
                server_ = std::make_unique<Server>(io_, config_);
                ready.set_value();
            } catch (...) {
                ready.set_exception(std::current_exception());
                return;
            }
            io_.run();
        });
        // Blocks until the thread has built the server, so port() has listeners to read once the
        // constructor returns. The wait also keeps the local `ready`, which the thread holds by
        // reference, alive until it is set.
        readyFuture.get();
    }
    ~RunningSwitch()
    {
        // Posted so that the stop runs on the thread that runs the server. The join then waits for
        // run() to return, and the server is destroyed only after that.
        asio::post(io_, [this] {
            server_->stop();
            io_.stop();
        });
        thread_.join();
        server_.reset();
    }

    std::uint16_t port(std::size_t listener = 0) const { return server_->listeners().at(listener).port; }

    ClientOptions options(std::size_t listener = 0) const
    {
        ClientOptions o;
        o.port = port(listener);
        o.timeout = std::chrono::milliseconds(20000);
        return o;
    }

    std::unique_ptr<CstaClient> connect(std::size_t listener = 0) const
    {
        return std::make_unique<CstaClient>(options(listener));
    }
    std::unique_ptr<CstaClient> user() const
    {
        auto c = connect();
        c->login("alice", userPassword());
        return c;
    }
    std::unique_ptr<CstaClient> admin() const
    {
        auto c = connect();
        c->login("admin", adminPassword());
        return c;
    }

private:
    Config config_;
    asio::io_context io_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

}  // namespace halvern::test
