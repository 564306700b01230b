// Encoding and decoding a Delivered event with 64-character IDs, the most
// frequent message of a busy monitor.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <csta/framing.hpp>

namespace {

using namespace mv::csta;

Message deliveredEvent()
{
    // Every ID has the maximum length, so the frame carries its ID fields at full size.
    const auto id = [](char fill) { return std::string(kMaxIdLength, fill); };
    return DeliveredEvent{id('x'),
                          ConnectionID{id('c'), id('1'), false},
                          EventDevice::known(id('1')),
                          EventDevice::known(id('2')),
                          EventDevice::known(id('1')),
                          EventDevice::notKnown(),
                          LocalConnectionState::alerting,
                          EventCause::newCall};
}

void encodeDeliveredFrame(benchmark::State& state)
{
    const Message event = deliveredEvent();
    std::string out;
    for (auto _ : state) {
        // Clearing normally keeps the string's capacity, so later passes measure encoding more
        // than memory growth. The last frame stays in the string for the byte count below.
        out.clear();
        const Status status = encodeFrame(kEventInvokeId, event, out);
        benchmark::DoNotOptimize(status.ok());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    // Each pass encodes the same event, so one frame's size times the passes gives the total: 1000
    // passes of a 900-byte frame count as 900000 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(encodeDeliveredFrame);

// As a receiver does it: bytes through the frame decoder, the body decoded in place.
void decodeDeliveredFrame(benchmark::State& state)
{
    std::string wire;
    // The frame is encoded once, ahead of the timed loop, so only decoding is measured.
    if (!encodeFrame(kEventInvokeId, deliveredEvent(), wire).ok()) {
        state.SkipWithError("encoding failed");
        return;
    }
    FrameDecoder decoder;
    for (auto _ : state) {
        // Each pass starts with a new view of the whole frame, while the decoder itself is reused
        // as on a lasting link.
        std::string_view input = wire;
        auto frame = decoder.next(input);
        Result<DecodedFrame> decoded = decodeFrame(*frame);
        benchmark::DoNotOptimize(decoded.ok());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(wire.size()));
}
BENCHMARK(decodeDeliveredFrame);

}  // namespace
