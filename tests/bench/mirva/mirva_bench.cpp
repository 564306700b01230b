// Events per second through the whole library (socket, framing, XML, records,
// queue, acsGetEventPoll) against a bare XML parse of the same frames, and
// their ratio: for a realistic mix, and for a block of each event type alone.
// Run: build/release/bin/mirva_bench
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <csta/event_view.hpp>
#include <pugixml.hpp>
#include <winlayer/winlayer.h>

#include "client_helpers.h"
#include "scripted_server.h"

namespace {

using namespace mirva::test;

constexpr int kFramesPerBlock = 300;  // 100 calls of three events each

csta::ConnectionID wire(const std::string& call, const std::string& device)
{
    csta::ConnectionID connection;
    connection.callID = call;
    connection.deviceID = device;
    return connection;
}

// The blocks: each event type alone, then the mix.
constexpr std::array<const char*, 14> kTypeNames{
    "ServiceInitiated", "Originated",        "Delivered",   "NetworkReached", "Established", "Held",   "Retrieved",
    "Diverted",         "ConnectionCleared", "CallCleared", "Conferenced",    "Transferred", "Failed", "Queued"};
constexpr int kMix = static_cast<int>(kTypeNames.size());

std::string blockName(int block) { return block == kMix ? "Mix" : kTypeNames[static_cast<std::size_t>(block)]; }

// One event of type `type` (an index of kTypeNames) in call `call`, as a
// switch sends it: every device ID 64 characters long.
csta::Message makeEvent(int type, int call)
{
    const std::string id = "0x" + std::to_string(1000000 + call);
    const std::string local(64, '2');
    const auto far = std::string(63, '3') + std::to_string(call % 10);
    const auto third = std::string(63, '4') + std::to_string(call % 10);
    const csta::EventDevice l = csta::EventDevice::known(local);
    const csta::EventDevice f = csta::EventDevice::known(far);
    const csta::EventDevice nobody{csta::DeviceForm::notRequired, {}};
    using S = csta::LocalConnectionState;
    using C = csta::EventCause;
    auto parties = [&](const std::string& result) {
        csta::ConnectionList list;
        for (const auto& device : {local, far, third}) {
            csta::ConnectionListItem item;
            item.newConnection = wire(result, device);
            item.endpoint = device;
            list.push_back(item);
        }
        return list;
    };
    const auto other = "0x" + std::to_string(2000000 + call);
    switch (type) {
        case 0: return csta::ServiceInitiatedEvent{"xref-1", wire(id, local), l, S::initiated, C::newCall};
        case 1: return csta::OriginatedEvent{"xref-1", wire(id, local), l, f, S::connected, C::makeCall};
        case 2: return csta::DeliveredEvent{"xref-1", wire(id, local), l, f, l, nobody, S::alerting, C::newCall};
        case 3: return csta::NetworkReachedEvent{"xref-1", wire(id, far), f, l, f, nobody, S::connected, C::newCall};
        case 4: return csta::EstablishedEvent{"xref-1", wire(id, local), l, f, l, nobody, S::connected, C::newCall};
        case 5: return csta::HeldEvent{"xref-1", wire(id, local), l, S::hold, C::newCall};
        case 6: return csta::RetrievedEvent{"xref-1", wire(id, local), l, S::connected, C::newCall};
        case 7: return csta::DivertedEvent{"xref-1", wire(id, local), l, f, f, l, nobody, S::null, C::redirected};
        case 8: return csta::ConnectionClearedEvent{"xref-1", wire(id, far), f, S::null, C::normalClearing};
        case 9: return csta::CallClearedEvent{"xref-1", wire(id, local), C::normalClearing};
        case 10:
            return csta::ConferencedEvent{"xref-1", wire(id, local), wire(other, local), l,
                                          f,        parties(id),     S::connected,       C::conference};
        case 11:
            return csta::TransferredEvent{"xref-1",       wire(id, local), wire(other, local), l, f,
                                          parties(other), S::null,         C::transfer};
        case 12: return csta::FailedEvent{"xref-1", wire(id, far), f, l, f, nobody, S::fail, C::busy};
        default: return csta::QueuedEvent{"xref-1", wire(id, local), l, f, l, nobody, S::queued, C::newCall};
    }
}

std::string makeBlock(int block)
{
    std::string bytes;
    for (int call = 0; call < kFramesPerBlock / 3; ++call) {
        // The mix: Delivered, Established and ConnectionCleared per call.
        const std::array<int, 3> types =
            block == kMix ? std::array<int, 3>{2, 4, 8} : std::array<int, 3>{block, block, block};
        for (std::size_t i = 0; i < types.size(); ++i) {
            // Three frames of one type come from three calls.
            const int inCall = block == kMix ? call : call * 3 + static_cast<int>(i);
            if (!csta::encodeFrame(csta::kEventInvokeId, makeEvent(types[i], inCall), bytes)) {
                std::abort();
            }
        }
    }
    return bytes;
}

const std::string& eventBlock(int block)
{
    static const auto blocks = [] {
        std::vector<std::string> all;
        for (int i = 0; i <= kMix; ++i) {
            all.push_back(makeBlock(i));
        }
        return all;
    }();
    return blocks[static_cast<std::size_t>(block)];
}

std::int64_t cpuNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void throughTheLibrary(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    state.SetLabel(blockName(block));
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> serverCpu{0};  // the test server's own thread
    ScriptedServer server([&](Peer& peer) {
        peer.acceptSessionAndMonitor();
        while (!stop) {
            peer.sendRaw(eventBlock(block));  // blocks while the library holds back
            serverCpu = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        }
    });
    ServerFile file(ServerFile::entry("Bench", server.port()));
    ACSHandle_t handle = 0;
    if (!openAndMonitor(handle, "Bench")) {
        state.SkipWithError("no stream");
        return;
    }
    // Read as the consoles do: drain the queue, and when it is empty wait
    // for the notification instead of spinning. A spinning reader takes the
    // stream's lock over and over and, on a machine with two cores, the CPU
    // that the network thread needs.
    TestWindow window;
    if (acsEventNotify(handle, window.handle(), kNotifyMessage, 0) != MV_OK) {
        state.SkipWithError("no notification");
        return;
    }
    Event buffer(2000);
    std::int64_t events = 0;
    const std::int64_t processBefore = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t serverBefore = serverCpu;
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerBlock; ++i) {
            std::uint16_t size = 2000;
            std::uint16_t count = 0;
            RetCode_t result = acsGetEventPoll(handle, buffer.data(), &size, nullptr, &count);
            if (result == MV_E_NO_EVENT) {
                winlayer::RunMessageLoopUntil(
                    [&] {
                        size = 2000;
                        result = acsGetEventPoll(handle, buffer.data(), &size, nullptr, &count);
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
    const double libraryCpu =
        static_cast<double>(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - (serverCpu - serverBefore)) /
        1e9;
    if (libraryCpu > 0) {
        state.counters["cpu_events_per_second"] = static_cast<double>(events) / libraryCpu;
    }
    stop = true;
    acsAbortStream(handle, nullptr);
}

void bareXmlParse(benchmark::State& state)
{
    // The same frames, each body parsed into a DOM and nothing more.
    const int block = static_cast<int>(state.range(0));
    state.SetLabel(blockName(block));
    std::vector<std::string> bodies;
    std::string_view input = eventBlock(block);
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

void codecDecode(benchmark::State& state)
{
    // For reference: framing and the codec's decode into message structs,
    // as the switch and its tools decode.
    std::int64_t events = 0;
    for (auto _ : state) {
        std::string_view input = eventBlock(kMix);
        csta::FrameDecoder decoder;
        while (auto frame = decoder.next(input)) {
            auto decoded = csta::decodeFrame(*frame);
            benchmark::DoNotOptimize(decoded.ok());
            ++events;
        }
    }
    state.SetItemsProcessed(events);
}

void eventViews(benchmark::State& state)
{
    // For reference: framing and the library's read of each event into
    // views of its frame, without records.
    std::int64_t events = 0;
    csta::EventView event;
    csta::DecodedFrame message;
    for (auto _ : state) {
        std::string_view input = eventBlock(kMix);
        csta::FrameDecoder decoder;
        while (auto frame = decoder.next(input)) {
            auto read = csta::readFrame(*frame, event, message);
            benchmark::DoNotOptimize(read.ok());
            ++events;
        }
    }
    state.SetItemsProcessed(events);
}

// The benchmarks' names, by which the reporter sorts their rates.
constexpr const char* kLibraryName = "throughTheLibrary";
constexpr const char* kParseName = "bareXmlParse";
constexpr const char* kCodecName = "codecDecode";
constexpr const char* kViewsName = "eventViews";

// The mix first, for the headline; then each type, library and parse in
// turn, so that the two of a pair run close together.
void registerBenchmarks()
{
    benchmark::RegisterBenchmark(kLibraryName, throughTheLibrary)->Arg(kMix)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark(kParseName, bareXmlParse)->Arg(kMix)->MinTime(2.0);
    benchmark::RegisterBenchmark(kCodecName, codecDecode)->MinTime(2.0);
    benchmark::RegisterBenchmark(kViewsName, eventViews)->MinTime(2.0);
    benchmark::RegisterBenchmark(kLibraryName, throughTheLibrary)->DenseRange(0, kMix - 1)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark(kParseName, bareXmlParse)->DenseRange(0, kMix - 1)->MinTime(0.5);
}

// Keeps each benchmark's rate, by block, so that main can print the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    struct Rates {
        double library = 0;
        double libraryCpu = 0;
        double parse = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            const auto rate = [&](const char* counter) {
                const auto found = run.counters.find(counter);
                return found != run.counters.end() ? found->second.value : 0.0;
            };
            // The name up to the first '/' (its argument and options follow).
            const std::string name = run.benchmark_name();
            const std::string function = name.substr(0, name.find('/'));
            if (function == kLibraryName) {
                blocks[run.report_label].library = rate("items_per_second");
                blocks[run.report_label].libraryCpu = rate("cpu_events_per_second");
            } else if (function == kParseName) {
                blocks[run.report_label].parse = rate("items_per_second");
            } else {
                others[function] = rate("items_per_second");
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Rates> blocks;
    std::map<std::string, double> others;
};

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char** argv)
{
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto mix = reporter.blocks["Mix"];
    // The parse and the codec run on one thread and are timed in CPU time;
    // the library's rate is given both in wall-clock time (three threads on
    // a shared machine) and per CPU second of its thread and the reader.
    std::cout << "\nevents/s through the library (socket to acsGetEventPoll): " << static_cast<long>(mix.library)
              << "\nevents/s through the library per CPU second:              " << static_cast<long>(mix.libraryCpu)
              << "\nevents/s bare XML parse of the same frames:               " << static_cast<long>(mix.parse)
              << "\nevents/s codec decode (framing + message structs):        "
              << static_cast<long>(reporter.others[kCodecName])
              << "\nevents/s event views (framing + the library's read):      "
              << static_cast<long>(reporter.others[kViewsName])
              << "\nratio library / bare parse (wall clock):                  " << ratio(mix.library, mix.parse)
              << "\nratio library / bare parse (CPU time):                    " << ratio(mix.libraryCpu, mix.parse)
              << "\n\nper event type (events/s; ratios to the bare parse of the same frames)\n"
              << std::left << std::setw(18) << "type" << std::right << std::setw(12) << "library" << std::setw(12)
              << "lib/CPU s" << std::setw(12) << "bare parse" << std::setw(10) << "wall" << std::setw(10) << "CPU"
              << "\n";
    for (int block = 0; block <= kMix; ++block) {
        const auto found = reporter.blocks.find(blockName(block));
        if (found == reporter.blocks.end()) {
            continue;
        }
        const auto& rates = found->second;
        std::cout << std::left << std::setw(18) << found->first << std::right << std::setw(12)
                  << static_cast<long>(rates.library) << std::setw(12) << static_cast<long>(rates.libraryCpu)
                  << std::setw(12) << static_cast<long>(rates.parse) << std::setw(10) << std::setprecision(3)
                  << ratio(rates.library, rates.parse) << std::setw(10) << ratio(rates.libraryCpu, rates.parse) << "\n";
    }
    benchmark::Shutdown();
    return 0;
}
