/*
 * Times one-way TCP transfers over loopback and turns them into frame rates. The caller's thread
 * connects both ends, starts a reader thread and writes until the deadline, then closes its
 * sending side so that the reader meets end of stream. The two threads share only a counter and a
 * flag, which the writer reads after the join. One measurement runs this twice with the same
 * frame, first gathered into large writes, then with a write for each frame.
 */
#include "loopback_anchor.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <csta/csta.hpp>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace halvern::load {
namespace {

using Tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchBytes = std::size_t{64} * 1024;
constexpr std::size_t kLengthFieldBytes = 4;

// Frames per second through one loopback connection: writes of `chunk`
// (one or more whole frames) for about `seconds`, counted by the reader.
double framesPerSecond(const std::string& chunk, double seconds)
{
    asio::io_context io;
    Tcp::acceptor acceptor(io, Tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    Tcp::socket writer(io);
    // Connecting before accept() does not deadlock on one thread: the acceptor already listens, on
    // a port the system chose for port 0, and the kernel completes the handshake from its backlog.
    writer.connect(acceptor.local_endpoint());
    Tcp::socket reader = acceptor.accept();

    std::uint64_t received = 0;
    bool broken = false;
    std::thread readThread([&] {
        // Walks the length headers only: no copy, no decode, no wipe, so
        // the rate is the kernel's rather than any frame decoder's.
        std::vector<char> buffer(kBatchBytes);
        // These three outlive each read, because a read may end anywhere, even inside a length
        // field.
        std::uint32_t length = 0;
        std::size_t lengthBytes = 0;  // of the next header's length field
        std::size_t skip = 0;         // of the current frame after its length field
        std::error_code ec;
        for (;;) {
            const std::size_t n = reader.read_some(asio::buffer(buffer), ec);
            if (ec) {
                break;
            }
            std::size_t at = 0;
            while (at < n) {
                if (skip > 0) {
                    const std::size_t passed = std::min(skip, n - at);
                    at += passed;
                    skip -= passed;
                    if (skip == 0) {
                        ++received;
                    }
                    continue;
                }
                // Big-endian, a byte at a time: 00 00 01 2C gives 1, then 1 * 256 + 44 = 300. The
                // cast keeps bytes above 0x7F from being sign-extended.
                length = (length << 8) | static_cast<unsigned char>(buffer[at++]);
                if (++lengthBytes == kLengthFieldBytes) {
                    if (length < mv::csta::kFrameHeaderSize) {
                        broken = true;
                        return;
                    }
                    // The length counts its own four bytes, so a length of 300 leaves 296 to skip.
                    skip = length - kLengthFieldBytes;
                    length = 0;
                    lengthBytes = 0;
                }
            }
        }
    });

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        // The clock is read once per 64 writes to keep its cost out of the rate. The overrun past
        // the deadline does no harm, as the division uses the measured time.
        for (int i = 0; i < 64; ++i) {
            asio::write(writer, asio::buffer(chunk));
        }
    }
    writer.shutdown(Tcp::socket::shutdown_send);
    // The join comes before the clock is read, so the time covers draining the bytes still in
    // flight, and it makes the plain variables safe to read here.
    readThread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (broken) {
        throw std::runtime_error("loopback anchor: a frame length below the header size");
    }
    return static_cast<double>(received) / elapsed;
}

}  // namespace

std::string typicalEventFrame()
{
    namespace csta = mv::csta;
    csta::DeliveredEvent event;
    event.monitorCrossRefID = "1042";
    event.connection = csta::ConnectionID{std::string("10417"), std::string("5203"), false};
    event.alertingDevice = csta::EventDevice::known("5203");
    event.callingDevice = csta::EventDevice::known("5202");
    event.calledDevice = csta::EventDevice::known("5203");
    event.cause = csta::EventCause::newCall;
    std::string frame;
    if (!csta::encodeFrame(1, csta::Message{event}, frame)) {
        throw std::runtime_error("loopback anchor: the typical event does not encode");
    }
    return frame;
}

LoopbackAnchor measureLoopbackAnchor(const std::string& frame, double seconds)
{
    LoopbackAnchor anchor;
    anchor.frameBytes = frame.size();
    std::string batch;
    // Whole frames only: with 1000-byte frames the batch stops at 65, since a 66th would make
    // 66000 bytes, above 65536.
    while (batch.size() + frame.size() <= kBatchBytes) {
        batch += frame;
    }
    anchor.batchedFramesPerSecond = framesPerSecond(batch, seconds);
    anchor.perFrameFramesPerSecond = framesPerSecond(frame, seconds);
    return anchor;
}

}  // namespace halvern::load
