#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvern::test {

// A bare TCP link to the switch on 127.0.0.1 from a chosen loopback source
// address (any of 127.0.0.0/8), which says nothing unless told to. Closes
// with the object.
class LoopbackLink {
public:
    LoopbackLink(const std::string& from, std::uint16_t port);
    ~LoopbackLink();
    LoopbackLink(const LoopbackLink&) = delete;
    LoopbackLink& operator=(const LoopbackLink&) = delete;

    bool connected() const { return connected_; }
    // False on a short write (the switch may close the link part way).
    bool send(std::string_view bytes) const;
    // Waits up to `timeout` for bytes; false once the link has closed or
    // nothing came. What came is thrown away: only its arrival counts.
    bool answered(std::chrono::milliseconds timeout) const;
    // Whether the switch closes the link within `timeout` (reading and
    // discarding whatever it sends meanwhile).
    bool closedWithin(std::chrono::milliseconds timeout) const;

private:
    int fd_;
    bool connected_ = false;
};

}  // namespace halvern::test
