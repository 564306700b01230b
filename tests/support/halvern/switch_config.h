// A switch configuration (halvernd's TOML) put together from the parts the
// tests use: server limits, listeners, users, the dial plan, trunks and
// phones with their own behaviour. Only what a test sets is written; the
// switch's defaults cover the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvern::test {

struct Listener {
    std::string kind{};     // "session" when empty
    std::string address{};  // the switch's default (loopback) when empty
    bool tls = false;
    std::string certificate{};
    std::string privateKey{};
    std::vector<std::string> peers{};    // a trusted listener's peers
    std::vector<std::string> devices{};  // what a trusted listener grants
};

struct Trunk {
    std::string id{};
    bool passesCallerNumber = true;
    std::optional<double> alertAfter{};  // the far end, in seconds
    std::optional<double> answerAfter{};
};

struct Phone {
    std::string device{};
    bool busy = false;
    bool noAnswer = false;
    std::string forwardTo{};
    std::optional<double> answerAfter{};  // seconds
    std::optional<double> hangUpAfter{};
};

class SwitchConfig {
public:
    // A key of the [server] table.
    SwitchConfig& server(std::string_view key, std::int64_t value);
    // Every listener listens on port 0: the system picks a free port.
    SwitchConfig& listener(const Listener& listener = {});
    SwitchConfig& user(std::string_view name, std::string_view passwordHash, const std::vector<std::string>& devices);
    SwitchConfig& admin(std::string_view name, std::string_view passwordHash);
    // The dial plan: internal number ranges, and prefixes routed to trunks.
    SwitchConfig& internal(const std::vector<std::string>& ranges);
    SwitchConfig& route(std::string_view prefix, std::string_view trunk);
    SwitchConfig& trunk(const Trunk& trunk);
    SwitchConfig& phone(const Phone& phone);

    bool hasListener() const { return !listeners_.empty(); }
    std::string toText() const;

private:
    std::string server_{};
    std::string listeners_{};
    std::string users_{};
    std::string internal_{};
    std::string routes_{};
    std::string trunks_{};
    std::string phones_{};
};

// A password hash of the least cost, for test users.
std::string testPasswordHash(std::string_view password);

}  // namespace halvern::test
