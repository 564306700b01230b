/*
 * Opens one TCP connection from a chosen loopback address and watches how the far side treats it.
 * The constructor makes the only attempt and records the outcome; later calls share its
 * descriptor, with poll bounding each wait for bytes.
 */
#include "loopback_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace halvern::test {

LoopbackLink::LoopbackLink(const std::string& from, std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
{
    // The source port stays 0, so the system picks one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
}

LoopbackLink::~LoopbackLink()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LoopbackLink::send(std::string_view bytes) const
{
    // MSG_NOSIGNAL turns a closed link into an error return instead of a SIGPIPE that would end
    // the test program.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool LoopbackLink::answered(std::chrono::milliseconds timeout) const
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    std::array<char, 4096> buffer{};
    return ::recv(fd_, buffer.data(), buffer.size(), 0) > 0;
}

bool LoopbackLink::closedWithin(std::chrono::milliseconds timeout) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew each round, so a trickle of bytes cannot stretch the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::array<char, 4096> buffer{};
        // Zero is an orderly close and a negative value an error such as a reset; both count as
        // closed.
        if (::recv(fd_, buffer.data(), buffer.size(), 0) <= 0) {
            return true;
        }
    }
}

}  // namespace halvern::test
