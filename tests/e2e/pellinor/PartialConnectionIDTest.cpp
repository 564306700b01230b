// Pellinor through the real client library against a scripted switch whose
// ConnectionIDs leave things out: a connection without a call ID is a call
// of its own (the library numbers it by its device) with a row that goes
// when that connection clears, and a Call Cleared without the device still
// clears its call's row and no other.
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

// With std::nullopt the connection is known by device 201 alone; with "c-7" it has both parts.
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

// The list should go from two rows to one to none: two Delivered events, then a Call Cleared for
// c-7, then a Connection Cleared for the call without an ID. The flags hold each clearing back
// until the console has counted the rows before it.
TEST(PellinorWithPartialConnectionIDs, RowsComeAndGoWithTheirConnections)
{
    framework::testing::EnsureApplication();
    std::atomic<bool> seenRows{false};
    std::atomic<bool> seenCallCleared{false};
    std::atomic<bool> scriptDone{false};
    mirva::test::ScriptedServer server([&](mirva::test::Peer& peer) {
        const std::string xref = peer.acceptSessionAndMonitor();
        peer.sendEvent(IncomingCall(xref, std::nullopt));
        peer.sendEvent(IncomingCall(xref, "c-7"));
        // One deadline covers both of the script's waits, 30 seconds together, whereas each wait
        // in the console's loop has its own 30.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!seenRows && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        csta::CallClearedEvent cleared;
        cleared.monitorCrossRefID = xref;
        // This names the call but no device; the Connection Cleared further down is the reverse, a
        // device but no call ID.
        cleared.clearedCall = csta::ConnectionID{std::string("c-7"), std::nullopt, false};
        cleared.cause = csta::EventCause::normalClearing;
        peer.sendEvent(cleared);
        // Sent any earlier, the second clearing could empty the list before the single remaining
        // row was counted.
        while (!seenCallCleared && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        csta::ConnectionClearedEvent dropped;
        dropped.monitorCrossRefID = xref;
        dropped.droppedConnection = csta::ConnectionID{std::nullopt, std::string("201"), false};
        dropped.releasingDevice = csta::EventDevice::known("201");
        dropped.cause = csta::EventCause::normalClearing;
        peer.sendEvent(dropped);
        // Set after the last event is sent, so that the console takes an empty list as the end
        // result only from here on.
        scriptDone = true;
        peer.waitForClose();
    });
    mirva::test::ServerFile servers(mirva::test::ServerFile::entry("scripted", server.port()));

    framework::testing::ModalScript script;
    startup::test::CHookedConsole<CMultiCallDlg> console;
    script.OnDialog([](CDialog&) {});
    bool loggedIn = false;
    script.OnDialog([&](CDialog& dialog) {
        loggedIn = startup::test::LogInThroughDialog(dialog, {"scripted", "anna", "secret", "201"}, kPatience);
    });
    int rowsAfterDelivered = -1;
    int rowsAfterCallCleared = -1;
    bool clearedRows = false;
    console.m_afterStart = [&](CMultiCallDlg& self) {
        if (self.m_pStreamWnd == nullptr) {
            return;
        }
        // Waits for two or more, not exactly two, so that a surplus row ends the wait as well and
        // then shows up in the count.
        RunUntil([&] { return self.m_listCalls.GetItemCount() >= 2; }, kPatience);
        RunUntil([] { return false; }, std::chrono::milliseconds(300));  // anything more would show now
        rowsAfterDelivered = self.m_listCalls.GetItemCount();
        seenRows = true;
        // Call Cleared names c-7 only: the device-only call keeps its row.
        RunUntil([&] { return self.m_listCalls.GetItemCount() < 2; }, kPatience);
        // Had Call Cleared matched too much, the other row might go a moment later; the pause lets
        // that show as 0 instead of 1.
        RunUntil([] { return false; }, std::chrono::milliseconds(300));
        rowsAfterCallCleared = self.m_listCalls.GetItemCount();
        // Lets the script send the Connection Cleared; the count has to be stored before this.
        seenCallCleared = true;
        clearedRows = RunUntil([&] { return scriptDone && self.m_listCalls.GetItemCount() == 0; }, kPatience);
        for (const CallSlot& slot : self.m_pStreamWnd->m_device.m_calls) {
            EXPECT_EQ(slot.m_connections[0].call_id, 0);  // every slot free again
        }
        // Ends the modal loop, so DoModal returns and the expectations on the collected values
        // run.
        self.EndDialog(IDCANCEL);
    };
    console.DoModal();
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(rowsAfterDelivered, 2);
    EXPECT_EQ(rowsAfterCallCleared, 1) << "Call Cleared without the device cleared the wrong rows";
    EXPECT_TRUE(clearedRows) << "the device-only connection's clearing left its row";
    EXPECT_TRUE(server.join());
    EXPECT_TRUE(script.MessageBoxes().empty());
}

}  // namespace
