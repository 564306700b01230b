// Events per second through the whole library (socket, framing, XML, records,
// queue, acsGetEventPoll) against a bare XML parse of the same frames, and
// their ratio. Run: build/release/bin/mirva_bench
#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "client_helpers.h"
#include "scripted_server.h"

namespace {

using namespace mirva_test;

constexpr int kFramesPerBlock = 300;  // 100 calls of three events each

csta::ConnectionID Wire(const std::string& call, const std::string& device) {
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

// A realistic mix: Delivered, Established and ConnectionCleared per call,
// every device ID 64 characters long.
std::string MakeBlock() {
    std::string block;
    const std::string local(64, '2');
    for (int call = 0; call < kFramesPerBlock / 3; ++call) {
        const std::string id = "0x" + std::to_string(1000000 + call);
        const std::string far(63, '3');
        const auto far_device = far + std::to_string(call % 10);
        const csta::EventDevice known_local = csta::EventDevice::known(local);
        const csta::EventDevice known_far = csta::EventDevice::known(far_device);
        csta::Message events[] = {
            csta::DeliveredEvent{"xref-1", Wire(id, local), known_local, known_far, known_local,
                                 {csta::DeviceForm::notRequired, {}}, csta::LocalConnectionState::alerting,
                                 csta::EventCause::newCall},
            csta::EstablishedEvent{"xref-1", Wire(id, local), known_local, known_far, known_local,
                                   {csta::DeviceForm::notRequired, {}}, csta::LocalConnectionState::connected,
                                   csta::EventCause::newCall},
            csta::ConnectionClearedEvent{"xref-1", Wire(id, far_device), known_far, csta::LocalConnectionState::null,
                                         csta::EventCause::normalClearing},
        };
        for (const auto& event : events) {
            if (!csta::encodeFrame(csta::kEventInvokeId, event, block)) {
                std::abort();
            }
        }
    }
    return block;
}

const std::string& Block() {
    static const std::string block = MakeBlock();
    return block;
}

void ThroughTheLibrary(benchmark::State& state) {
    std::atomic<bool> stop{false};
    ScriptedServer server([&](Peer& peer) {
        peer.AcceptSessionAndMonitor();
        while (!stop) {
            peer.SendRaw(Block());  // blocks while the library holds back
        }
    });
    ServerFile file(ServerFile::Entry("Bench", server.Port()));
    ACSHandle_t handle = 0;
    if (!OpenAndMonitor(handle, "Bench")) {
        state.SkipWithError("no stream");
        return;
    }
    Event buffer(2000);
    std::int64_t events = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            std::uint16_t size = 2000;
            std::uint16_t count = 0;
            RetCode_t result;
            while ((result = acsGetEventPoll(handle, buffer.Data(), &size, nullptr, &count)) == MV_E_NO_EVENT) {
            }
            if (result != MV_OK) {
                state.SkipWithError("read failed");
                break;
            }
            benchmark::DoNotOptimize(buffer->header.event_type);
        }
        events += kFramesPerBlock;
    }
    state.SetItemsProcessed(events);
    stop = true;
    acsAbortStream(handle, nullptr);
}

void BareXmlParse(benchmark::State& state) {
    // The same frames, each body parsed into a DOM and nothing more.
    std::vector<std::string> bodies;
    std::string_view input = Block();
    csta::FrameDecoder decoder;
    while (auto frame = decoder.next(input)) {
        bodies.emplace_back(frame->body.data(), frame->body.size());
    }
    pugi::xml_document document;
    std::int64_t events = 0;
    for (auto _ : state) {
        for (const auto& body : bodies) {
            auto result = document.load_buffer(body.data(), body.size());
            benchmark::DoNotOptimize(result.status);
        }
        events += static_cast<std::int64_t>(bodies.size());
    }
    state.SetItemsProcessed(events);
}

void CodecDecode(benchmark::State& state) {
    // For reference: framing and the codec's decode into message structs.
    std::int64_t events = 0;
    for (auto _ : state) {
        std::string_view input = Block();
        csta::FrameDecoder decoder;
        while (auto frame = decoder.next(input)) {
            auto decoded = csta::decodeFrame(*frame);
            benchmark::DoNotOptimize(decoded.ok());
            ++events;
        }
    }
    state.SetItemsProcessed(events);
}

BENCHMARK(ThroughTheLibrary)->UseRealTime()->MinTime(2.0);
BENCHMARK(BareXmlParse)->MinTime(2.0);
BENCHMARK(CodecDecode)->MinTime(2.0);

// Keeps each benchmark's rate so that main can print the ratio.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) {
                rates[run.benchmark_name()] = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double library = 0;
    double parse = 0;
    for (const auto& [name, rate] : reporter.rates) {
        if (name.starts_with("ThroughTheLibrary")) {
            library = rate;
        } else if (name.starts_with("BareXmlParse")) {
            parse = rate;
        }
    }
    std::cout << "\nevents/s through the library (socket to acsGetEventPoll): " << static_cast<long>(library)
              << "\nevents/s bare XML parse of the same frames:               " << static_cast<long>(parse)
              << "\nratio library / bare parse:                               "
              << (parse > 0 ? library / parse : 0) << "\n";
    benchmark::Shutdown();
    return 0;
}
