// A CSTA server for tests: listens on 127.0.0.1 (an ephemeral port), takes
// one client, and runs a script written as plain code against it, on its own
// thread. The script decides what it expects and what it answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <csta/csta.hpp>

namespace mirva::test {

namespace csta = ::mv::csta;
using namespace std::chrono_literals;

struct Received {
    csta::InvokeId invokeId = 0;
    csta::Message message;
    csta::Edition edition = csta::Edition::ed4;  // the namespace the client wrote
};

// Thrown inside a script when the client did something else than expected;
// the server reports it as a test failure.
struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Peer {
public:
    virtual ~Peer() = default;

    // The next message, or nothing when the client closed the connection.
    // Fails the script after `timeout`.
    virtual std::optional<Received> receive(std::chrono::milliseconds timeout = 30s) = 0;
    // The next message, which must be a T; returns its invoke ID and body.
    template <class T>
    std::pair<csta::InvokeId, T> expect(std::chrono::milliseconds timeout = 30s)
    {
        auto received = receive(timeout);
        if (!received) {
            throw ScriptFailure(std::string("connection closed while waiting for ") + typeid(T).name());
        }
        auto* body = std::get_if<T>(&received->message);
        if (body == nullptr) {
            throw ScriptFailure(std::string("expected ") + typeid(T).name() + ", got " +
                                std::string(csta::messageName(received->message)));
        }
        return {received->invokeId, std::move(*body)};
    }

    virtual void send(csta::InvokeId invokeId, const csta::Message& message) = 0;
    void sendEvent(const csta::Message& message) { send(csta::kEventInvokeId, message); }
    // A frame around any text, well-formed or not.
    virtual void sendXml(csta::InvokeId invokeId, std::string_view xml) = 0;
    // Exactly these bytes.
    virtual void sendRaw(std::string_view bytes) = 0;
    // True once the client has closed the connection (within `timeout`).
    virtual bool waitForClose(std::chrono::milliseconds timeout = 30s) = 0;
    virtual void close() = 0;

    // Answers the client's StartApplicationSession positively.
    csta::StartApplicationSession acceptSession(std::uint32_t duration = 180);
    // Accepts the session and the MonitorStart that follows; returns the
    // cross-reference ID given.
    std::string acceptSessionAndMonitor(std::string_view xref = "xref-1", std::uint32_t duration = 180);
};

struct TlsFiles {
    std::string certificateChain;
    std::string privateKey;
};

class ScriptedServer {
public:
    using Script = std::function<void(Peer&)>;

    explicit ScriptedServer(Script script, std::optional<TlsFiles> tls = std::nullopt);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits until the script has finished (or `timeout` passed); true when it did.
    bool join(std::chrono::milliseconds timeout = 60s);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

// A free port on loopback with nothing listening (for "unreachable").
std::uint16_t unusedPort();

}  // namespace mirva::test
