#pragma once

#include "config.h"
#include "csta_client.h"
#include "password.h"
#include "server.h"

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
inline std::string baseConfig()
{
    static const std::string users = [] {
        return "[[user]]\nname = \"alice\"\npassword_hash = \"" + hashPassword(userPassword(), HashCost::minimal) +
               "\"\ndevices = [\"200-209\", \"T1\"]\n\n[[user]]\nname = \"admin\"\npassword_hash = \"" +
               hashPassword(adminPassword(), HashCost::minimal) + "\"\nadmin = true\n";
    }();
    return users + R"(
[dial_plan]
internal = ["200-299"]
[[dial_plan.route]]
prefix = "0"
trunk = "T1"
[[dial_plan.route]]
prefix = "9"
trunk = "T2"

[[trunk]]
id = "T1"
passes_caller_number = true
far_end = { alert_after = 0 }

[[trunk]]
id = "T2"
passes_caller_number = false

[[phone]]
device = "204"
busy = true
[[phone]]
device = "205"
no_answer = true
[[phone]]
device = "206"
forward_to = "207"
)";
}

// Runs halvernd's server in this process on its own thread, on an
// ephemeral loopback port.
class RunningSwitch {
public:
    explicit RunningSwitch(const std::string& configText, std::string_view listenerToml = {})
    {
        config_ = parseConfig(std::string(listenerToml).empty() ? "[[listener]]\nport = 0\n" + configText
                                                                : std::string(listenerToml) + "\n" + configText);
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
        readyFuture.get();
    }
    ~RunningSwitch()
    {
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
