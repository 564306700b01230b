/*
 * Turns the figures of a finished run into a text report. Rates are totals divided by the
 * configured run length, latencies come from percentile(), and memory samples are printed as they
 * were gathered. The loopback comparison follows only when a batched rate was measured.
 */
#include "report.h"

#include <algorithm>
#include <ostream>

namespace halvern::load {

double LatencySample::percentile(double p)
{
    if (ms.empty()) {
        return 0;
    }
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
}

void printReport(std::ostream& out, const LoadSettings& settings, LoadFigures& figures)
{
    const double seconds = settings.seconds;
    out << "halvern-load: " << settings.sessions << " sessions, " << settings.devices
        << " monitored devices (set up in " << figures.setupSeconds << " s), target " << settings.rate
        << " lifecycles/s for " << seconds << " s\n"
        << "  lifecycles started " << figures.started << ", completed " << figures.completed << " ("
        << static_cast<double>(figures.completed) / seconds << "/s), refused requests " << figures.refused << "\n"
        << "  events delivered " << figures.events << " (" << static_cast<double>(figures.events) / seconds << "/s)\n"
        << "  latency request -> first event: p50 " << figures.latency.percentile(0.50) << " ms, p99 "
        << figures.latency.percentile(0.99) << " ms (" << figures.latency.ms.size() << " samples)\n"
        << "  halvernd VmRSS: idle " << figures.rssIdle << " KiB, monitored " << figures.rssMonitored
        << " KiB, mid-run " << figures.rssMid << " KiB, end " << figures.rssEnd << " KiB\n"
        << "  halvernd VmRSS every " << seconds / kRssSamples << " s (KiB):";
    for (const long sample : figures.rssSamples) {
        out << ' ' << sample;
    }
    out << '\n';
    // Also keeps the batched ratio from dividing by zero. For example, 50000 events/s against
    // 1000000 frames/s prints 0.05.
    if (figures.anchorBatched > 0) {
        const double eventsPerSecond = static_cast<double>(figures.events) / seconds;
        out << "  anchor: loopback TCP, " << figures.anchorFrameBytes
            << "-byte frames counted by their length headers: batched " << figures.anchorBatched
            << " frames/s, one write per frame " << figures.anchorPerFrame << " frames/s\n"
            << "  ratio events/s to batched loopback: " << eventsPerSecond / figures.anchorBatched
            << ", to one write per frame: " << eventsPerSecond / figures.anchorPerFrame << '\n';
    }
}

}  // namespace halvern::load
