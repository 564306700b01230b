#pragma once

#include "admin_protocol.h"

#include <csta/csta.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace halvern {

struct ClientError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A frame the client received other than the answer it waited for: an
// event (invoke ID 9999) or a request of the switch.
struct Received {
    std::uint32_t invokeId = 0;
    mv::csta::Message message;
    std::string body;  // the document as it arrived
};

struct ClientOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 4744;
    bool tls = false;
    std::filesystem::path caFile;  // TLS: the CA that signed the server's certificate
    std::string serverName;        // TLS: the name to check; empty: host
    std::chrono::milliseconds timeout{10000};
    int receiveBufferBytes = 0;  // 0: the system's choice
};

// A blocking CSTA XML client for halvernctl and the tests. Requests wait
// for their answer, so the load generator, which must keep many requests
// in flight, has a pipelined link of its own. Events and switch requests
// that arrive meanwhile are kept in order for next(). The switch's
// MonitorStop, SystemStatus and StopApplicationSession requests are
// answered at once. Not thread-safe. Every call throws ClientError when the
// connection fails or the answer does not come within the timeout.
class CstaClient {
public:
    explicit CstaClient(const ClientOptions& options);
    ~CstaClient();
    CstaClient(const CstaClient&) = delete;
    CstaClient& operator=(const CstaClient&) = delete;

    // StartApplicationSession; returns the positive or negative response.
    mv::csta::Message startSession(std::string_view user, std::string_view password,
                                   std::string_view apiVersion = "MV1-2", std::uint32_t duration = 180);
    // Logs in and throws ClientError when the switch refuses.
    void login(std::string_view user, std::string_view password, std::uint32_t duration = 180);
    const std::string& sessionId() const { return sessionId_; }

    // Sends a request and returns its answer (a response or CSTAErrorCode).
    mv::csta::Message request(const mv::csta::Message& message);
    // Sends an admin operation; returns its response or the CSTAErrorCode.
    std::variant<admin::Response, mv::csta::CSTAErrorCode> admin(const admin::Request& request);

    // Starts a monitor and returns its cross-reference ID; throws on refusal.
    std::string monitor(std::string_view device);

    // The next event or switch request, waiting up to `timeout`.
    std::optional<Received> next(std::chrono::milliseconds timeout);
    std::size_t pending() const { return inbox_.size(); }
    // Reads whatever has arrived without waiting.
    void poll();

    // Raw bytes, for tests of broken peers.
    void sendRaw(std::string_view bytes);
    // Sends `body` as one frame with `invokeId` and returns the body of the
    // answer with the same invoke ID, undecoded (9999: the first frame so
    // numbered that is no event). For tests of other peers' dialects.
    std::string exchangeRaw(std::uint32_t invokeId, std::string_view body);
    // Waits until the switch closes the connection; false on timeout.
    bool waitClosed(std::chrono::milliseconds timeout);
    bool closed() const { return closed_; }
    void close();

private:
    struct Link;
    std::uint32_t nextInvokeId();
    void sendFrame(std::uint32_t invokeId, const mv::csta::Message& message);
    void sendBody(std::uint32_t invokeId, std::string_view body);
    // Reads until a frame arrives or the deadline passes; false on timeout.
    bool readSome(std::chrono::steady_clock::time_point deadline);
    void dispatch(std::uint32_t invokeId, std::string_view body);
    std::string awaitAnswer(std::uint32_t invokeId);

    ClientOptions options_;
    std::unique_ptr<Link> link_;
    mv::csta::FrameDecoder frames_;
    std::deque<Received> inbox_;
    std::optional<std::pair<std::uint32_t, std::string>> answer_;
    std::uint32_t waitingFor_ = 0xFFFFFFFF;
    std::uint32_t invoke_ = 0;
    std::string sessionId_;
    bool closed_ = false;
};

std::string describe(const mv::csta::Message& message);

}  // namespace halvern
