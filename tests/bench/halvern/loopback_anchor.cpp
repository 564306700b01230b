#include "loopback_anchor.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <csta/csta.hpp>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace halvern::load {
namespace {

using Tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchBytes = std::size_t{64} * 1024;

// Frames per second through one loopback connection: writes of `chunk`
// (one or more whole frames) for about `seconds`, counted by the reader.
double framesPerSecond(const std::string& chunk, double seconds)
{
    asio::io_context io;
    Tcp::acceptor acceptor(io, Tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    Tcp::socket writer(io);
    writer.connect(acceptor.local_endpoint());
    Tcp::socket reader = acceptor.accept();

    std::uint64_t received = 0;
    bool broken = false;
    std::thread readThread([&] {
        mv::csta::FrameDecoder frames;
        std::vector<char> buffer(kBatchBytes);
        std::error_code ec;
        for (;;) {
            const std::size_t n = reader.read_some(asio::buffer(buffer), ec);
            if (ec) {
                break;
            }
            std::string_view input(buffer.data(), n);
            while (frames.next(input)) {
                ++received;
            }
            if (frames.failed()) {
                broken = true;
                break;
            }
        }
    });

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        for (int i = 0; i < 64; ++i) {
            asio::write(writer, asio::buffer(chunk));
        }
    }
    writer.shutdown(Tcp::socket::shutdown_send);
    readThread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (broken) {
        throw std::runtime_error("loopback anchor: the reader could not split the frames");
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
    while (batch.size() + frame.size() <= kBatchBytes) {
        batch += frame;
    }
    anchor.batchedFramesPerSecond = framesPerSecond(batch, seconds);
    anchor.perFrameFramesPerSecond = framesPerSecond(frame, seconds);
    return anchor;
}

}  // namespace halvern::load
