// Places a call and follows it in a Qt event loop: a QSocketNotifier on the
// stream's descriptor reads the events as they come. Opens a stream,
// monitors DEVICE, calls NUMBER from it, and hangs up once it is answered.
//
// Usage: qt_call SERVER LOGIN DEVICE NUMBER   (the password on standard input)
// Build: c++ -std=c++20 -fPIC qt_call.cpp $(pkg-config --cflags --libs mirva Qt6Core)
#include <mirva/mirva.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

enum : InvokeID_t { kOpenId = 1, kMonitorId, kCallId, kClearId };

// Copies `text` into a fixed-width field of the API; false when it does not fit.
template <std::size_t N>
bool fill(char (&field)[N], std::string_view text)
{
    if (text.size() >= N) {
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

class CallFollower {
public:
    CallFollower(ACSHandle_t handle, std::string_view device, std::string_view number) : handle_(handle)
    {
        fill(device_, device);
        fill(number_, number);
    }

    // Reads every waiting event; the exit code once the program is done.
    std::optional<int> readEvents()
    {
        std::uint16_t size = sizeof buffer_;
        std::uint16_t waiting = 0;
        RetCode_t result = MV_OK;
        while ((result = acsGetEventPoll(handle_, &buffer_, &size, nullptr, &waiting)) == MV_OK) {
            if (const auto code = onEvent(buffer_.event)) {
                return code;
            }
            size = sizeof buffer_;
        }
        if (result != MV_E_NO_EVENT) {  // a read that failed, or an event larger than the buffer
            return 1;
        }
        return std::nullopt;
    }

private:
    std::optional<int> onEvent(const CSTAEvent_t& event)
    {
        const std::uint16_t eventClass = event.header.event_class;
        const std::uint16_t type = event.header.event_type;
        if (eventClass == MV_CLASS_STREAM_CONFIRMATION && type == MV_CONF_OPEN_STREAM) {
            std::cout << "stream open" << std::endl;
            return failed(cstaMonitorDevice(handle_, kMonitorId, &device_, nullptr, nullptr));
        }
        if (eventClass == MV_CLASS_CALL_CONFIRMATION && type == MV_CONF_MONITOR) {
            std::cout << "monitoring " << device_ << std::endl;
            return failed(cstaMakeCall(handle_, kCallId, &device_, &number_, nullptr));
        }
        if (eventClass == MV_CLASS_CALL_CONFIRMATION && type == MV_CONF_MAKE_CALL) {
            call_ = event.body.call_confirmation.u.make_call.new_call;
            return std::nullopt;
        }
        if (eventClass == MV_CLASS_MONITOR_EVENT && type == MV_EV_ESTABLISHED) {
            const MvEstablishedEvent_t& established = event.body.monitor_event.u.established;
            std::cout << "established: " << established.answering_device.device_id << " answered" << std::endl;
            return failed(cstaClearConnection(handle_, kClearId, &call_, nullptr));
        }
        if (eventClass == MV_CLASS_MONITOR_EVENT && type == MV_EV_FAILED) {
            std::cerr << "failed: cause " << event.body.monitor_event.u.failed.cause << std::endl;
            return 1;
        }
        if (eventClass == MV_CLASS_MONITOR_EVENT && type == MV_EV_CONNECTION_CLEARED) {
            std::cout << "cleared" << std::endl;
            return 0;
        }
        if (eventClass == MV_CLASS_MONITOR_EVENT) {
            std::cout << "event " << type << std::endl;
            return std::nullopt;
        }
        if (eventClass == MV_CLASS_CALL_CONFIRMATION && type != MV_CONF_CALL_FAILURE) {
            return std::nullopt;
        }
        std::cerr << "failure: class " << eventClass << ", type " << type << std::endl;
        return 1;
    }

    static std::optional<int> failed(RetCode_t result) { return result < 0 ? std::optional<int>(1) : std::nullopt; }

    ACSHandle_t handle_;
    DeviceID_t device_{};
    DeviceID_t number_{};
    ConnectionID_t call_{};  // the device's connection in the call it placed
    union {
        CSTAEvent_t event;
        char bytes[4096];
    } buffer_{};
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServerID_t server{};
    LoginID_t login{};
    Passwd_t password{};
    AppName_t appName = "qt_call";
    Version_t version = "MV1-2";
    std::string typed;
    if (argc != 5 || !fill(server, argv[1]) || !fill(login, argv[2]) || std::string_view(argv[3]).size() > 63 ||
        std::string_view(argv[4]).size() > 63 || !std::getline(std::cin, typed) || !fill(password, typed)) {
        std::cerr << "usage: qt_call SERVER LOGIN DEVICE NUMBER  (the password on standard input)" << std::endl;
        return 2;
    }
    ACSHandle_t handle = 0;
    const RetCode_t opened =
        acsOpenStream(&handle, MV_APPLICATION_INVOKE_ID, kOpenId, MV_STREAM_CALL_CONTROL, &server, &login, &password,
                      &appName, MV_API_LEVEL_1, &version, 10, 5, 50, 5, nullptr);
    explicit_bzero(password, sizeof password);
    int fd = -1;
    if (opened < 0 || mvEventDescriptor(handle, &fd) < 0) {
        return 1;
    }

    CallFollower follower(handle, argv[3], argv[4]);
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        if (const auto code = follower.readEvents()) {
            QCoreApplication::exit(*code);
        }
    });
    QTimer deadline;  // gives up when the call has not ended after 30 s
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(30000);
    const int code = QCoreApplication::exec();
    notifier.setEnabled(false);  // before acsAbortStream closes the descriptor
    acsAbortStream(handle, nullptr);
    return code;
}
