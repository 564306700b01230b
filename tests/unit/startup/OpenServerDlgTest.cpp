// The server dialog against the client library's test double: the OK rule,
// the login that the server's rule fills in, the open and monitor requests,
// every failure with its text and clean-up, and what Cancel and a second
// OK do to an open in progress.
#include "TemplateTable.h"
#include "FakeLogin.h"
#include "FakeStartupTest.h"

#include <startup/OpenServerDlg.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace mirva_fake;
using framework::testing::DialogDriver;
using framework::testing::RunUntil;
using startup::test::ConfirmOpenAndMonitor;
using startup::test::FillAndPressOK;

namespace {

// Stands in for the console: the owner of the stream windows.
class COwnerWnd : public CWnd {
public:
    // A real window of zero size, with style 0 and so not visible. It has no parent, so it does
    // not depend on a main window.
    COwnerWnd() { CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr); }
};

// Run() plays a step inside a modal server dialog and keeps what must outlast that dialog: the
// stream window handed over on IDOK, its device's notify window and the dialog's address. Tests
// read these after Run() returns.
class OpenServerDlgTest : public startup::test::FakeStartupTest {
protected:
    // Runs a server dialog with `step` inside its loop; Cancel ends it if
    // the step leaves it running. Returns DoModal's result.
    INT_PTR Run(const std::function<void(COpenServerDlg&, DialogDriver&)>& step)
    {
        // Local to Run(), so the dialog is gone once Run() returns. A test that needs something of
        // it afterwards must copy it inside the step.
        COpenServerDlg dlg;
        dlg.m_pStreamOwner = &m_owner;
        // Installed before DoModal(), which blocks until the dialog ends. The step uses the
        // captured dlg, so it sees the type's own members and not just a CDialog.
        m_script->OnDialog([&](CDialog&) {
            DialogDriver ui(dlg);
            step(dlg, ui);
            // A failed ASSERT in the step returns from the step alone, so this still runs and ends
            // the dialog. Without it DoModal() would keep waiting. A step that ended the dialog
            // itself skips the click, so its result stands.
            if (dlg.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        });
        const INT_PTR result = dlg.DoModal();
        // On IDOK the stream window passes to the fixture, which deletes it. With another result
        // the member is not touched and reset(nullptr) just drops a window kept from an earlier
        // Run(). The pointer has to be read here, while dlg still exists.
        m_handedOver.reset(result == IDOK ? dlg.m_pStreamWnd : nullptr);
        m_lastNotifyWnd = m_handedOver ? m_handedOver->m_device.GetNotifyWnd() : nullptr;
        // Kept as a bare address for comparison. It must not be dereferenced, since dlg ends with
        // this function.
        m_dialogAddress = &dlg;
        return result;
    }

    // Runs the message loop until the script has recorded at least `count` boxes, and returns
    // false if that does not happen in time. The script is a parameter because a test may replace
    // m_script between runs.
    static bool WaitForMessages(const framework::testing::ModalScript& script, std::size_t count)
    {
        return RunUntil([&] { return script.MessageBoxes().size() >= count; });
    }

    // Declared before m_handedOver on purpose: members are destroyed in reverse order, so a stream
    // window goes before the owner it points to.
    COwnerWnd m_owner;
    std::unique_ptr<CStreamWnd> m_handedOver;
    // Null unless the last Run() ended with IDOK.
    CWnd* m_lastNotifyWnd = nullptr;
    const void* m_dialogAddress = nullptr;
};

// ------------------------------------------------------------- the OK rule

struct OkCase {
    const char* name;
    bool pickServer;
    const char* login;
    const char* password;
    const char* deviceID;
    // State of OK expected after the fields have been typed.
    bool enabled;
};

// Each row gets a new dialog, so no text carries over. The "empty password" row differs from "all
// fields" in the password alone and still expects OK enabled.
TEST_F(OpenServerDlgTest, OkIsEnabledExactlyWhenServerLoginAndDeviceAreGiven)
{
    const OkCase cases[] = {
        {"all fields", true, "anna", "secret", "4711", true},  {"empty password", true, "anna", "", "4711", true},
        {"no server", false, "anna", "secret", "4711", false}, {"no login", true, "", "secret", "4711", false},
        {"no device", true, "anna", "secret", "", false},      {"only a server", true, "", "", "", false},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a row whose step never reaches the end
        // fails instead of passing by chance.
        bool enabled = !c.enabled;
        Run([&](COpenServerDlg&, DialogDriver& ui) {
            // Checked before anything is entered: the dialog opens with OK disabled.
            EXPECT_FALSE(ui.IsEnabled(IDOK));
            // The server is picked before the login is typed, because the choice can itself write
            // to the login field.
            if (c.pickServer) {
                ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
            }
            ui.Type(IDC_OPEN_LOGIN_ID, c.login);
            ui.Type(IDC_OPEN_PASSWORD, c.password);
            ui.Type(IDC_OPEN_DEVICE_ID, c.deviceID);
            enabled = ui.IsEnabled(IDOK);
        });
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(OpenServerDlgTest, ClearingLoginOrDeviceDisablesOkAtOnceButThePasswordNeverCounts)
{
    // One dialog goes through a chain of edits, so each check depends on the state left by the
    // lines before it. This shows that OK follows each change and is not worked out once.
    Run([&](COpenServerDlg&, DialogDriver& ui) {
        ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
        ui.Type(IDC_OPEN_LOGIN_ID, "anna");
        ui.Type(IDC_OPEN_DEVICE_ID, "4711");
        ASSERT_TRUE(ui.IsEnabled(IDOK));
        ui.Type(IDC_OPEN_PASSWORD, "pw");
        EXPECT_TRUE(ui.IsEnabled(IDOK));
        ui.ClearText(IDC_OPEN_PASSWORD);
        EXPECT_TRUE(ui.IsEnabled(IDOK));
        ui.ClearText(IDC_OPEN_LOGIN_ID);
        EXPECT_FALSE(ui.IsEnabled(IDOK));
        // One character is enough: the rule asks for a login that is not empty, not for a length.
        ui.Type(IDC_OPEN_LOGIN_ID, "a");
        EXPECT_TRUE(ui.IsEnabled(IDOK));
        ui.ClearText(IDC_OPEN_DEVICE_ID);
        EXPECT_FALSE(ui.IsEnabled(IDOK));
    });
}

TEST_F(OpenServerDlgTest, NoServerKnownLeavesTheListEmptyAndOkDisabled)
{
    // Must come before Run(), as the dialog has its server list by the time the step starts.
    Fake().servers.clear();
    Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
        EXPECT_EQ(dlg.m_comboServers.GetCount(), 0);
        ui.Type(IDC_OPEN_LOGIN_ID, "anna");
        ui.Type(IDC_OPEN_DEVICE_ID, "4711");
        EXPECT_FALSE(ui.IsEnabled(IDOK));
    });
    // The list was asked for call control streams, the same type that the open uses later. Leaving
    // through Cancel opened no stream.
    EXPECT_EQ(Fake().Last(Function::acsEnumServerNames).streamType, MV_STREAM_CALL_CONTROL);
    EXPECT_EQ(Fake().CountOf(Function::acsOpenStream), 0u);
}

// What the library dropped from the server list reaches the user once, with
// file, line and reason; the servers that remain are still offered.
struct ListProblemCase {
    const char* name;
    std::vector<std::string> servers;
    std::vector<std::string> problems;
    std::vector<std::string> shown;  // parts of the one box, in order; empty: no box
};

// Takes the dialog runner from the fixture and adds a table row as parameter, so each row becomes
// a test with its own set-up.
class ServerListProblemTest : public OpenServerDlgTest, public ::testing::WithParamInterface<ListProblemCase> {};

TEST_P(ServerListProblemTest, AreShownOnceWhenTheDialogOpens)
{
    const ListProblemCase& c = GetParam();
    Fake().servers = c.servers;
    Fake().serverListProblems = c.problems;
    Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
        // The result is ignored on purpose: the "Clean" row expects no box and lets the 300 ms
        // pass, while the other rows go on as soon as a box appears. The boxes are judged after
        // the dialog has ended.
        RunUntil([&] { return !m_script->MessageBoxes().empty(); }, std::chrono::milliseconds(300));
        EXPECT_EQ(dlg.m_comboServers.GetCount(), static_cast<int>(c.servers.size()));
        ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
        // Gives a second box the chance to appear after the server choice. It would raise the
        // count above the one box demanded below.
        framework::testing::ProcessEvents();
    });
    const std::vector<std::string> boxes = Messages();
    if (c.shown.empty()) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    // Has to stop the test on failure, since the loop below reads boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    // Each search starts behind the previous hit, so the parts must appear in the order of the
    // table and may not overlap. Other text between them, such as a line break, does not matter.
    std::size_t at = 0;
    for (const std::string& part : c.shown) {
        const std::size_t found = boxes[0].find(part, at);
        // Fatal, because npos plus the length of the part would wrap round to a small offset and
        // the next search would start at a meaningless place.
        ASSERT_NE(found, std::string::npos) << "'" << part << "' in: " << boxes[0];
        at = found + part.size();
    }
}

// The lambda puts the row's name at the end of the test name, as in
// "Table/ServerListProblemTest.AreShownOnceWhenTheDialogOpens/Clean". Names must therefore be
// unique and made of letters and digits, without spaces. The last row has no problem text at all:
// an empty list alone is enough for a box.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerListProblemTest,
    ::testing::Values(
        ListProblemCase{"Clean", {"halvern"}, {}, {}},
        ListProblemCase{"OneEntrySkipped",
                        {"halvern"},
                        {"mirva: /etc/mirva/servers.toml:7: missing 'host'; server entry skipped",
                         "mirva: /etc/mirva/servers.toml:9: unknown key 'prot' ignored"},
                        {"/etc/mirva/servers.toml:7: missing 'host'; server entry skipped",
                         "/etc/mirva/servers.toml:9: unknown key 'prot' ignored",
                         "The servers that remain are offered."}},
        ListProblemCase{"NamedFileMissingAndListEmpty",
                        {},
                        {"mirva: /home/anna/pbx.toml: named by MIRVA_SERVERS but not found; ignored",
                         "mirva: the server files read hold no usable [[server]] entry, so no server is offered"},
                        {"/home/anna/pbx.toml: named by MIRVA_SERVERS but not found", "no usable [[server]] entry",
                         "No server is offered, so OK stays disabled."}},
        ListProblemCase{"EmptyWithoutAWordFromTheLibrary", {}, {}, {"No server is offered, so OK stays disabled."}}),
    [](const ::testing::TestParamInfo<ListProblemCase>& param) { return std::string(param.param.name); });

TEST_F(OpenServerDlgTest, FieldsRefuseWhatDoesNotFitTheLibrarysRecords)
{
    // Too much text is cut, not rejected as a whole: 60 characters typed leave 48 in login and
    // password, and 70 digits leave 63 in the device ID. The device field also drops what is not a
    // digit, so "12ab-34" becomes "1234".
    Run([&](COpenServerDlg&, DialogDriver& ui) {
        ui.Type(IDC_OPEN_LOGIN_ID, std::string(60, 'l'));
        ui.Type(IDC_OPEN_PASSWORD, std::string(60, 'p'));
        ui.Type(IDC_OPEN_DEVICE_ID, std::string(70, '7'));
        EXPECT_EQ(ui.Text(IDC_OPEN_LOGIN_ID), std::string(48, 'l'));
        EXPECT_EQ(ui.Text(IDC_OPEN_PASSWORD).size(), 48u);
        EXPECT_EQ(ui.Text(IDC_OPEN_DEVICE_ID), std::string(63, '7'));
        ui.ClearText(IDC_OPEN_DEVICE_ID);
        ui.Type(IDC_OPEN_DEVICE_ID, "12ab-34");
        EXPECT_EQ(ui.Text(IDC_OPEN_DEVICE_ID), "1234");
    });
}

// ------------------------------------------------------ the server's login rule

struct AuthCase {
    RetCode_t result;
    MvAuthType_t authType;
    // True if the account name replaces what the user typed.
    bool fills;
};

TEST_F(OpenServerDlgTest, ChoosingAServerFillsTheLoginForAccountRulesOnly)
{
    // The last row pairs a failing result with a type that would fill the login, which shows that
    // the result is looked at before the type. The rows with -1 and 4 show that a successful query
    // with such a type leaves the login alone.
    const AuthCase cases[] = {
        {MV_OK, MV_AUTH_ACCOUNT_PASSWORD, true},
        {MV_OK, MV_AUTH_ACCOUNT_TRUSTED, true},
        {MV_OK, MV_AUTH_ACCOUNT_ONLY, true},
        {MV_OK, MV_AUTH_ENTERED_LOGIN, false},
        {MV_OK, -1, false},
        {MV_OK, 4, false},
        {MV_E_UNKNOWN_SERVER, MV_AUTH_ACCOUNT_PASSWORD, false},
    };
    for (const AuthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " type " << c.authType);
        // Forgets the calls of the row before, so that the query checked below belongs to this
        // row.
        Fake().calls.clear();
        Fake().authInfo["halvern"] = {c.result, c.authType, "operator"};
        std::string login;
        Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
            // Typed before the server is chosen, so the field shows whether the choice replaced
            // the text. A fill must give "operator" and not "typedoperator".
            ui.Type(IDC_OPEN_LOGIN_ID, "typed");
            ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
            login = ui.Text(IDC_OPEN_LOGIN_ID);
            // The member has to follow the field also when the dialog, and not the user, wrote the
            // text.
            EXPECT_EQ(dlg.m_strLoginID, login.c_str());
        });
        EXPECT_EQ(login, c.fills ? "operator" : "typed");
        EXPECT_EQ(Fake().Last(Function::acsQueryAuthInfo).serverID, "halvern");
        // A query that fails is passed over in silence: the user can still type a login.
        EXPECT_TRUE(Messages().empty());
    }
}

// ------------------------------------------------------------ a good open

TEST_F(OpenServerDlgTest, OkOpensTheStreamThenTheConfirmationsStartTheMonitorAndEndTheDialog)
{
    // Follows one login through its stages: OK sends the open and registers for events, the open's
    // confirmation sends the monitor request, and the monitor's confirmation ends the dialog.
    const INT_PTR result = Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
        FillAndPressOK(ui.Dialog(), "4711", "anna", "");
        // Fatal, because the checks below go through this pointer.
        ASSERT_NE(dlg.m_pStreamWnd, nullptr);
        EXPECT_EQ(dlg.m_pStreamWnd->m_pOwner, &m_owner);

        const Call& open = Fake().Last(Function::acsOpenStream);
        // The handle's address lies inside the stream window, so the window has to exist before
        // the library is called.
        EXPECT_EQ(open.handleAddress, &dlg.m_pStreamWnd->m_acsHandle);
        EXPECT_EQ(open.invokeIDType, MV_APPLICATION_INVOKE_ID);
        // The dialog's own address serves as invoke ID, and the confirmation brings it back. The
        // failure rows below build their answers with the same value.
        EXPECT_EQ(open.invokeID, reinterpret_cast<InvokeID_t>(&dlg));
        EXPECT_EQ(open.streamType, MV_STREAM_CALL_CONTROL);
        EXPECT_EQ(open.serverID, "halvern");
        EXPECT_EQ(open.loginID, "anna");
        EXPECT_EQ(open.password, "");
        EXPECT_EQ(open.applicationName, "MIRVA Sample");
        EXPECT_EQ(open.level, 1);
        EXPECT_EQ(open.apiVersion, "MV1-2");
        EXPECT_EQ(open.sendQueueSize, 10);
        EXPECT_EQ(open.sendExtraBuffers, 5);
        EXPECT_EQ(open.receiveQueueSize, 50);
        EXPECT_EQ(open.receiveExtraBuffers, 5);
        EXPECT_FALSE(open.hasPrivateData);

        const Call& notify = Fake().Last(Function::acsEventNotify);
        EXPECT_EQ(notify.handle, dlg.m_pStreamWnd->m_acsHandle);
        // Events are announced to the stream window and not to the dialog, so the notification
        // does not depend on the dialog's window.
        EXPECT_EQ(notify.hwnd, dlg.m_pStreamWnd->GetSafeHwnd());
        EXPECT_EQ(notify.message, WM_STREAM_NOTIFY);
        EXPECT_EQ(notify.notifyAll, 0);
        EXPECT_TRUE(dlg.IsRunningModal());

        // A cross reference ID unlike the usual one, so that finding 4242 in the device after the
        // dialog proves it came from this confirmation.
        ASSERT_TRUE(ConfirmOpenAndMonitor(4242));
        const Call& monitor = Fake().Last(Function::cstaMonitorDevice);
        EXPECT_EQ(monitor.deviceID, "4711");
        // From here on the invoke ID is the address of the device object, no longer that of the
        // dialog.
        EXPECT_EQ(monitor.invokeID, reinterpret_cast<InvokeID_t>(&dlg.m_pStreamWnd->m_device));
        // A filter is passed, though each of its fields is zero. That differs from passing none.
        EXPECT_TRUE(monitor.hasFilter);
        EXPECT_EQ(monitor.filter.call_filter, 0);
        EXPECT_EQ(monitor.filter.feature_filter, 0);
        EXPECT_EQ(monitor.filter.agent_filter, 0);
        EXPECT_EQ(monitor.filter.maintenance_filter, 0);
        EXPECT_EQ(monitor.filter.private_filter, 0u);
        EXPECT_FALSE(monitor.hasPrivateData);
        // The dialog must end by itself here. Should it not, Run() clicks Cancel and the IDOK
        // check below fails.
        RunUntil([&] { return !dlg.IsRunningModal(); });
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_NE(m_handedOver, nullptr);
    EXPECT_EQ(m_handedOver->m_device.GetMonitorCrossRefID(), 4242);
    // Compares addresses alone. The dialog object no longer exists at this point.
    EXPECT_EQ(m_lastNotifyWnd, m_dialogAddress);
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 0u);
    EXPECT_TRUE(Messages().empty());
}

// The device ID is taken when the open is confirmed, not when OK is pressed: "4711" stands in the
// field at OK, "4712" at the confirmation, and "4712" is monitored.
TEST_F(OpenServerDlgTest, TheDeviceFieldAtTheOpenConfirmationIsTheDeviceMonitored)
{
    const INT_PTR result = Run([&](COpenServerDlg&, DialogDriver& ui) {
        FillAndPressOK(ui.Dialog(), "4711");
        ui.ClearText(IDC_OPEN_DEVICE_ID);
        ui.Type(IDC_OPEN_DEVICE_ID, "4712");
        ASSERT_TRUE(ConfirmOpenAndMonitor());
        RunUntil([&] { return !ui.Dialog().IsRunningModal(); });
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(Fake().Last(Function::cstaMonitorDevice).deviceID, "4712");
    DeviceID_t deviceID;
    m_handedOver->m_device.GetDeviceID(deviceID);
    EXPECT_STREQ(deviceID, "4712");
}

// ---------------------------------------------------------------- failures

struct FailureRow {
    const char* name;
    std::function<void(COpenServerDlg&)> provoke;  // runs inside the dialog, fields filled
    const char* text;
    // Aborts expected by the time the box has closed: 0 if acsOpenStream itself failed and left no
    // stream to end, otherwise 1.
    std::size_t aborts;
};

// Needs a monitor request already recorded, so call it after OpenConfirmedMonitorPending().
InvokeID_t MonitorInvokeID() { return Fake().Last(Function::cstaMonitorDevice).invokeID; }

// Call it with an open pending and no monitor request recorded yet. It waits for a count above 0,
// so an older request would end the wait at once.
void OpenConfirmedMonitorPending()
{
    Fake().ConfirmOpenStream();
    RunUntil([] { return Fake().CountOf(Function::cstaMonitorDevice) > 0; });
}

TEST_F(OpenServerDlgTest, EachFailureCleansUpShowsItsTextAndLeavesTheDialogReadyForAnotherTry)
{
    const FailureRow rows[] = {
        {"open refused by the library",
         [](COpenServerDlg& dlg) {
             // Queued before the click, because OK calls acsOpenStream right away and takes this
             // result.
             Fake().QueueResult(Function::acsOpenStream, MV_E_UNKNOWN_SERVER);
             DialogDriver(dlg).Click(IDOK);
         },
         "open stream failed", 0},
        {"notification refused",
         [](COpenServerDlg& dlg) {
             // The open has succeeded by then, so this failure has a stream to abort, unlike the
             // row above.
             Fake().QueueResult(Function::acsEventNotify, MV_E_BAD_HANDLE);
             DialogDriver(dlg).Click(IDOK);
         },
         "event notify failed", 1},
        {"open answered by a failure",
         [](COpenServerDlg& dlg) {
             DialogDriver(dlg).Click(IDOK);
             Fake().QueueEvent(StreamFailureConf(reinterpret_cast<InvokeID_t>(&dlg), MV_ERR_LOGIN_REFUSED));
         },
         "open stream failed", 1},
        {"open answered by another type",
         [](COpenServerDlg& dlg) {
             DialogDriver(dlg).Click(IDOK);
             Fake().QueueEvent(StreamConfirmation(reinterpret_cast<InvokeID_t>(&dlg), 99));
         },
         "unexpected response to acsOpenStream", 1},
        {"no device record for the device ID",
         [](COpenServerDlg& dlg) {
             DialogDriver(dlg).Click(IDOK);
             // Set in the member because the field stops at 63 characters. The field itself keeps
             // "4711", which the check after the box relies on.
             dlg.m_strDeviceID = CString(std::string(64, '1'));  // more than a device ID holds
             Fake().ConfirmOpenStream();
         },
         "no memory for device", 1},
        {"monitor refused by the library",
         [](COpenServerDlg& dlg) {
             // Waits in the queue while the open succeeds. The monitor request that follows the
             // confirmation takes it.
             Fake().QueueResult(Function::cstaMonitorDevice, MV_E_BAD_ARGUMENT);
             DialogDriver(dlg).Click(IDOK);
             Fake().ConfirmOpenStream();
         },
         "monitor device failed", 1},
        {"monitor answered by a failure",
         [](COpenServerDlg& dlg) {
             DialogDriver(dlg).Click(IDOK);
             OpenConfirmedMonitorPending();
             // The answer must carry the monitor's invoke ID, which is known only once the request
             // has been made.
             Fake().QueueEvent(CallFailureConf(MonitorInvokeID(), 12));
         },
         "monitor device failed", 1},
        {"monitor answered by another type",
         [](COpenServerDlg& dlg) {
             DialogDriver(dlg).Click(IDOK);
             OpenConfirmedMonitorPending();
             Fake().QueueEvent(CallConfirmation(MonitorInvokeID(), MV_CONF_MAKE_CALL));
         },
         "unexpected response to cstaMonitorDevice", 1},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets the counts back to zero, so that `aborts` and the wait for the monitor request hold
        // for this row alone. The server is entered afterwards so that each row has one to pick.
        Fake().Reset();
        Fake().servers = {"halvern"};
        // The old script goes first. Assigning the new one directly would construct it while the
        // old one still existed.
        m_script.reset();
        m_script = std::make_unique<framework::testing::ModalScript>();
        // A value that is neither null nor a real window. If the box handler never ran, the null
        // check at the end would fail.
        const CStreamWnd* streamAtBox = reinterpret_cast<const CStreamWnd*>(1);
        bool openAtBox = false;
        COpenServerDlg* running = nullptr;
        // Runs while the box is up and records the dialog's state at that moment, which could not
        // be told afterwards. `running` is set at the start of the step, before a failure can be
        // provoked.
        m_script->OnMessageBox([&](framework::testing::MessageBoxView& box) {
            streamAtBox = running->m_pStreamWnd;
            openAtBox = running->IsRunningModal();
            box.Close();
        });
        Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
            running = &dlg;
            ui.PickComboEntry(IDC_OPEN_SERVERS, 0);
            ui.Type(IDC_OPEN_LOGIN_ID, "anna");
            ui.Type(IDC_OPEN_DEVICE_ID, "4711");
            row.provoke(dlg);
            ASSERT_TRUE(WaitForMessages(*m_script, 1));
            // The dialog's code goes on only after the box has closed, so its state is checked
            // after that.
            RunUntil([&] { return framework::testing::ActiveMessageBox() == nullptr; });

            EXPECT_EQ(dlg.m_pStreamWnd, nullptr);
            EXPECT_TRUE(dlg.IsRunningModal());
            EXPECT_EQ(ui.Text(IDC_OPEN_DEVICE_ID), "4711");
            EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), row.aborts);
            if (row.aborts != 0) {
                // The abort must name the stream of the failed try.
                EXPECT_EQ(Fake().Last(Function::acsAbortStream).handle, Fake().Last(Function::acsOpenStream).handle);
            }

            // Another OK starts over with a fresh stream window.
            const std::size_t opens = Fake().CountOf(Function::acsOpenStream);
            ui.Click(IDOK);
            EXPECT_EQ(Fake().CountOf(Function::acsOpenStream), opens + 1);
            EXPECT_NE(dlg.m_pStreamWnd, nullptr);
        });
        // Compares the whole list: one box with exactly this text. It also shows that cancelling
        // the second, pending open adds no message.
        EXPECT_EQ(Messages(), std::vector<std::string>{row.text});
        EXPECT_EQ(streamAtBox, nullptr) << "the stream window goes before the message";
        EXPECT_TRUE(openAtBox);
    }
}

// ------------------------------------------- Cancel and OK during an open

TEST_F(OpenServerDlgTest, CancelWhileAnAnswerIsPendingAbortsAndDeletesTheStreamWindow)
{
    // The same Cancel at both points of waiting: before the open is answered, and after that while
    // the monitor request is pending.
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring ? "monitor pending" : "open pending");
        Fake().Reset();
        Fake().servers = {"halvern"};
        std::unique_ptr<CWnd::LiveGuard> streamGuard;
        ACSHandle_t handle = 0;
        InvokeID_t dialogInvokeID = 0;
        const INT_PTR result = Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
            FillAndPressOK(dlg, "4711");
            if (monitoring) {
                OpenConfirmedMonitorPending();
            }
            ASSERT_NE(dlg.m_pStreamWnd, nullptr);
            // The guard tells after the dialog has ended whether the window was deleted, without
            // touching the window. Handle and invoke ID are copied here too, as their owners are
            // gone by then.
            streamGuard = std::make_unique<CWnd::LiveGuard>(dlg.m_pStreamWnd);
            handle = dlg.m_pStreamWnd->m_acsHandle;
            dialogInvokeID = reinterpret_cast<InvokeID_t>(&dlg);
            ui.Click(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(streamGuard->IsAlive());
        ASSERT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
        EXPECT_EQ(Fake().Last(Function::acsAbortStream).handle, handle);
        // With the registration gone, an event for this handle has no window to go to.
        EXPECT_EQ(Fake().registrations.count(handle), 0u);

        // A late answer of that stream finds nobody to deliver it.
        Fake().QueueEvent(OpenStreamConf(dialogInvokeID), handle);
        EXPECT_FALSE(Fake().Notify(handle));
        framework::testing::ProcessEvents();
        // No further request came from the late answer: the one counted in the monitor round was
        // made before Cancel.
        EXPECT_EQ(Fake().CountOf(Function::cstaMonitorDevice), monitoring ? 1u : 0u);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(OpenServerDlgTest, ASecondOkDropsThePendingStreamBeforeOpeningTheNext)
{
    ACSHandle_t first = 0;
    std::unique_ptr<CWnd::LiveGuard> firstGuard;
    const INT_PTR result = Run([&](COpenServerDlg& dlg, DialogDriver& ui) {
        FillAndPressOK(dlg, "4711");
        first = dlg.m_pStreamWnd->m_acsHandle;
        firstGuard = std::make_unique<CWnd::LiveGuard>(dlg.m_pStreamWnd);
        // OK stays usable while an open is pending. By the time the click returns, the first
        // window is deleted and a second stream is open under another handle.
        ui.Click(IDOK);
        EXPECT_FALSE(firstGuard->IsAlive());
        EXPECT_NE(dlg.m_pStreamWnd->m_acsHandle, first);
        ASSERT_TRUE(ConfirmOpenAndMonitor());
        RunUntil([&] { return !dlg.IsRunningModal(); });
    });
    ASSERT_EQ(result, IDOK);
    const std::vector<std::string> expected{"acsEnumServerNames", "acsQueryAuthInfo", "acsOpenStream",
                                            "acsEventNotify",     "acsAbortStream",   "acsOpenStream",
                                            "acsEventNotify",     "cstaMonitorDevice"};
    // The order is the point: the abort stands before the second open, so two streams are never
    // open together. The login rule is queried once, because the server was picked once, and the
    // second stream is not aborted.
    EXPECT_EQ(Fake().Sequence(), expected);
    EXPECT_EQ(Fake().Last(Function::acsAbortStream).handle, first);
    // The monitor runs on the stream that was handed over, not on the dropped one.
    EXPECT_EQ(Fake().Last(Function::cstaMonitorDevice).handle, m_handedOver->m_acsHandle);
}

// Every control of template 144, as the dialog units place it.
TEST(OpenServerTemplateTest, MatchesItsLayoutControlByControl)
{
    // Styles shared by the three edit fields. Password and device ID each add one of their own.
    constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    // The four numbers after a control's text are x, y, width and height. Each label comes right
    // before its field, since the access key of a label moves the focus to the next control in
    // order. The combo box height of 59 includes its dropped list. OK starts disabled in the
    // template itself.
    startup::test::ExpectTemplate({
        144,
        "Open Halvern",
        284,
        103,
        WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER,
        0,
        {
            {ControlKind::Label, -1, "&Halvern:", 3, 9, 57, 8, SS_LEFT},
            {ControlKind::ComboBox, 1003, "", 61, 7, 218, 59, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
            {ControlKind::Label, -1, "&Login:", 3, 25, 57, 8, SS_LEFT},
            {ControlKind::Edit, 995, "", 61, 23, 218, 12, kEdit},
            {ControlKind::Label, -1, "&Password:", 3, 41, 57, 8, SS_LEFT},
            {ControlKind::Edit, 1006, "", 61, 39, 218, 12, kEdit | ES_PASSWORD},
            {ControlKind::Label, -1, "&Device ID:", 3, 57, 57, 8, SS_LEFT},
            {ControlKind::Edit, 1002, "", 61, 55, 218, 12, kEdit | ES_NUMBER},
            {ControlKind::DefPushButton, IDOK, "OK", 71, 79, 50, 14, WS_DISABLED | WS_TABSTOP},
            {ControlKind::PushButton, IDCANCEL, "Cancel", 162, 79, 50, 14, WS_TABSTOP},
        },
    });
}

}  // namespace
