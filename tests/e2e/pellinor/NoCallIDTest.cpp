// Pellinor through the real client library against a scripted switch whose
// ConnectionIDs leave things out: a Delivered without a call ID adds no row,
// and a Call Cleared without the device still clears its call's row.
#include "HookedConsole.h"
#include "ServerLogin.h"
#include "client_helpers.h"
#include "scripted_server.h"

#include <multicall/MultiCallDlg.h>

#include <framework/testing/ui.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace csta = ::mv::csta;
using framework::testing::RunUntil;

constexpr auto kPatience = std::chrono::seconds(30);

// An empty callID leaves the ID out of the connection; the device stays 201 either way, so the two
// Delivered events of the test differ in nothing but the call ID.
csta::DeliveredEvent IncomingCall(const std::string& xref, std::optional<std::string> callID)
{
    csta::DeliveredEvent event;
    event.monitorCrossRefID = xref;
    event.connection = csta::ConnectionID{std::move(callID), std::string("201"), false};
    event.alertingDevice = csta::EventDevice::known("201");
    event.callingDevice = csta::EventDevice::known("300");
    event.calledDevice = csta::EventDevice::known("201");
    event.cause = csta::EventCause::newCall;
    return event;
}

TEST(PellinorWithoutCallIDs, KeepsNoRowWithoutACallAndNoStaleRow)
{
    framework::testing::EnsureApplication();
    // These two flags keep the script and the console's loop in step. They are atomic because the
    // script waits for seenRow while the loop has to go on running to set it.
    std::atomic<bool> seenRow{false};
    std::atomic<bool> scriptDone{false};
    mirva::test::ScriptedServer server([&](mirva::test::Peer& peer) {
        const std::string xref = peer.AcceptSessionAndMonitor();
        peer.SendEvent(IncomingCall(xref, std::nullopt));
        peer.SendEvent(IncomingCall(xref, "c-7"));
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The clearing must wait until the console has counted its rows, or the row could be gone
        // before it was seen. The deadline lets the script go on even if no row comes.
        while (!seenRow && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        csta::CallClearedEvent cleared;
        cleared.monitorCrossRefID = xref;
        cleared.clearedCall = csta::ConnectionID{std::string("c-7"), std::nullopt, false};
        cleared.cause = csta::EventCause::normalClearing;
        peer.SendEvent(cleared);
        scriptDone = true;
        // Keeps the session open while the console makes its last checks.
        peer.WaitForClose();
    });
    mirva::test::ServerFile servers(mirva::test::ServerFile::Entry("scripted", server.Port()));

    framework::testing::ModalScript script;
    startup::test::CHookedConsole<CMultiCallDlg> console;
    script.OnDialog([](CDialog&) {});
    bool loggedIn = false;
    script.OnDialog([&](CDialog& dialog) {
        loggedIn = startup::test::LogInThroughDialog(dialog, {"scripted", "anna", "secret", "201"}, kPatience);
    });
    int rowsAfterDelivered = -1;
    bool clearedRow = false;
    console.m_afterStart = [&](CMultiCallDlg& self) {
        // Without a stream the steps are skipped, rowsAfterDelivered stays -1 and the expectation
        // after DoModal fails.
        if (self.m_pStreamWnd == nullptr) {
            return;
        }
        // The first Delivered has no call ID: only the second gives a row.
        RunUntil([&] { return self.m_listCalls.GetItemCount() > 0; }, kPatience);
        // The condition is never true, so this handles events for the full 300 ms; a wrongly added
        // second row would make the count 2.
        RunUntil([] { return false; }, std::chrono::milliseconds(300));  // anything more would show now
        rowsAfterDelivered = self.m_listCalls.GetItemCount();
        seenRow = true;
        // An empty list counts only once the script has sent Call Cleared, so a row lost earlier
        // doesn't end the wait by itself.
        clearedRow = RunUntil([&] { return scriptDone && self.m_listCalls.GetItemCount() == 0; }, kPatience);
        for (const CallSlot& slot : self.m_pStreamWnd->m_device.m_calls) {
            EXPECT_EQ(slot.m_connections[0].call_id, 0);
        }
        self.EndDialog(IDCANCEL);
    };
    console.DoModal();
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(rowsAfterDelivered, 1);
    EXPECT_TRUE(clearedRow) << "Call Cleared without the device left its row";
    EXPECT_TRUE(server.Join());
    EXPECT_TRUE(script.MessageBoxes().empty());
}

}  // namespace
