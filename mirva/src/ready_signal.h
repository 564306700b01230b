// A descriptor that is readable while a stream's events wait: an eventfd
// that the stream raises when its queue becomes non-empty and lowers when
// a poll empties it. Level-triggered, so any event loop can wait on it
// (poll, epoll, GLib, Qt's socket notifier, Python's selectors).
#pragma once

namespace mirva {

class ReadySignal {
public:
    // Throws std::system_error when the process has no descriptor left.
    ReadySignal();
    ~ReadySignal();
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;

    int descriptor() const { return fd_; }
    // Readable from now on, until lowered. Raising twice is harmless.
    void raise();
    void lower();

private:
    int fd_ = -1;
    bool raised_ = false;
};

}  // namespace mirva
