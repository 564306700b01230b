/*
 * Runs the console against the fake client library and gives the tests direct access to its list
 * and device record. WithConsole scripts the two dialogs, logs in through the second, and calls
 * the test body from a hook inside DoModal. From then on automatic notification is off, so queued
 * events are read when Deliver pumps them. The helpers for rows and slots need the live console
 * and stream window, so they belong inside that body.
 */
#include "ConsoleFixture.h"

#include "FakeLogin.h"
#include "MessageTexts.h"

#include <winlayer/winlayer.h>

#include <cstring>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {

void ConsoleTest::SetUp()
{
    framework::testing::EnsureApplication();
    Fake().Reset();
    Fake().servers = {"halvern"};
    // Login hands out this handle, and Deliver queues its events under the same one.
    Fake().nextHandle = kHandle;
    m_pScript = std::make_unique<framework::testing::ModalScript>();
    m_pConsole = std::make_unique<CTestConsole>();
}

void ConsoleTest::TearDown()
{
    // Reads the script's record of boxes, so it must come before the script is destroyed.
    startup::test::ExpectPlainBoxes(*m_pScript);
    m_pConsole.reset();
    m_pScript.reset();
    winlayer::DispatchPending();
    Fake().Reset();
}

INT_PTR ConsoleTest::WithConsole(const std::function<void(DialogDriver&)>& body)
{
    bool loggedIn = false;
    // Handlers are used in the order the dialogs open.
    m_pScript->OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    m_pScript->OnDialog([&](CDialog& server) { loggedIn = startup::test::LogInWithFake(server, kMonitored, kXref); });
    m_pConsole->m_afterStart = [&](CMultiCallDlg&) {
        DialogDriver ui(*m_pConsole);
        EXPECT_TRUE(loggedIn);
        EXPECT_NE(m_pConsole->m_pStreamWnd, nullptr);
        if (m_pConsole->m_pStreamWnd != nullptr) {
            // From here on the test reads each event itself.
            Fake().autoNotify = false;
            Fake().calls.clear();
            body(ui);
        }
        if (m_pConsole->IsRunningModal()) {
            m_pConsole->EndDialog(IDCANCEL);
        }
    };
    return m_pConsole->DoModal();
}

void ConsoleTest::Deliver(Event event)
{
    Fake().QueueEvent(std::move(event), kHandle);
    // Reads the event synchronously, so a test can check the result on its next line.
    m_pConsole->m_pStreamWnd->OnStreamNotify(0, 0);
}

Row ConsoleTest::RowTexts(int row)
{
    Row texts;
    for (int column = 0; column < 7; ++column) {
        texts.push_back(List().GetItemText(row, column).str());
    }
    return texts;
}

std::vector<Row> ConsoleTest::Rows()
{
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(List().GetItemCount()));
    for (int row = 0; row < List().GetItemCount(); ++row) {
        rows.push_back(RowTexts(row));
    }
    return rows;
}

const CallSlot* ConsoleTest::SlotOfRow(int row) { return reinterpret_cast<const CallSlot*>(List().GetItemData(row)); }

int ConsoleTest::UsedSlots()
{
    int used = 0;
    for (const CallSlot& slot : Device().m_calls) {
        // A zero call ID marks a free slot, so test calls need nonzero IDs.
        used += slot.m_connections[0].call_id != 0 ? 1 : 0;
    }
    return used;
}

void ConsoleTest::Select(std::initializer_list<int> rows)
{
    // Index -1 addresses all rows; clearing first leaves exactly the given ones selected.
    List().SetItemState(-1, 0, LVIS_SELECTED);
    for (int row : rows) {
        List().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
}

const CallSlot* ConsoleTest::AddCallRow(int32_t callID, const char* localState)
{
    const ConnectionID_t connection = Connection(callID, kMonitored);
    const CallSlot* slot = Device().AllocCall(&connection);
    // The zeroed item has index 0, so each new row goes on top and moves the others down.
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.lParam = reinterpret_cast<LPARAM>(slot);
    const int row = List().InsertItem(&item);
    // Column 5 is the text the button rule reads.
    List().SetItemText(row, 5, localState);
    return slot;
}

std::vector<std::string> ConsoleTest::Boxes() const { return startup::test::MessageTexts(*m_pScript); }

std::vector<bool> ConsoleTest::Actions(DialogDriver& ui) const
{
    std::vector<bool> enabled;
    for (int id : {IDC_HOLD, IDC_ANSWER, IDC_HANGUP, IDC_CONFERENCE, IDC_TRANSFER}) {
        enabled.push_back(ui.IsEnabled(id));
    }
    return enabled;
}

}  // namespace multicall::test
