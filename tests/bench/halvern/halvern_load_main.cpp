// halvern-load: drives a halvernd of its own with call lifecycles and
// reports throughput, latency and the switch's memory. A measuring tool,
// not a test.

#include "driver.h"
#include "launcher.h"
#include "loopback_anchor.h"
#include "report.h"

#include <CLI/CLI.hpp>
#include <program/guarded_main.hpp>
#include <sodium.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

int run(int argc, char** argv)
{
    namespace fs = std::filesystem;
    using namespace halvern::load;

    CLI::App app{"Load generator for halvernd: starts its own switch and drives call lifecycles"};
    LoadSettings settings;
    // By default the switch program is looked for beside this executable; resolving the link makes
    // that independent of the working directory.
    std::string halvernd = (fs::read_symlink("/proc/self/exe").parent_path() / "halvernd").string();
    app.add_option("-s,--sessions", settings.sessions, "monitoring sessions")->check(CLI::Range(1, 60));
    app.add_option("-d,--devices", settings.devices, "monitored devices (phones)")->check(CLI::Range(2, 100000));
    app.add_option("-c,--rate", settings.rate, "call lifecycles started per second")->check(CLI::Range(1.0, 100000.0));
    app.add_option("-t,--seconds", settings.seconds, "run time")->check(CLI::Range(1.0, 3600.0));
    app.add_option("--anchor-seconds", settings.anchorSeconds,
                   "seconds per mode of the loopback anchor measured first (0: leave it out)")
        ->check(CLI::Range(0.0, 60.0));
    app.add_option("--halvernd", halvernd, "the halvernd program")->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);
    // Zero and one both mean success, one being returned when the library was already initialised.
    if (sodium_init() < 0) {
        return 1;
    }

    LoopbackAnchor anchor;
    // Measured before the switch starts, so that the two do not compete for the processor. With 0
    // seconds the anchor keeps its initial values, which are copied into the figures below.
    if (settings.anchorSeconds > 0) {
        anchor = measureLoopbackAnchor(typicalEventFrame(), settings.anchorSeconds);
    }
    const LaunchedSwitch sw(halvernd, settings.sessions, settings.devices);
    if (sw.port() == 0) {
        std::cerr << "halvern-load: " << sw.error() << "\n";
        return 1;
    }
    // Has to be read before runLoad, whose monitors add to the switch's memory. It waits in a
    // local variable because runLoad returns a new set of figures, with rssIdle still at -1.
    const long rssIdle = sw.rssKiB();
    LoadFigures figures = runLoad(settings, sw);
    figures.rssIdle = rssIdle;
    figures.anchorFrameBytes = anchor.frameBytes;
    figures.anchorBatched = anchor.batchedFramesPerSecond;
    figures.anchorPerFrame = anchor.perFrameFramesPerSecond;
    printReport(std::cout, settings, figures);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("halvern-load", 1, [&] { return run(argc, argv); });
}
