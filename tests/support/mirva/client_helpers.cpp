/*
 * Drives the client library the way a program would, through its C interface, with a temporary
 * server list and a recording window around it. A test first keeps a ServerFile alive, then opens
 * a stream with openStream() and reads events with waitForEvent(), which runs the window layer's
 * loop between polls. openAndMonitor() chains these steps and expects each confirmation as the
 * very next event. Text goes into fixed-size fields that are zeroed first, so it stays terminated.
 */
#include "client_helpers.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace mirva::test {

TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("mirva-test-" + std::to_string(random()));
        // False means the name is already taken, so another random one is tried; other errors
        // throw from create_directory() itself.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Replaces a file of the same name. Binary mode keeps line ends as given, and the stream is closed
// before the caller gets to use the path.
std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const
{
    auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

// dir_ is declared before path_ and so exists when write() runs in this initializer.
ServerFile::ServerFile(const std::string& toml) : path_(dir_.write("servers.toml", toml))
{
    ::setenv("MIRVA_SERVERS", path_.c_str(), 1);
}

// The variable goes before the members do, so it never names a removed file. An earlier value is
// not restored, so two of these should not overlap.
ServerFile::~ServerFile() { ::unsetenv("MIRVA_SERVERS"); }

std::string ServerFile::entry(const std::string& name, std::uint16_t port, const std::string& extra)
{
    // `extra` follows the port and so belongs to the same table. The closing newline lets several
    // entries be joined into one list.
    return "[[server]]\nname = \"" + name + "\"\nhost = \"127.0.0.1\"\nport = " + std::to_string(port) + "\n" + extra +
           "\n";
}

TestWindow::TestWindow() : hwnd_(winlayer::CreateWindowHandle(*this))
{
    // The library posts into this process's window layer.
    mvSetWindowPoster(&PostMessage);
}

TestWindow::~TestWindow() { DestroyWindow(hwnd_); }

std::size_t TestWindow::count(UINT message) const
{
    std::size_t n = 0;
    for (const auto& m : messages_) {
        n += m.message == message ? 1 : 0;
    }
    return n;
}

LRESULT TestWindow::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keeps every message in order of arrival, whatever its number; count() filters them later.
    messages_.push_back({message, wParam, lParam});
    return 0;
}

RetCode_t openStream(ACSHandle_t& handle, const std::string& server, InvokeID_t invokeId, std::uint16_t sendQueue,
                     std::uint16_t receiveQueue, const std::string& login, const std::string& password,
                     std::uint16_t sendExtra)
{
    ServerID_t serverId{};
    LoginID_t loginId{};
    Passwd_t passwd{};
    AppName_t app{};
    Version_t version{};
    // Copying at most one byte less than the field leaves the last zero in place; longer text is
    // cut without notice.
    std::strncpy(serverId, server.c_str(), sizeof serverId - 1);
    std::strncpy(loginId, login.c_str(), sizeof loginId - 1);
    std::strncpy(passwd, password.c_str(), sizeof passwd - 1);
    std::strncpy(app, "MIRVA Sample", sizeof app - 1);
    std::strncpy(version, "MV1-2", sizeof version - 1);
    // The library takes the extra send count before the receive queue, unlike this helper's own
    // parameters. MV_OK only covers the request; the confirmation arrives later as an event.
    return acsOpenStream(&handle, MV_APPLICATION_INVOKE_ID, invokeId, MV_STREAM_CALL_CONTROL, &serverId, &loginId,
                         &passwd, &app, MV_API_LEVEL_1, &version, sendQueue, sendExtra, receiveQueue, 5, nullptr);
}

std::optional<Event> waitForEvent(ACSHandle_t handle, std::chrono::milliseconds timeout, std::uint16_t firstSize)
{
    std::optional<Event> event;
    RetCode_t failure = MV_OK;
    winlayer::RunMessageLoopUntil(
        [&] {
            std::uint16_t size = firstSize;
            std::uint16_t count = 0;
            Event candidate(size);
            RetCode_t result = acsGetEventPoll(handle, candidate.data(), &size, nullptr, &count);
            // The poll has written the needed size into `size`, so a second buffer of that size is
            // tried at once. With 2000 offered and 3000 asked for, `bigger` holds 3000 bytes.
            if (result == MV_E_BUFFER_TOO_SMALL) {
                Event bigger(size);
                result = acsGetEventPoll(handle, bigger.data(), &size, nullptr, &count);
                if (result == MV_OK) {
                    // Moving hands over the vector's storage without copying, so addresses inside
                    // the buffer stay valid.
                    event.emplace(std::move(bigger));
                }
            } else if (result == MV_OK) {
                event.emplace(std::move(candidate));
            }
            // No event yet keeps the loop going, while other errors end it early. The caller gets
            // an empty result for both an error and a timeout.
            if (result != MV_OK && result != MV_E_NO_EVENT) {
                failure = result;
            }
            return event.has_value() || failure != MV_OK;
        },
        timeout);
    return event;
}

std::optional<CSTAMonitorCrossRefID_t> openAndMonitor(ACSHandle_t& handle, const std::string& server,
                                                      const std::string& device, const std::string& login,
                                                      const std::string& password)
{
    // The stream is not closed on any path here, so the handle stays the caller's to close, also
    // after an empty result.
    if (openStream(handle, server, 0x1234, 10, 50, login, password) != MV_OK) {
        return std::nullopt;
    }
    auto open = waitForEvent(handle);
    if (!open || (*open)->header.event_type != MV_CONF_OPEN_STREAM) {
        return std::nullopt;
    }
    DeviceID_t id{};
    CSTAMonitorFilter_t filter{};
    if (cstaMonitorDevice(handle, 0x5678, deviceField(id, device), &filter, nullptr) != MV_OK) {
        return std::nullopt;
    }
    auto monitor = waitForEvent(handle);
    // Any other event arriving first counts as a failure; it is not skipped.
    if (!monitor || (*monitor)->header.event_type != MV_CONF_MONITOR) {
        return std::nullopt;
    }
    return (*monitor)->body.call_confirmation.u.monitor.monitor_xref;
}

ConnectionID_t connectionOf(std::int32_t callId, const std::string& device)
{
    ConnectionID_t connection{};
    connection.call_id = callId;
    std::strncpy(connection.device_id, device.c_str(), sizeof connection.device_id - 1);
    connection.device_id_type = MV_DEVICE_STATIC;
    return connection;
}

DeviceID_t* deviceField(DeviceID_t& field, const std::string& text)
{
    // `field` is a reference to an array, so sizeof gives the whole array and no old text remains
    // behind the new.
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text.c_str(), sizeof field - 1);
    // Points into the caller's field, which must outlive the use of the pointer.
    return &field;
}

}  // namespace mirva::test
