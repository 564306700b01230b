#include "console_burst.h"

#include "HookedConsole.h"
#include "ServerLogin.h"
#include "burst_script.h"
#include "console_switch.h"
#include "thread_cpu.h"
#include "ui_loop_probe.h"

#include <multicall/MultiCallDlg.h>
#include <multicall/MultiCallResource.h>

#include <framework/testing/ui.h>

#include <QAbstractScrollArea>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace pellinor::bench {

namespace {

using Clock = std::chrono::steady_clock;
using framework::testing::DialogDriver;

constexpr auto kLoginWait = std::chrono::seconds(60);
// How long the idle console is watched for the probe's own cost.
constexpr auto kIdleSpan = std::chrono::milliseconds(1000);
// Once the list is empty after the burst's last command, the loop runs
// this much longer: the last paint and any stray event fall inside.
constexpr auto kSettle = std::chrono::milliseconds(100);
// A list that is not empty this long after the last command never will be.
constexpr auto kPatience = std::chrono::seconds(20);

// Runs `loop` with the probe until `done` says so, checked at every tick.
void RunProbed(QEventLoop& loop, LoopProbe& probe, const std::function<bool()>& done)
{
    probe.onTick = [&] {
        if (done()) {
            loop.quit();
        }
    };
    probe.Start();
    loop.exec();
    probe.Stop();
    probe.onTick = nullptr;
}

// The measurement itself, inside the console's loop once it is logged in.
void MeasureBurst(CMultiCallDlg& console, QWidget& listViewport, const halvern::test::SwitchProcess& phones,
                  const std::string& commands, ConsoleResult& result, std::string& error)
{
    QEventLoop loop;
    LoopProbe probe;

    // The probe's own cost on an idle console, to take out of the burst's.
    const std::int64_t idleCpuBefore = ThreadCpuNanoseconds();
    const auto idleStart = Clock::now();
    RunProbed(loop, probe, [&] { return Clock::now() - idleStart >= kIdleSpan; });
    const auto idleSpan = Clock::now() - idleStart;
    result.idleUiCpuNsPerSecond = static_cast<std::int64_t>(
        static_cast<double>(ThreadCpuNanoseconds() - idleCpuBefore) / std::chrono::duration<double>(idleSpan).count());

    PaintCounter paints(listViewport);
    std::atomic<bool> burstDone{false};
    halvern::test::ToolResult burst;
    std::optional<Clock::time_point> emptyAt;
    std::optional<Clock::time_point> doneAt;
    bool gaveUp = false;

    const long wakeUpsBefore = ThreadWakeUps();
    const std::int64_t cpuBefore = ThreadCpuNanoseconds();
    const auto start = Clock::now();
    std::thread player([&] {
        burst = phones.control(commands);
        burstDone = true;
    });
    RunProbed(loop, probe, [&] {
        if (!burstDone) {
            return false;
        }
        const auto now = Clock::now();
        doneAt = doneAt.value_or(now);
        if (console.m_listCalls.GetItemCount() != 0) {
            emptyAt.reset();
            gaveUp = now - *doneAt > kPatience;
            return gaveUp;
        }
        emptyAt = emptyAt.value_or(now);
        return now - *emptyAt >= kSettle;
    });
    result.uiCpuNs = ThreadCpuNanoseconds() - cpuBefore;
    result.uiWakeUps = ThreadWakeUps() - wakeUpsBefore;
    result.wall = Clock::now() - start;
    result.longestGap = probe.Longest();
    result.listPaints = paints.Paints();
    player.join();

    if (burst.code != 0) {
        error = "halvernctl failed: " + burst.output;
    } else if (gaveUp) {
        error = "the list kept " + std::to_string(console.m_listCalls.GetItemCount()) + " rows after the burst";
    }
}

}  // namespace

std::optional<ConsoleResult> RunConsoleBurst(const halvern::test::SwitchProcess& phones, const std::string& server,
                                             const std::string& commands, std::string& error)
{
    framework::testing::EnsureApplication();
    framework::testing::ModalScript script;
    ConsoleResult result;
    bool measured = false;

    startup::test::CHookedConsole<CMultiCallDlg> console;
    script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    script.OnDialog([&](CDialog& serverDialog) {
        if (!startup::test::LogInThroughDialog(
                serverDialog, {server, halvern::test::kConsoleUser, halvern::test::kConsolePassword, kWatchedDevice},
                kLoginWait)) {
            error = "the server dialog did not log in";
        }
    });
    console.m_afterStart = [&](CMultiCallDlg&) {
        DialogDriver ui(console);
        auto* list = dynamic_cast<QAbstractScrollArea*>(ui.Widget(IDC_CALL_LIST));
        if (console.m_pStreamWnd == nullptr) {
            error = error.empty() ? "the console never took the stream over" : error;
        } else if (list == nullptr) {
            error = "the console has no call list";
        } else {
            MeasureBurst(console, *list->viewport(), phones, commands, result, error);
            measured = error.empty();
        }
        if (console.IsRunningModal()) {
            ui.Click(IDCANCEL);
        }
    };
    console.DoModal();

    for (const auto& box : script.MessageBoxes()) {
        result.messageBoxes.push_back(box.text);
    }
    if (!measured) {
        return std::nullopt;
    }
    return result;
}

}  // namespace pellinor::bench
