// pellinor-burst [--batches N]: N rounds (default 42) of eight phones
// calling device 201 and hanging up, about 1,000 events at the device. The
// client library alone reads the burst first, then the real console,
// offscreen, goes through it; the figures of both are printed with their
// ratio. Run: build/release/bin/pellinor-burst
#include "burst_script.h"
#include "console_burst.h"
#include "library_anchor.h"

#include "client_helpers.h"
#include "console_switch.h"
#include "switch_process.h"

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kServerName[] = "halvern-bench";
constexpr int kCallsPerBatch = 8;  // under the console's ten calls
// 42 batches of 8 are 336 calls, so about 1,000 events means roughly three for each call.
constexpr int kDefaultBatches = 42;

double Microseconds(double nanoseconds) { return nanoseconds / 1000.0; }

}  // namespace

// Exits with 2 for bad arguments, 1 when the switch or either run fails, and 0 once the figures
// are printed. The library runs first because its event count is the divisor for the console's
// figures as well.
int main(int argc, char** argv)
{
    int batches = kDefaultBatches;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A `--batches` with nothing after it falls through to the usage text; given twice, the
        // last one counts.
        if (argument == "--batches" && i + 1 < argc) {
            batches = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: pellinor-burst [--batches N]\n";
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so "abc" is turned away here together with 0 and
    // negative counts.
    if (batches <= 0) {
        std::cerr << "pellinor-burst: --batches needs a positive number\n";
        return 2;
    }

    halvern::test::SwitchProcess phones(halvern::test::consoleSwitchConfig(), halvern::test::kAdminPassword);
    if (!phones.running()) {
        std::cerr << "pellinor-burst: halvernd did not start: " << phones.error() << "\n";
        return 1;
    }
    // Written only now because the port is known once halvernd runs. It stays in scope over both
    // runs, which find the switch by kServerName.
    const mirva::test::ServerFile servers(mirva::test::ServerFile::entry(kServerName, phones.port()));
    const std::string commands = pellinor::bench::BurstCommands(batches, kCallsPerBatch);

    std::string error;
    const auto anchor = pellinor::bench::RunLibraryAnchor(phones, kServerName, commands, error);
    // A run without events is refused even when no error was set, as every figure below is divided
    // by the count.
    if (!anchor || anchor->events == 0) {
        std::cerr << "pellinor-burst: the library alone: " << (error.empty() ? "no events" : error) << "\n";
        return 1;
    }
    const auto console = pellinor::bench::RunConsoleBurst(phones, kServerName, commands, error);
    // What the console said does not fail the run; it goes to stderr, apart from the figures on
    // stdout.
    for (const auto& text : console ? console->messageBoxes : std::vector<std::string>{}) {
        std::cerr << "pellinor-burst: the console said: " << text << "\n";
    }
    if (!console) {
        std::cerr << "pellinor-burst: the console: " << error << "\n";
        return 1;
    }

    // The console's own events are not counted; both runs play the same `commands`, so the
    // library's count serves for both.
    const auto events = static_cast<double>(anchor->events);
    const double libraryPerEvent = Microseconds(static_cast<double>(anchor->processCpuNs) / events);
    const double readerPerEvent = Microseconds(static_cast<double>(anchor->readerCpuNs) / events);
    const double wallSeconds = std::chrono::duration<double>(console->wall).count();
    // The idle cost per second, scaled to the burst's length. At 5,000,000 ns per second over 4 s
    // the probe takes 20,000,000 ns; a UI thread that used 120,000,000 ns for 1,000 events then
    // shows 120 us per event, and 100 us with the probe taken out.
    const double probeNs = static_cast<double>(console->idleUiCpuNsPerSecond) * wallSeconds;
    const double uiPerEvent = Microseconds(static_cast<double>(console->uiCpuNs) / events);
    const double uiNetPerEvent = Microseconds((static_cast<double>(console->uiCpuNs) - probeNs) / events);

    // setprecision holds until it is changed, so it goes back to 1 after each finer figure. The
    // ratio uses the net console figure: 100 us against 40 us for the library prints 2.5, and a
    // library figure of zero prints 0 instead of dividing by it.
    std::cout << std::fixed << std::setprecision(1)
              << "events at device 201 (read by the library alone):  " << anchor->events << "\n"
              << "library alone, CPU per event (all its threads):    " << libraryPerEvent << " us\n"
              << "library alone, reader thread CPU per event:        " << readerPerEvent << " us\n"
              << "console, UI-thread CPU per event:                  " << uiPerEvent << " us\n"
              << "console, UI-thread CPU per event, probe taken out: " << uiNetPerEvent << " us\n"
              << "  (probe and idle console: "
              << Microseconds(static_cast<double>(console->idleUiCpuNsPerSecond)) / 1000.0 << " ms per second, burst "
              << wallSeconds << " s)\n"
              << "console, UI thread's wake-ups:                     " << console->uiWakeUps << " ("
              << std::setprecision(2) << static_cast<double>(console->uiWakeUps) / events << " per event)\n"
              << std::setprecision(1) << "console, longest stall of the UI loop:             "
              << std::chrono::duration<double, std::milli>(console->longestGap).count() << " ms\n"
              << "console, paints of the call list:                  " << console->listPaints << " ("
              << std::setprecision(3) << static_cast<double>(console->listPaints) / events << " per event)\n"
              << std::setprecision(1) << "ratio console UI thread / library alone:           "
              << (libraryPerEvent > 0 ? uiNetPerEvent / libraryPerEvent : 0) << "\n";
    return 0;
}
