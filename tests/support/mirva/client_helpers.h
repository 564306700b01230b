// Helpers for driving the real client library in tests: a server-list file,
// a window that records the library's notifications, and event reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <mirva/mirva.h>
#include <winlayer/winlayer.h>

namespace mirva::test {

using namespace std::chrono_literals;

// A private temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

// Writes a server list and names it in MIRVA_SERVERS for as long as it lives.
class ServerFile {
public:
    explicit ServerFile(const std::string& toml);
    ~ServerFile();
    ServerFile(const ServerFile&) = delete;
    ServerFile& operator=(const ServerFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // One [[server]] table on loopback.
    static std::string entry(const std::string& name, std::uint16_t port, const std::string& extra = {});

private:
    TempDir dir_;
    std::filesystem::path path_;
};

// A window of the window layer that records what is posted to it.
class TestWindow final : public winlayer::WindowProcedure {
public:
    struct Message {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    TestWindow();
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return hwnd_; }
    const std::vector<Message>& messages() const { return messages_; }
    std::size_t count(UINT message) const;
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND hwnd_ = nullptr;
    std::vector<Message> messages_;
};

inline constexpr UINT kNotifyMessage = 0x0C52;

// An event as acsGetEventPoll delivered it, in a suitably aligned buffer.
class Event {
public:
    explicit Event(std::size_t size) : storage_((size + 7) / 8 + 1), size_(size) {}
    void* data() { return storage_.data(); }
    std::size_t size() const { return size_; }
    const CSTAEvent_t& operator*() const { return *reinterpret_cast<const CSTAEvent_t*>(storage_.data()); }
    const CSTAEvent_t* operator->() const { return &**this; }
    // The byte range of the buffer, for checking where list entries lie.
    const char* begin() const { return reinterpret_cast<const char*>(storage_.data()); }
    const char* end() const { return begin() + size_; }

private:
    std::vector<std::uint64_t> storage_;
    std::size_t size_;
};

// Opens a stream with the programs' parameters; the result of acsOpenStream.
// The send queue holds `send_queue` + `send_extra` requests.
RetCode_t openStream(ACSHandle_t& handle, const std::string& server, InvokeID_t invokeId = 0x1234,
                     std::uint16_t sendQueue = 10, std::uint16_t receiveQueue = 50, const std::string& login = "alice",
                     const std::string& password = "secret", std::uint16_t sendExtra = 5);

// Reads the next event, running the window layer's loop while none waits.
// Starts with a buffer of `firstSize` bytes and grows it to what -7 asks.
std::optional<Event> waitForEvent(ACSHandle_t handle, std::chrono::milliseconds timeout = 30s,
                                  std::uint16_t firstSize = 2000);

// Opens a stream and waits for its open confirmation (type 2), then starts a
// monitor on `device` and waits for its confirmation; returns the monitor's
// cross-reference number. Logs in as `login` with `password`.
std::optional<CSTAMonitorCrossRefID_t> openAndMonitor(ACSHandle_t& handle, const std::string& server,
                                                      const std::string& device = "201",
                                                      const std::string& login = "alice",
                                                      const std::string& password = "secret");

// A connection record for a request.
ConnectionID_t connectionOf(std::int32_t callId, const std::string& device);
DeviceID_t* deviceField(DeviceID_t& field, const std::string& text);

}  // namespace mirva::test
