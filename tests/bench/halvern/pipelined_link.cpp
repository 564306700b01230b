/*
 * Carries CSTA frames over one TCP socket in two phases that share the outgoing queue, the read
 * buffer and the frame decoder. During setup the caller flushes and reads in blocking calls, as
 * login() does; start() then switches to chains of asynchronous writes and reads, each completion
 * starting the next. Both phases pass received bytes through deliver(), which keeps the decoder's
 * state continuous across the switch.
 */
#include "pipelined_link.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <stdexcept>
#include <variant>

namespace halvern::load {
namespace csta = mv::csta;
using Tcp = asio::ip::tcp;

PipelinedLink::PipelinedLink(asio::io_context& io, std::uint16_t port) : socket_(io)
{
    socket_.connect(Tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Sends small frames at once instead of letting Nagle's algorithm hold them back for an
    // acknowledgement.
    socket_.set_option(Tcp::no_delay(true));
}

void PipelinedLink::send(std::uint32_t invokeId, const csta::Message& message)
{
    std::string frame;
    if (auto encoded = csta::encodeFrame(static_cast<csta::InvokeId>(invokeId), message, frame); !encoded) {
        throw std::runtime_error("cannot encode " + std::string(csta::messageName(message)) + ": " +
                                 encoded.error().description);
    }
    out_.push_back(std::move(frame));
    // One write at a time, or the bytes of two frames could interleave. While one is pending the
    // frame just waits, and the completion handler picks it up.
    if (async_ && !writing_) {
        write();
    }
}

void PipelinedLink::readAnswers(std::size_t count, const Handler& take)
{
    std::size_t got = 0;
    const Handler countAnswers = [&](std::uint32_t invokeId, csta::Message& message) {
        if (invokeId == csta::kEventInvokeId) {
            return;
        }
        take(invokeId, message);
        ++got;
    };
    // One read can hold several answers, so `take` may run more than `count` times.
    while (got < count) {
        const std::size_t n = socket_.read_some(asio::buffer(buffer_));
        deliver(std::string_view(buffer_.data(), n), countAnswers);
    }
}

void PipelinedLink::flushBlocking()
{
    for (auto& frame : out_) {
        asio::write(socket_, asio::buffer(frame));
    }
    out_.clear();
}

void PipelinedLink::start()
{
    async_ = true;
    if (!out_.empty()) {
        write();
    }
    read();
}

void PipelinedLink::write()
{
    writing_ = true;
    // The buffer refers to the front string itself, so it stays queued until the write completes.
    // A deque's push_back leaves references to its elements valid, so send() may append meanwhile.
    asio::async_write(socket_, asio::buffer(out_.front()), [this](std::error_code ec, std::size_t) {
        writing_ = false;
        if (ec) {
            return;
        }
        out_.pop_front();
        if (!out_.empty()) {
            write();
        }
    });
}

void PipelinedLink::read()
{
    socket_.async_read_some(asio::buffer(buffer_), [this](std::error_code ec, std::size_t n) {
        if (ec) {
            return;
        }
        // The view points into buffer_, so the next read starts only after delivery. An exception
        // from here leaves through the io_context's run call.
        deliver(std::string_view(buffer_.data(), n), onMessage);
        read();
    });
}

void PipelinedLink::deliver(std::string_view input, const Handler& take)
{
    while (auto frame = frames_.next(input)) {
        auto decoded = csta::decodeFrame(*frame);
        if (decoded && take) {
            take(decoded->invokeId, decoded->message);
        }
    }
    // next() also stops yielding frames on a protocol error, so the end of the loop alone does not
    // tell that from input used up.
    if (frames_.failed()) {
        throw std::runtime_error("protocol error from the switch: " + frames_.errorText());
    }
}

void login(PipelinedLink& link, const std::string& password)
{
    csta::StartApplicationSession start;
    start.applicationID = "halvern-load";
    start.login = csta::LoginInfo{"load", csta::SecretString(password), "MV1-2"};
    start.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    start.requestedSessionDuration = 3600;
    link.send(1, start);
    // Before start() send() only queues, so without this flush the wait below would have no
    // request to be answered.
    link.flushBlocking();
    std::string refusal;
    link.readAnswers(1, [&](std::uint32_t, csta::Message& answer) {
        refusal = std::holds_alternative<csta::StartApplicationSessionPosResponse>(answer)
                      ? ""
                      : std::string(csta::messageName(answer));
    });
    if (!refusal.empty()) {
        throw std::runtime_error("login refused: " + refusal);
    }
}

}  // namespace halvern::load
