/*
 * Plays the burst from a second thread while the calling thread drains the event stream, and takes
 * the CPU time of the whole process and of the reader over that span. The player reports its end
 * through `burstDone`; the reading stops once that is set and the stream has gone quiet, or as
 * soon as a read fails. Failures leave their text in `error` and return nothing.
 */
#include "library_anchor.h"

#include "client_helpers.h"
#include "console_switch.h"
#include "thread_cpu.h"

#include "burst_script.h"

#include <mirva/mirva.h>
#include <winlayer/winlayer.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pellinor::bench {

namespace {

using Clock = std::chrono::steady_clock;

// After the burst's last command, the stream is read until it has been
// quiet this long.
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr std::uint16_t kEventBuffer = 2000;

}  // namespace

std::optional<AnchorResult> RunLibraryAnchor(const halvern::test::SwitchProcess& phones, const std::string& server,
                                             const std::string& commands, std::string& error)
{
    ACSHandle_t handle = 0;
    if (!mirva::test::openAndMonitor(handle, server, kWatchedDevice, halvern::test::kConsoleUser,
                                     halvern::test::kConsolePassword)) {
        error = "the stream did not open, or the monitor did not start";
        return std::nullopt;
    }
    // Read as the consoles do: drain the queue, and wait for the
    // notification when it is empty.
    mirva::test::TestWindow window;
    // The stream is open from here on, so each way out has to go through acsAbortStream.
    if (acsEventNotify(handle, window.handle(), mirva::test::kNotifyMessage, 0) != MV_OK) {
        error = "no notification";
        acsAbortStream(handle, nullptr);
        return std::nullopt;
    }

    std::atomic<bool> burstDone{false};
    halvern::test::ToolResult burst;
    AnchorResult result;
    mirva::test::Event buffer(kEventBuffer);
    RetCode_t status = MV_E_NO_EVENT;
    Clock::time_point lastEvent = Clock::now();
    // True for an event and for a failed read alike, so that both end a wait; `status` tells them
    // apart. It counts the event itself, whoever calls it.
    const auto readOne = [&] {
        std::uint16_t size = kEventBuffer;
        std::uint16_t count = 0;
        status = acsGetEventPoll(handle, buffer.data(), &size, nullptr, &count);
        if (status == MV_OK) {
            ++result.events;
            lastEvent = Clock::now();
        }
        return status != MV_E_NO_EVENT;
    };

    const std::int64_t processBefore = CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t readerBefore = ThreadCpuNanoseconds();
    // The clocks are read before this thread starts, so the first event's cost is inside the
    // figures.
    std::thread player([&] {
        burst = phones.control(commands);
        burstDone = true;
    });
    for (;;) {
        if (readOne()) {
            if (status != MV_OK) {
                break;
            }
            continue;
        }
        // Quiet alone does not end the reading, since the first event may be slow to come. With
        // the commands finished and the last event at 5.00 s, the loop ends at the first look
        // after 5.30 s.
        if (burstDone && Clock::now() - lastEvent > kQuiet) {
            break;
        }
        // An event read in here is already counted, so only a failure needs a check afterwards.
        // The 20 ms limit brings the loop back to the quiet test when nothing arrives.
        winlayer::RunMessageLoopUntil(readOne, std::chrono::milliseconds(20));
        if (status != MV_OK && status != MV_E_NO_EVENT) {
            break;
        }
    }
    result.readerCpuNs = ThreadCpuNanoseconds() - readerBefore;
    result.processCpuNs = CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    // Needed after a failed read too: destroying a thread that was not joined terminates the
    // program, and the player still writes to `burst`.
    player.join();
    acsAbortStream(handle, nullptr);

    if (status != MV_OK && status != MV_E_NO_EVENT) {
        error = "reading the stream failed (" + std::to_string(status) + ")";
        return std::nullopt;
    }
    if (burst.code != 0) {
        error = "halvernctl failed: " + burst.output;
        return std::nullopt;
    }
    return result;
}

}  // namespace pellinor::bench
