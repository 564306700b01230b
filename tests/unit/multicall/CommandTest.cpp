// The six commands: what each sends, with which connections, what a refused
// request shows, and what happens without a selection or a device record.
#include "ConsoleFixture.h"

#include <cstring>
#include <string>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

// The device ID is a character array, so it needs strcmp; == would compare addresses. Two
// connections match only when call ID, device ID and device ID type all agree.
bool SameConnection(const ConnectionID_t& a, const ConnectionID_t& b)
{
    return a.call_id == b.call_id && std::strcmp(a.device_id, b.device_id) == 0 && a.device_id_type == b.device_id_type;
}

// Requests are expected to carry the device record's address as their invoke ID. The tests compare
// against this value and also hand it back in confirmations, so that these count as answers to the
// console's own requests.
InvokeID_t DeviceInvokeID(DeviceRecord& device) { return reinterpret_cast<InvokeID_t>(&device); }

TEST_F(ConsoleTest, CallSendsMakeCallFromTheDeviceToTheNumberAndChangesNothing)
{
    WithConsole([&](DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, "4711");
        ui.Click(IDC_CALL);
        // kHandle is the handle SetUp gave the fake to hand out at login, so finding it in the
        // request shows that the command uses the logged-in stream.
        const Call& call = Fake().Last(Function::cstaMakeCall);
        EXPECT_EQ(call.handle, kHandle);
        EXPECT_EQ(call.invokeID, DeviceInvokeID(Device()));
        EXPECT_EQ(call.callingDevice, kMonitored);
        EXPECT_EQ(call.calledDevice, "4711");
        EXPECT_FALSE(call.hasPrivateData);
        // No event is delivered here, so the list stays empty. The number and the Call button stay
        // as they were, which means the same number can be dialled again at once.
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "4711");
        EXPECT_TRUE(ui.IsEnabled(IDC_CALL));
        EXPECT_EQ(List().GetItemCount(), 0);
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, AnswerHangUpAndHoldActOnTheFirstSelectedRowsCall)
{
    WithConsole([&](DialogDriver& ui) {
        AddCallRow(11, "Connected");
        // AddCallRow inserts on top, so call 12 becomes row 0 and pushes call 11 down to row 1.
        const CallSlot* alerting = AddCallRow(12, "Alerting");  // row 0
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.Click(IDC_ANSWER);
        const Call& answer = Fake().Last(Function::cstaAnswerCall);
        EXPECT_TRUE(SameConnection(answer.connection, alerting->m_connections[0]));
        EXPECT_EQ(answer.invokeID, DeviceInvokeID(Device()));
        EXPECT_FALSE(answer.hasPrivateData);
        // Only Answer goes off. Hold was enabled by the click on the "Alerting" row and must
        // survive the command.
        EXPECT_FALSE(ui.IsEnabled(IDC_ANSWER));
        EXPECT_TRUE(ui.IsEnabled(IDC_HOLD));

        // A plain click moves the selection to call 11 and runs the button rule again. "Connected"
        // then enables Hold and Hang Up for the next two commands.
        ui.ClickListRow(IDC_CALL_LIST, 1);
        ui.Click(IDC_HOLD);
        const Call& hold = Fake().Last(Function::cstaHoldCall);
        EXPECT_EQ(hold.connection.call_id, 11);
        EXPECT_EQ(hold.reservation, 0);
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");  // at once, before any answer
        EXPECT_TRUE(ui.IsEnabled(IDC_HANGUP));

        // The hold got no event, so row 1 still shows "Connected" and is still selected. Hang Up
        // therefore acts on call 11 again, and this time both buttons go off.
        ui.Click(IDC_HANGUP);
        EXPECT_EQ(Fake().Last(Function::cstaClearConnection).connection.call_id, 11);
        EXPECT_FALSE(ui.IsEnabled(IDC_HANGUP));
        EXPECT_FALSE(ui.IsEnabled(IDC_HOLD));
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, HoldOnAHeldRowRetrievesIt)
{
    WithConsole([&](DialogDriver& ui) {
        AddCallRow(21, "Held");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        // The click has set the caption from the "Held" row. A failing ASSERT leaves just the
        // lambda, so WithConsole still closes the console afterwards.
        ASSERT_EQ(ui.Text(IDC_HOLD), "Unh&old");
        ui.Click(IDC_HOLD);
        EXPECT_EQ(Fake().Last(Function::cstaRetrieveCall).connection.call_id, 21);
        // One button serves two requests, so the test also makes sure that no hold went out beside
        // the retrieve. The caption turns back to "H&old" without waiting for an event.
        EXPECT_EQ(Fake().CountOf(Function::cstaHoldCall), 0u);
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");
        EXPECT_TRUE(ui.IsEnabled(IDC_HOLD));
    });
}

// A console with the rows a refused command acts on: one row in `state`, or
// the held and connected pair that Conference and Transfer need.
class SelectedRowsTest : public ConsoleTest {
protected:
    void AddRows(bool pair, const char* state)
    {
        // For a pair, `state` is ignored. Call 31 goes in first and is pushed down by call 32, so
        // row 0 shows "Held" and row 1 shows "Connected".
        if (pair) {
            AddCallRow(31, "Connected");
            AddCallRow(32, "Held");
        } else {
            AddCallRow(31, state);
        }
    }
    // As the user selects them: a click, and Ctrl+click for the second row.
    static void SelectRows(DialogDriver& ui, bool pair)
    {
        ui.ClickListRow(IDC_CALL_LIST, 0);
        if (pair) {
            ui.ClickListRow(IDC_CALL_LIST, 1, Qt::ControlModifier);
        }
    }
};

// A refused request shows its text and leaves buttons and caption alone.
struct RefusalCase {
    // Ends up in the generated test name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* state;  // of the selected row(s): one row, or "Held" + "Connected"
    bool pair;
    int button;
    // The library function that the fake is told to refuse, and whose calls are counted.
    Function function;
    // The one message box expected; a second box of any kind fails the test.
    const char* text;
};

// SelectedRowsTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class RefusalTest : public SelectedRowsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ShowsTheFailureAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    WithConsole([&](DialogDriver& ui) {
        AddRows(c.pair, c.state);
        // A number is typed in every case, not just for MakeCall, because Call must be enabled for
        // the check after the click to hold.
        ui.Type(IDC_CALLED_NUMBER, "300");
        SelectRows(ui, c.pair);
        // Taken after the selection and before the click, so the comparison is with what the
        // button rule set for these rows.
        const std::vector<bool> before = Actions(ui);
        const std::string caption = ui.Text(IDC_HOLD);
        // The error is the function's return value, so the command learns of it at once and no
        // event is needed. The refused call is still recorded, hence the count of 1.
        Fake().SetResult(c.function, MV_E_SEND_QUEUE_FULL);
        ui.Click(c.button);
        EXPECT_EQ(Fake().CountOf(c.function), 1u);
        EXPECT_EQ(Actions(ui), before);
        EXPECT_EQ(ui.Text(IDC_HOLD), caption);
        EXPECT_TRUE(ui.IsEnabled(IDC_CALL));
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.text}));
}

// Six commands give seven rows, since Hold sends a hold for a "Connected" row and a retrieve for a
// "Held" one. The two pair cases leave the state empty because AddRows does not read it then.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusalTest,
    ::testing::Values(
        RefusalCase{"MakeCall", "Connected", false, IDC_CALL, Function::cstaMakeCall, "make call failed"},
        RefusalCase{"Clear", "Connected", false, IDC_HANGUP, Function::cstaClearConnection, "clear connection failed"},
        RefusalCase{"Answer", "Alerting", false, IDC_ANSWER, Function::cstaAnswerCall, "answer call failed"},
        RefusalCase{"Hold", "Connected", false, IDC_HOLD, Function::cstaHoldCall, "hold call failed"},
        RefusalCase{"Retrieve", "Held", false, IDC_HOLD, Function::cstaRetrieveCall, "retrieve call failed"},
        RefusalCase{"Conference", "", true, IDC_CONFERENCE, Function::cstaConferenceCall, "conference call failed"},
        RefusalCase{"Transfer", "", true, IDC_TRANSFER, Function::cstaTransferCall, "transfer call failed"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// A request the library sent and the switch refused: no event follows, so
// the button rule runs again and gives back what the command disabled (the
// Hold caption included); the list and the table stay as they were.
struct SwitchRefusalCase {
    // Like the name in RefusalCase, this becomes the last part of the test name and must be unique
    // in its table.
    const char* name;
    const char* state;  // of the selected row(s): one row, or "Held" + "Connected"
    bool pair;
    int button;
};

// Uses the same rows and selection as RefusalTest, but here the request succeeds and the refusal
// arrives later as an event.
class SwitchRefusalTest : public SelectedRowsTest, public ::testing::WithParamInterface<SwitchRefusalCase> {};

TEST_P(SwitchRefusalTest, GivesTheButtonsBackAsTheSelectionSetsThem)
{
    const SwitchRefusalCase& c = GetParam();
    WithConsole([&](DialogDriver& ui) {
        AddRows(c.pair, c.state);
        SelectRows(ui, c.pair);
        const std::vector<bool> before = Actions(ui);
        const std::string caption = ui.Text(IDC_HOLD);
        // A copy of all row texts, so any later change in any column shows up in the comparison.
        const std::vector<Row> rows = Rows();
        ui.Click(c.button);
        // WithConsole empties the record after the login, so a size of 1 means that the command
        // sent one request and nothing else.
        ASSERT_EQ(Fake().calls.size(), 1u);
        // Either change will do. Hold on a "Connected" row leaves all five enabled states alone
        // and only turns the caption to "Unh&old", while Answer disables its button. Without this
        // check, a command that changed nothing would pass the test below.
        ASSERT_TRUE(Actions(ui) != before || ui.Text(IDC_HOLD) != caption) << "the command changed no button";

        // The failure carries the device's own invoke ID, so it is taken as the answer to the
        // request just sent.
        Deliver(CallFailureConf(DeviceInvokeID(Device()), 12));
        EXPECT_EQ(Actions(ui), before);
        EXPECT_EQ(ui.Text(IDC_HOLD), caption);
        EXPECT_EQ(Rows(), rows);
        // The refusal neither frees nor adds a call: two slots for a pair, one otherwise.
        EXPECT_EQ(UsedSlots(), c.pair ? 2 : 1);
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"requested operation failed"}));
}

// Make Call has no row here because it leaves its button enabled, so the assertion that something
// changed first could not hold.
INSTANTIATE_TEST_SUITE_P(Table, SwitchRefusalTest,
                         ::testing::Values(SwitchRefusalCase{"Clear", "Connected", false, IDC_HANGUP},
                                           SwitchRefusalCase{"Answer", "Alerting", false, IDC_ANSWER},
                                           SwitchRefusalCase{"Hold", "Connected", false, IDC_HOLD},
                                           SwitchRefusalCase{"Retrieve", "Held", false, IDC_HOLD},
                                           SwitchRefusalCase{"Conference", "", true, IDC_CONFERENCE},
                                           SwitchRefusalCase{"Transfer", "", true, IDC_TRANSFER}),
                         [](const ::testing::TestParamInfo<SwitchRefusalCase>& param) {
                             return std::string(param.param.name);
                         });

// Conference and Transfer take the held call from the first selected row
// when it shows "Held", else from the second.
struct PairCase {
    const char* name;
    int button;
    Function function;
    const char* top;     // row 0
    const char* bottom;  // row 1
    // Call ID expected as the held one. Row 0 holds call 1 and row 1 holds call 2, so the ID also
    // tells which row was picked.
    int32_t held;
    int32_t active;
};

class PairTest : public ConsoleTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairTest, PicksHeldAndActiveConnectionsFromTheSelectedRows)
{
    const PairCase& c = GetParam();
    WithConsole([&](DialogDriver& ui) {
        // The bottom row goes in first, because the next insertion lands above it. Call 2 ends up
        // in row 1 and call 1 in row 0.
        AddCallRow(2, c.bottom);
        AddCallRow(1, c.top);
        // Row 1 is clicked before row 0, yet the expected IDs depend only on which row shows
        // "Held", so the order of the clicks must not matter.
        ui.ClickListRow(IDC_CALL_LIST, 1);
        ui.ClickListRow(IDC_CALL_LIST, 0, Qt::ControlModifier);
        ASSERT_TRUE(ui.IsEnabled(c.button));
        ui.Click(c.button);
        const Call& call = Fake().Last(c.function);
        EXPECT_EQ(call.heldCall.call_id, c.held);
        EXPECT_EQ(call.activeCall.call_id, c.active);
        // The whole connection is passed on, not just the call ID; AddCallRow built it with the
        // monitored device's ID.
        EXPECT_STREQ(call.heldCall.device_id, kMonitored);
        EXPECT_EQ(call.invokeID, DeviceInvokeID(Device()));
        EXPECT_FALSE(call.hasPrivateData);
        // Either command switches off both buttons, whichever of the two was clicked.
        EXPECT_FALSE(ui.IsEnabled(IDC_CONFERENCE));
        EXPECT_FALSE(ui.IsEnabled(IDC_TRANSFER));
    });
    EXPECT_TRUE(Boxes().empty());
}

// Example ConferenceHeldSecond: row 0 is call 1, "Connected", and row 1 is call 2, "Held", so the
// request must name 2 as held and 1 as active.
INSTANTIATE_TEST_SUITE_P(
    Table, PairTest,
    ::testing::Values(
        PairCase{"ConferenceHeldFirst", IDC_CONFERENCE, Function::cstaConferenceCall, "Held", "Connected", 1, 2},
        PairCase{"ConferenceHeldSecond", IDC_CONFERENCE, Function::cstaConferenceCall, "Connected", "Held", 2, 1},
        PairCase{"TransferHeldFirst", IDC_TRANSFER, Function::cstaTransferCall, "Held", "Connected", 1, 2},
        PairCase{"TransferHeldSecond", IDC_TRANSFER, Function::cstaTransferCall, "Connected", "Held", 2, 1}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

// Buttons left enabled while the selection changed by keyboard or by the
// program: the command finds no call and sends nothing.
TEST_F(ConsoleTest, CommandsWithoutTheirRowsSayWhatIsMissingAndSendNothing)
{
    WithConsole([&](DialogDriver& ui) {
        // Call 42 goes in last and lands in row 0, so the click below hits the "Connected" row and
        // enables Hang Up.
        AddCallRow(41, "Held");
        AddCallRow(42, "Connected");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_TRUE(ui.IsEnabled(IDC_HANGUP));
        // Select changes the list without running the button rule. Hang Up and Hold stay enabled,
        // and their clicks reach the commands with no row selected.
        Select({});
        ui.Click(IDC_HANGUP);
        ui.Click(IDC_HOLD);

        ui.ClickListRow(IDC_CALL_LIST, 0);
        ui.ClickListRow(IDC_CALL_LIST, 1, Qt::ControlModifier);
        ASSERT_TRUE(ui.IsEnabled(IDC_CONFERENCE));
        // With one row left, the first call is found and the second is not, which has a text of
        // its own. With no row at all, Transfer reports the same text as Hang Up and Hold.
        Select({1});
        ui.Click(IDC_CONFERENCE);
        Select({});
        ui.Click(IDC_TRANSFER);
    });
    // The boxes come in the order of the clicks: Hang Up, Hold, Conference, Transfer.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no active call found", "no active call found",
                                                 "2 active calls not found", "no active call found"}));
    EXPECT_EQ(Fake().Sequence(), std::vector<std::string>{});
}

TEST_F(ConsoleTest, ARowWhoseCallIsNoLongerInTheTableHasNoActiveCall)
{
    WithConsole([&](DialogDriver& ui) {
        const CallSlot* slot = AddCallRow(51, "Connected");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        // Only the table entry goes. The row stays selected and its item data still holds the
        // slot's address, so the command has to notice that the call is gone.
        Device().FreeCall(&slot->m_connections[0]);
        ui.Click(IDC_HANGUP);
        // Nothing was sent, so the button is not switched off.
        EXPECT_TRUE(ui.IsEnabled(IDC_HANGUP));
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no active call found"}));
    EXPECT_EQ(Fake().CountOf(Function::cstaClearConnection), 0u);
}

TEST_F(ConsoleTest, ACommandWithoutADeviceRecordClosesTheConsole)
{
    const INT_PTR result = WithConsole([&](DialogDriver& ui) {
        AddCallRow(61, "Connected");
        ui.ClickListRow(IDC_CALL_LIST, 0);
        Device().SetDeviceID("202");  // the record no longer answers to the shown ID
        ui.Click(IDC_HANGUP);
        // This wait is what shows that the console ended by itself. WithConsole would otherwise
        // close it with IDCANCEL too, so the result alone could not tell the two apart.
        EXPECT_TRUE(framework::testing::RunUntil([&] { return !m_pConsole->IsRunningModal(); }));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"device record not found"}));
    EXPECT_EQ(Fake().CountOf(Function::cstaClearConnection), 0u);
}

}  // namespace
}  // namespace multicall::test

namespace multicall::test {
namespace {

// The frame's answer rule with Pellinor's table: answers to its own
// requests pass silently, a failure or a foreign answer is reported, and
// the console stays open with its list.
TEST_F(ConsoleTest, AnswersToItsRequestsPassSilentlyAndFailuresAreReported)
{
    WithConsole([&](DialogDriver&) {
        // Puts one row into the list, so that the count at the end can show that no confirmation
        // removed it.
        Deliver(
            Delivered(kXref, Connection(1, kMonitored), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        const InvokeID_t invokeID = reinterpret_cast<InvokeID_t>(&Device());
        // One confirmation for each kind of request the six commands can send, Hold having two.
        // None of them may open a box.
        for (uint16_t type : {MV_CONF_ANSWER_CALL, MV_CONF_CLEAR_CONNECTION, MV_CONF_CONFERENCE_CALL, MV_CONF_HOLD_CALL,
                              MV_CONF_MAKE_CALL, MV_CONF_RETRIEVE_CALL, MV_CONF_TRANSFER_CALL}) {
            Deliver(CallConfirmation(invokeID, type));
        }
        Deliver(CallFailureConf(invokeID, 12));
        // The invoke ID is right, but this type answers none of the commands' requests, so it is
        // reported as unexpected.
        Deliver(CallConfirmation(invokeID, MV_CONF_MONITOR));
        EXPECT_TRUE(m_pConsole->IsRunningModal());
        EXPECT_EQ(List().GetItemCount(), 1);
    });
    // Nine confirmations were delivered and just the last two show a box, in the order they came.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"requested operation failed", "unexpected response to requested operation"}));
}

TEST_F(ConsoleTest, AReadFailureShowsItsCodeAndClosesTheConsole)
{
    const INT_PTR result = WithConsole([&](DialogDriver&) {
        // The code is widened as a signed value before it becomes an unsigned WPARAM, so casting
        // it back gives -5 again. The message is posted, so it is handled only once RunUntil lets
        // the loop run.
        m_pConsole->PostMessage(WM_STREAM_READ_FAILED, static_cast<WPARAM>(static_cast<LPARAM>(-5)), 0);
        EXPECT_TRUE(framework::testing::RunUntil([&] { return !m_pConsole->IsRunningModal(); }));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"MIRVA Message Retrieval Failure: -5"}));
}

TEST_F(ConsoleTest, AStreamFailureClosesTheConsole)
{
    const INT_PTR result = WithConsole([&](DialogDriver&) {
        // The error reaches the console as a stream event, not as a window message, and the box
        // shows its number.
        Deliver(StreamFailed(MV_ERR_CONNECTION_LOST));
        EXPECT_TRUE(framework::testing::RunUntil([&] { return !m_pConsole->IsRunningModal(); }));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"MIRVA Stream Failure: 1007"}));
}

}  // namespace
}  // namespace multicall::test
