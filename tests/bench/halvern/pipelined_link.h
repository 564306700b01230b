#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <csta/csta.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace halvern::load {

// One CSTA XML link to the switch that pipelines its requests: send()
// queues a frame and returns at once, and the answers come back in any
// order through onMessage. halvern's CstaClient waits for each answer,
// which cannot keep a switch busy. Frames are the codec's (csta/framing).
//
// Before start() the link is blocking, for setting up: flushBlocking()
// writes what send() queued, readAnswers() reads. After start() it runs on
// the io_context. A message the codec cannot encode, or a protocol error
// from the switch, throws std::runtime_error.
class PipelinedLink {
public:
    using Handler = std::function<void(std::uint32_t invokeId, mv::csta::Message& message)>;

    // Connects to the switch on this host.
    PipelinedLink(asio::io_context& io, std::uint16_t port);
    PipelinedLink(const PipelinedLink&) = delete;
    PipelinedLink& operator=(const PipelinedLink&) = delete;

    // Every decoded frame once started: answers, events and the switch's requests.
    Handler onMessage;

    void send(std::uint32_t invokeId, const mv::csta::Message& message);
    // Blocking: reads frames until `count` answers arrived, handing each to `take`.
    void readAnswers(std::size_t count, const Handler& take);
    // Blocking: writes every queued frame.
    void flushBlocking();
    // From now on writes and reads run on the io_context.
    void start();

private:
    void write();
    void read();
    // Splits `input` into frames and hands each frame that decodes to `take`
    // (if set); frames are consumed either way.
    void deliver(std::string_view input, const Handler& take);

    asio::ip::tcp::socket socket_;
    mv::csta::FrameDecoder frames_;
    std::array<char, 65536> buffer_{};
    std::deque<std::string> out_;
    bool writing_ = false;
    bool async_ = false;  // before start(): setup writes blocking
};

// Starts an application session as the load tool's user; throws
// std::runtime_error when the switch refuses.
void login(PipelinedLink& link, const std::string& password);

}  // namespace halvern::load
