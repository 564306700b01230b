// Events per second through the whole library (socket, framing, XML, records,
// queue, acsGetEventPoll) against a bare XML parse of the same frames, and
// their ratio. Run: build/release/bin/mirva_bench
#include <atomic>
#include <cstring>
#include <ctime>
#include <iostream>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <winlayer/winlayer.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace {

using namespace mirva::test;

constexpr int kFramesPerBlock = 300;  // 100 calls of three events each

csta::ConnectionID Wire(const std::string& call, const std::string& device)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

// A realistic mix: Delivered, Established and ConnectionCleared per call,
// every device ID 64 characters long.
std::string MakeBlock()
{
    std::string block;
    const std::string local(64, '2');
    for (int call = 0; call < kFramesPerBlock / 3; ++call) {
        const std::string id = "0x" + std::to_string(1000000 + call);
        const std::string far(63, '3');
        const auto far_device = far + std::to_string(call % 10);
        const csta::EventDevice known_local = csta::EventDevice::known(local);
        const csta::EventDevice known_far = csta::EventDevice::known(far_device);
        csta::Message events[] = {
            csta::DeliveredEvent{"xref-1",
                                 Wire(id, local),
                                 known_local,
                                 known_far,
                                 known_local,
                                 {csta::DeviceForm::notRequired, {}},
                                 csta::LocalConnectionState::alerting,
                                 csta::EventCause::newCall},
            csta::EstablishedEvent{"xref-1",
                                   Wire(id, local),
                                   known_local,
                                   known_far,
                                   known_local,
                                   {csta::DeviceForm::notRequired, {}},
                                   csta::LocalConnectionState::connected,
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

const std::string& Block()
{
    static const std::string block = MakeBlock();
    return block;
}

std::int64_t CpuNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void ThroughTheLibrary(benchmark::State& state)
{
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> server_cpu{0};  // the test server's own thread
    ScriptedServer server([&](Peer& peer) {
        peer.AcceptSessionAndMonitor();
        while (!stop) {
            peer.SendRaw(Block());  // blocks while the library holds back
            server_cpu = CpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        }
    });
    ServerFile file(ServerFile::Entry("Bench", server.Port()));
    ACSHandle_t handle = 0;
    if (!OpenAndMonitor(handle, "Bench")) {
        state.SkipWithError("no stream");
        return;
    }
    // Read as the consoles do: drain the queue, and when it is empty wait
    // for the notification instead of spinning. A spinning reader takes the
    // stream's lock over and over and, on a machine with two cores, the CPU
    // that the network thread needs.
    TestWindow window;
    if (acsEventNotify(handle, window.Handle(), kNotifyMessage, 0) != MV_OK) {
        state.SkipWithError("no notification");
        return;
    }
    Event buffer(2000);
    std::int64_t events = 0;
    const std::int64_t process_before = CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t server_before = server_cpu;
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            std::uint16_t size = 2000;
            std::uint16_t count = 0;
            RetCode_t result = acsGetEventPoll(handle, buffer.Data(), &size, nullptr, &count);
            if (result == MV_E_NO_EVENT) {
                winlayer::RunMessageLoopUntil(
                    [&] {
                        size = 2000;
                        result = acsGetEventPoll(handle, buffer.Data(), &size, nullptr, &count);
                        return result != MV_E_NO_EVENT;
                    },
                    std::chrono::seconds(30));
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
    // The CPU time that the library's thread and the reader spent, without
    // the test server's: the rate one core would reach, whatever else the
    // machine is busy with. The last block the server sent is counted
    // roughly, which matters little over hundreds of blocks.
    const double library_cpu =
        static_cast<double>(CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - process_before - (server_cpu - server_before)) /
        1e9;
    if (library_cpu > 0) {
        state.counters["cpu_events_per_second"] = static_cast<double>(events) / library_cpu;
    }
    stop = true;
    acsAbortStream(handle, nullptr);
}

void BareXmlParse(benchmark::State& state)
{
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

void CodecDecode(benchmark::State& state)
{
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
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            const auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) {
                rates[run.benchmark_name()] = found->second.value;
            }
            const auto cpu = run.counters.find("cpu_events_per_second");
            if (cpu != run.counters.end()) {
                cpu_rates[run.benchmark_name()] = cpu->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> cpu_rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double library = 0;
    double library_cpu = 0;
    double parse = 0;
    double codec = 0;
    for (const auto& [name, rate] : reporter.rates) {
        if (name.starts_with("ThroughTheLibrary")) {
            library = rate;
        } else if (name.starts_with("BareXmlParse")) {
            parse = rate;
        } else if (name.starts_with("CodecDecode")) {
            codec = rate;
        }
    }
    for (const auto& [name, rate] : reporter.cpu_rates) {
        if (name.starts_with("ThroughTheLibrary")) {
            library_cpu = rate;
        }
    }
    // The parse and the codec run on one thread and are timed in CPU time;
    // the library's rate is given both in wall-clock time (three threads on
    // a shared machine) and per CPU second of its thread and the reader.
    std::cout << "\nevents/s through the library (socket to acsGetEventPoll): " << static_cast<long>(library)
              << "\nevents/s through the library per CPU second:              " << static_cast<long>(library_cpu)
              << "\nevents/s bare XML parse of the same frames:               " << static_cast<long>(parse)
              << "\nevents/s codec decode (framing + message structs):        " << static_cast<long>(codec)
              << "\nratio library / bare parse (wall clock):                  " << (parse > 0 ? library / parse : 0)
              << "\nratio library / bare parse (CPU time):                    " << (parse > 0 ? library_cpu / parse : 0)
              << "\n";
    benchmark::Shutdown();
    return 0;
}
