#include "ready_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace mirva {

ReadySignal::ReadySignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

ReadySignal::~ReadySignal() { ::close(fd_); }

void ReadySignal::raise()
{
    if (raised_) {
        return;
    }
    const std::uint64_t one = 1;
    // The counter is 0 here, far from its limit: the write does not block.
    raised_ = ::write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

void ReadySignal::lower()
{
    if (!raised_) {
        return;
    }
    std::uint64_t count = 0;
    // EAGAIN: it was not readable after all; lowered either way.
    raised_ = ::read(fd_, &count, sizeof count) < 0 && errno != EAGAIN;
}

}  // namespace mirva
