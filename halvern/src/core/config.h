#pragma once

#include "device_set.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvern {

using Seconds = std::chrono::duration<double>;

enum class ListenerKind { session, trusted };

struct ListenerConfig {
    ListenerKind kind = ListenerKind::session;
    std::string address = "127.0.0.1";
    std::uint16_t port = 4744;
    bool tls = false;
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
    // Trusted listeners only: peer addresses accepted and the devices granted.
    std::vector<std::string> peers;
    DeviceSet devices;
};

struct UserConfig {
    std::string name;
    std::string passwordHash;  // Argon2id, crypto_pwhash_str format
    DeviceSet devices;
    bool admin = false;
};

struct RouteConfig {
    std::string prefix;
    std::string trunk;
};

struct FarEndConfig {
    std::optional<Seconds> alertAfter = Seconds{0.0};
    std::optional<Seconds> answerAfter;
    std::optional<Seconds> hangUpAfter;
    bool busy = false;
};

struct TrunkConfig {
    std::string id;
    bool passesCallerNumber = true;
    FarEndConfig farEnd;
};

struct PhoneConfig {
    std::string device;
    std::optional<Seconds> answerAfter;
    std::optional<Seconds> hangUpAfter;
    bool busy = false;
    bool noAnswer = false;
    std::string forwardTo;
};

struct LimitsConfig {
    std::size_t maxSessions = 64;
    std::size_t maxOutstandingRequests = 64;
    std::size_t maxQueuedOutputBytes = std::size_t{8} * 1024 * 1024;
    std::size_t maxTotalQueuedOutputBytes = std::size_t{128} * 1024 * 1024;  // all links together
    std::size_t maxFrameBytes = std::size_t{1024} * 1024;
    std::size_t socketBufferBytes = 0;         // 0: the system's choice
    std::size_t maxMonitorsPerSession = 1000;  // a desk watches a few; raise it for site-wide links
    std::size_t maxCallsPerDevice = 16;
    std::size_t maxPartiesPerCall = 32;
    unsigned sessionDurationMin = 10;
    unsigned sessionDurationMax = 3600;
    unsigned sessionDurationDefault = 180;
    // Before the login: the time from accept (TLS handshake included) until
    // the login has arrived, the longest a link may stay without logging in
    // (checks and throttle included), the frame size allowed, and the links
    // awaiting their login in all and from one address.
    unsigned loginTimeoutMs = 5000;
    unsigned loginLifeMs = 30000;
    std::size_t loginFrameBytes = 8192;
    std::size_t maxLoginLinks = 128;
    std::size_t maxLoginLinksPerAddress = 32;
    std::size_t maxConnections = 0;  // 0: max_sessions + max_login_links
    // Bounds the fan-out one user builds, with max_monitors_per_session.
    std::size_t maxSessionsPerUser = 32;
    std::size_t maxQueuedLogins = 256;  // password checks waiting for a hashing thread
    std::size_t passwordThreads = 2;    // Argon2id threads; each takes one address's check at a time

    std::size_t connectionLimit() const { return maxConnections != 0 ? maxConnections : maxSessions + maxLoginLinks; }
};

struct Config {
    std::vector<ListenerConfig> listeners;
    std::vector<UserConfig> users;
    DeviceSet internal;
    std::vector<RouteConfig> routes;
    std::vector<TrunkConfig> trunks;
    std::vector<PhoneConfig> phones;
    LimitsConfig limits;

    const UserConfig* findUser(std::string_view name) const;
    const PhoneConfig* findPhone(std::string_view device) const;
    const TrunkConfig* findTrunk(std::string_view id) const;
};

// Reads and checks a configuration; throws ConfigError with a message that
// names the offending key.
Config loadConfig(const std::filesystem::path& file);
Config parseConfig(std::string_view text, std::string_view sourceName = "config");

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace halvern
