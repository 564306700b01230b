// Wexmoor's console against the client library's test double: a call
// placed, followed and cleared event by event, the commands and their
// refusals, and the events the console must not take for its call.
#include "TemplateTable.h"
#include "FakeLogin.h"
#include "FakeStartupTest.h"
#include "HookedConsole.h"

#include <singlecall/SingleCallDlg.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mirva_fake;
using framework::testing::DialogDriver;
using framework::testing::RunUntil;
using startup::test::kMonitorXref;

namespace {

using CConsole = startup::test::CHookedConsole<CSingleCallDlg>;

// What the user sees, and the call the console holds.
struct View {
    // The two status texts are compared literally, so "Null", "Initiated", "Alerting" and
    // "Connected" in the tests are the words the console writes into its labels.
    std::string local;
    std::string remote;
    // This is the text of the number field, whoever put it there. The user types into it before a
    // call, and the console overwrites it with the party an event names, so it can change from
    // 4712 to 4799 without a key pressed.
    std::string number;
    bool call;
    bool hangUp;
    bool numberField;
    // This is read from m_pCall and not from a control. It stays false between pressing Call and
    // the service-initiated event, which is how the tests tell a call requested from a call
    // tracked.
    bool tracking;

    // Comparing all the fields at once means that each expectation also pins what must not have
    // changed, such as a button that should have stayed grey.
    bool operator==(const View&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as View. Without it a failed comparison would not show the fields by name.
std::ostream& operator<<(std::ostream& out, const View& v)
{
    return out << "{local " << v.local << ", remote " << v.remote << ", number '" << v.number << "', call " << v.call
               << ", hang-up " << v.hangUp << ", field " << v.numberField << ", tracking " << v.tracking << "}";
}

constexpr char kOwn[] = "4711";
constexpr char kFar[] = "4712";

// Each test hands its body to Run, sends events with Deliver and compares what Look returns. The
// body executes inside the console's modal loop, so anything to be checked after the console has
// closed must be stored in variables outside the lambda.
class SingleCallDlgTest : public startup::test::FakeStartupTest {
protected:
    // Runs Wexmoor's console logged in as 4711; `running` runs in it after
    // the hand-over, and Close ends it afterwards if it is still open.
    INT_PTR Run(const std::function<void(CSingleCallDlg&, DialogDriver&)>& running)
    {
        CConsole console;
        // Scripted dialog steps are taken in the order they are registered. The first does nothing
        // and leaves the console running, and the second receives the server dialog that opens on
        // top and logs in. Swapping them would send the login to the wrong dialog.
        m_script->OnDialog([](CDialog&) {});
        m_script->OnDialog([](CDialog& dlg) { ASSERT_TRUE(startup::test::LogInWithFake(dlg, kOwn)); });
        bool ran = false;
        console.m_afterStart = [&](CSingleCallDlg& self) {
            // Without a stream there was no hand-over, and the test bodies dereference
            // m_pStreamWnd freely. Returning here leaves `ran` false, which is reported once
            // DoModal has returned.
            if (self.m_pStreamWnd == nullptr) {
                return;
            }
            ran = true;
            DialogDriver ui(self);
            running(self, ui);
            // A body may already have made the console close, as the read-failure test does, so
            // Close is clicked only if the modal loop is still running.
            if (self.IsRunningModal()) {
                ui.Click(IDCANCEL);
            }
        };
        const INT_PTR result = console.DoModal();
        // This keeps a test from passing with none of its expectations executed when the login
        // fails.
        EXPECT_TRUE(ran) << "the console never got its stream";
        return result;
    }

    // Sends one event and returns when the console has dealt with it: the loop runs until the fake
    // has nothing waiting, and the further ProcessEvents call handles what is still pending. The
    // caller can therefore look at the dialog immediately afterwards.
    static void Deliver(Event event)
    {
        Fake().QueueEvent(std::move(event));
        RunUntil([] { return Fake().Waiting() == 0; });
        framework::testing::ProcessEvents();
    }

    static View Look(CSingleCallDlg& dlg, DialogDriver& ui)
    {
        // The values initialise View by position and must follow the order of its fields. Four of
        // them are bool, so two exchanged entries would still compile and would merely compare the
        // wrong controls.
        return {ui.Text(IDC_LOCAL_STATUS), ui.Text(IDC_REMOTE_STATUS), ui.Text(IDC_CALLED_NUMBER),
                ui.IsEnabled(IDC_CALL),    ui.IsEnabled(IDC_HANG_UP),  ui.IsEnabled(IDC_CALLED_NUMBER),
                dlg.m_pCall != nullptr};
    }
};

// The default ID 5 puts Local() and Far() in the same call, as its two ends. Tests pass another
// ID, such as 6 or 9, where an event has to belong to a different call.
ConnectionID_t Local(int32_t callID = 5) { return Connection(callID, kOwn); }

ConnectionID_t Far(int32_t callID = 5) { return Connection(callID, kFar); }

// Starts a call to 4712 from the console and has the switch report it up
// to the far end ringing.
void CallAndRing(DialogDriver& ui)
{
    // The number has to come first, because Call is disabled while the field is empty.
    ui.Type(IDC_CALLED_NUMBER, kFar);
    ui.Click(IDC_CALL);
    // The order matters: service initiated makes the console track the call, originated connects
    // the local end, and delivered sets the remote status to Alerting. The far connection is not
    // stored by any of the three, so m_connections[1].call_id is still 0 when this returns. The
    // loop takes each event by value because the elements of an initializer list are const and
    // could not be moved from.
    for (Event event :
         {ServiceInitiated(kMonitorXref, Local()), Originated(kMonitorXref, Local(), Provided(kOwn), Provided(kFar)),
          Delivered(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar))}) {
        Fake().QueueEvent(std::move(event));
    }
    RunUntil([] { return Fake().Waiting() == 0; });
    framework::testing::ProcessEvents();
}

// One row of an event sequence: the name goes into the failure trace, and the expected view is the
// state after this event and all the rows before it.
struct Step {
    const char* name;
    Event event;
    View expected;
};

TEST_F(SingleCallDlgTest, ACallPlacedAnsweredAndClearedShowsEachStepInTurn)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));
        ui.Type(IDC_CALLED_NUMBER, kFar);
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", kFar, true, false, true, false}));
        ui.Click(IDC_CALL);
        // The request goes out from the logged-in device to the typed number. Its invoke ID is the
        // address of the stream window's m_device, and the refusals and confirmations in the other
        // tests are addressed with the same value.
        const Call& make = Fake().Last(Function::cstaMakeCall);
        EXPECT_EQ(make.callingDevice, kOwn);
        EXPECT_EQ(make.calledDevice, kFar);
        EXPECT_EQ(make.invokeID, reinterpret_cast<InvokeID_t>(&dlg.m_pStreamWnd->m_device));
        // Nothing has been reported yet, but Call and the field are already disabled, so no second
        // request can be made while the first is unanswered. Hang-Up stays disabled too, since
        // there is no connection to clear.
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", kFar, false, false, false, false})) << "requested";

        // The delivered row names 4799 as the alerting device although 4712 was called, as if the
        // call had been diverted. The field must follow the alerting device, and the established
        // row then brings it back to 4712, so both events are shown to write the number
        // themselves.
        const Step steps[] = {
            {"service initiated",
             ServiceInitiated(kMonitorXref, Local()),
             {"Initiated", "Null", kFar, false, true, false, true}},
            {"originated",
             Originated(kMonitorXref, Local(), Provided(kOwn), Provided(kFar)),
             {"Connected", "Null", kFar, false, true, false, true}},
            {"delivered",
             Delivered(kMonitorXref, Far(), Provided("4799"), Provided(kOwn), Provided(kFar)),
             {"Connected", "Alerting", "4799", false, true, false, true}},
            {"established",
             Established(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar)),
             {"Connected", "Connected", kFar, false, true, false, true}},
        };
        CallSlot* call = nullptr;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            Deliver(step.event);
            EXPECT_EQ(Look(dlg, ui), step.expected);
            // The first row creates the call, and its address is kept for the rows that follow.
            // Later events must update that entry and not move the call to another.
            if (call == nullptr) {
                call = dlg.m_pCall;
            }
            EXPECT_EQ(dlg.m_pCall, call) << "one call throughout";
        }
        ASSERT_NE(call, &dlg.m_pStreamWnd->m_device.m_calls[0] + 1);
        EXPECT_EQ(call, &dlg.m_pStreamWnd->m_device.m_calls[0]);
        // Entry 0 of m_connections is the local end and entry 1 the far end. The far one is filled
        // by the established event, not by delivered.
        EXPECT_EQ(call->m_connections[0].call_id, 5);
        EXPECT_STREQ(call->m_connections[0].device_id, kOwn);
        EXPECT_EQ(call->m_connections[1].call_id, 5);
        EXPECT_STREQ(call->m_connections[1].device_id, kFar);

        // Only the far end is cleared here, yet the whole call ends, because a call with two ends
        // has nobody left to talk to. Both entries must return to call ID 0, the mark of a free
        // connection, or the next call would find the table full.
        Deliver(ConnectionCleared(kMonitorXref, Far(), Provided(kFar)));
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[0].call_id, 0) << "the whole call is free";
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, 0);
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SingleCallDlgTest, AnExternalCallShowsTheTrunkReachedAndCallClearedEndsIt)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, "900441234");
        ui.Click(IDC_CALL);
        Deliver(ServiceInitiated(kMonitorXref, Local()));
        Deliver(Originated(kMonitorXref, Local(), Provided(kOwn), Provided("900441234")));
        // For a call that leaves the switch, network reached does the work of both delivered and
        // established: the remote status goes straight from Null to Connected, and the trunk T1
        // replaces the dialled number in the field.
        Deliver(NetworkReached(kMonitorXref, Connection(5, "T1", MV_DEVICE_DYNAMIC), Provided("T1"), Provided(kOwn),
                               Provided("900441234")));
        EXPECT_EQ(Look(dlg, ui), (View{"Connected", "Connected", "T1", false, true, false, true}));
        Deliver(CallCleared(kMonitorXref, Local()));
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));
    });
}

TEST_F(SingleCallDlgTest, HangUpClearsTheLocalConnectionAndWaitsForTheClearingEvents)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        CallAndRing(ui);
        const View ringing = Look(dlg, ui);
        ASSERT_TRUE(ringing.hangUp);

        // The library refuses: Hang-Up stays.
        Fake().QueueResult(Function::cstaClearConnection, MV_E_SEND_QUEUE_FULL);
        // The queued result applies to this one request, so the next click on the same button goes
        // through. Because the library reports the error at once, the view must not pass into the
        // clearing state at all.
        ui.Click(IDC_HANG_UP);
        EXPECT_EQ(Messages(), std::vector<std::string>{"clear connection failed"});
        EXPECT_EQ(Look(dlg, ui), ringing);

        ui.Click(IDC_HANG_UP);
        const Call& clear = Fake().Last(Function::cstaClearConnection);
        EXPECT_EQ(clear.connection.call_id, 5);
        EXPECT_STREQ(clear.connection.device_id, kOwn);
        EXPECT_EQ(clear.invokeID, reinterpret_cast<InvokeID_t>(&dlg.m_pStreamWnd->m_device));
        // The expected view is copied from the ringing one with a single change: an accepted
        // request greys Hang-Up, while the statuses, the number and the tracked call stay until
        // the clearing event arrives.
        View clearing = ringing;
        clearing.hangUp = false;
        EXPECT_EQ(Look(dlg, ui), clearing);

        // The switch refuses later: the console says so and gives Hang-Up
        // back, with the call as it was.
        Deliver(CallFailureConf(clear.invokeID, 12));
        EXPECT_EQ(Messages().back(), "requested operation failed");
        EXPECT_EQ(Look(dlg, ui), ringing);

        ui.Click(IDC_HANG_UP);
        // Three requests are counted: the one the library refused, the one the switch refused and
        // this one. A request that returns an error is therefore counted as well.
        EXPECT_EQ(Fake().CountOf(Function::cstaClearConnection), 3u);
        EXPECT_EQ(Look(dlg, ui), clearing);
        Deliver(ClearConnectionConf(clear.invokeID));
        // It is the cleared event for the local connection that ends the call. The confirmation
        // before it must not raise a message, which the final count of two messages shows: one for
        // each refusal.
        Deliver(ConnectionCleared(kMonitorXref, Local(), Provided(kOwn)));
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));
    });
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(SingleCallDlgTest, ACallRefusedByTheSwitchGivesCallAndTheNumberBack)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, kFar);
        // First failure path: the library itself rejects the request, so no answer from the switch
        // will follow and the console has to restore its controls right after the call returns.
        Fake().QueueResult(Function::cstaMakeCall, MV_E_STREAM_FAILED);
        ui.Click(IDC_CALL);
        EXPECT_EQ(Messages(), std::vector<std::string>{"make call failed"});
        // Both kinds of refusal must lead to this same view. The typed number stays in the field
        // and Call is enabled, so the user can retry without typing again.
        const View idle{"Null", "Null", kFar, true, false, true, false};
        EXPECT_EQ(Look(dlg, ui), idle);

        ui.Click(IDC_CALL);
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", kFar, false, false, false, false}));
        Deliver(CallFailureConf(Fake().Last(Function::cstaMakeCall).invokeID, 34));
        EXPECT_EQ(Messages().back(), "requested operation failed");
        EXPECT_EQ(Look(dlg, ui), idle) << "no event follows a refusal: the user can call again at once";

        // Another number, another try.
        ui.ClearText(IDC_CALLED_NUMBER);
        ui.Type(IDC_CALLED_NUMBER, "4799");
        ui.Click(IDC_CALL);
        EXPECT_EQ(Fake().Last(Function::cstaMakeCall).calledDevice, "4799");
        // The confirmation already carries call ID 6, but the console does not start tracking from
        // it: the view remains the requested one, with no call held and everything disabled, until
        // a monitor event reports the call.
        Deliver(MakeCallConf(Fake().Last(Function::cstaMakeCall).invokeID, Local(6)));
        EXPECT_EQ(Messages().size(), 2u) << "the make-call answer is accepted silently";
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "4799", false, false, false, false}));
    });
}

TEST_F(SingleCallDlgTest, AfterTheLoginDigitsTypedAtOnceGoIntoTheNumberField)
{
    int focused = 0;
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        focused = ui.FocusedID();
        // The keys go to whatever widget has the focus and not to the number field by name. Digits
        // that arrive in the field therefore prove where the login left the focus.
        QTest::keyClicks(dlg.GetWidget()->focusWidget(), "203");
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), "203");
        EXPECT_TRUE(ui.IsEnabled(IDC_CALL));
    });
    EXPECT_EQ(focused, IDC_CALLED_NUMBER);
}

// Call pressed by keyboard and refused by the switch: the refresh that
// gives Call back must neither move the caret the user left in the number
// nor take their typing off the undo list, and the focus comes back to
// Call, so the next Enter tries again instead of closing the console.
TEST_F(SingleCallDlgTest, ARefusedCallGivesTheFocusBackToCallAndLeavesTheNumberAsTyped)
{
    std::vector<int> focused;
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        // Typing leaves the caret at position 4. Home and two steps to the right put it at 2,
        // between 03 and 12, a place where it could not end up by rewriting the text.
        ui.Type(IDC_CALLED_NUMBER, "0312");
        ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Home);
        ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Right);
        ui.PressKey(IDC_CALLED_NUMBER, Qt::Key_Right);
        ui.Focus(IDC_CALL);
        ui.PressEnter();
        focused.push_back(ui.FocusedID());  // Call and the field are grey: not Close

        Deliver(CallFailureConf(Fake().Last(Function::cstaMakeCall).invokeID, 34));
        focused.push_back(ui.FocusedID());
        // The caret position and the undo state are read from the Qt widget itself. They are what
        // would change if the refresh set the text again with the same content, which the text
        // comparison alone would not notice.
        const auto* field = static_cast<QLineEdit*>(ui.Widget(IDC_CALLED_NUMBER));
        EXPECT_EQ(field->text().toStdString(), "0312");
        EXPECT_EQ(field->cursorPosition(), 2) << "the caret stays after 03";
        EXPECT_TRUE(field->isUndoAvailable()) << "the typing can still be undone";

        ui.PressEnter();
        EXPECT_EQ(Fake().CountOf(Function::cstaMakeCall), 2u) << "Enter called again";
        EXPECT_TRUE(dlg.IsRunningModal());
    });
    EXPECT_EQ(focused, (std::vector<int>{0, IDC_CALL}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"requested operation failed"});
}

// Whoever ends the call, the focus is in the number field afterwards (it
// waited on Hang-Up during the call, never on Close), and typing the next
// number leaves it there though Call becomes enabled.
TEST_F(SingleCallDlgTest, WhenTheCallEndsTheFocusIsInTheNumberField)
{
    // The two rounds end the call differently but must leave the focus in the same place. With
    // hangUpHere the user presses Enter on Hang-Up first, and without it the cleared event comes
    // unasked.
    for (const bool hangUpHere : {true, false}) {
        SCOPED_TRACE(hangUpHere ? "hung up here" : "cleared by the far end");
        SetUp();
        std::vector<int> focused;
        Run([&](CSingleCallDlg&, DialogDriver& ui) {
            ui.Type(IDC_CALLED_NUMBER, kFar);
            ui.Focus(IDC_CALL);
            ui.PressEnter();
            Deliver(ServiceInitiated(kMonitorXref, Local()));
            // The focus has moved to Hang-Up by itself once the call was reported, which is why a
            // plain Enter in the next step sends the clear request.
            focused.push_back(ui.FocusedID());
            if (hangUpHere) {
                ui.PressEnter();
                EXPECT_EQ(Fake().CountOf(Function::cstaClearConnection), 1u);
                focused.push_back(ui.FocusedID());
            }
            Deliver(ConnectionCleared(kMonitorXref, Local(), Provided(kOwn)));
            focused.push_back(ui.FocusedID());
            QTest::keyClicks(ui.Widget(IDC_CALLED_NUMBER), "4");
            EXPECT_TRUE(ui.IsEnabled(IDC_CALL));
            focused.push_back(ui.FocusedID());
        });
        // The round hung up here has one more entry, the 0 recorded while the request is pending.
        // Call, Hang-Up and the field are all disabled then, and the focus is on no control with
        // an ID.
        const std::vector<int> expected = hangUpHere
                                              ? std::vector<int>{IDC_HANG_UP, 0, IDC_CALLED_NUMBER, IDC_CALLED_NUMBER}
                                              : std::vector<int>{IDC_HANG_UP, IDC_CALLED_NUMBER, IDC_CALLED_NUMBER};
        EXPECT_EQ(focused, expected);
        TearDown();
    }
}

TEST_F(SingleCallDlgTest, EventsThatAreNotTheTrackedCallsChangeNothing)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        // Nothing tracked: a call that shows up first as Delivered or
        // Established is not this console's.
        Deliver(Delivered(kMonitorXref, Local(9), Provided(kOwn), Provided("4799"), Provided(kOwn)));
        Deliver(Established(kMonitorXref, Local(9), NotProvided(), NotProvided(), NotProvided()));
        Deliver(ConnectionCleared(kMonitorXref, Local(9), Provided(kOwn)));
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));

        CallAndRing(ui);
        const View ringing = Look(dlg, ui);
        // Some rows carry another call's ID. Others have the right ID 5 but a connection that is
        // not stored, no party to judge the far end by, or this device as the one that answered.
        // For connection-cleared and established events a matching call ID is thus not enough.
        // Held and retrieved name the stored local connection and still change nothing.
        const Event ignored[] = {
            Delivered(kMonitorXref, Local(9), Provided(kOwn), Provided("4799"), Provided(kOwn)),  // another call
            CallCleared(kMonitorXref, Local(9)),
            ConnectionCleared(kMonitorXref, Connection(5, "4712 ", MV_DEVICE_STATIC), NotProvided()),
            ConnectionCleared(kMonitorXref, Connection(5, kFar, MV_DEVICE_DYNAMIC), NotProvided()),
            Established(kMonitorXref, Connection(5, "4713"), NotProvided(), NotProvided(), NotProvided()),
            Established(kMonitorXref, Connection(5, kOwn, MV_DEVICE_DYNAMIC), Provided(kOwn), Provided(kOwn),
                        Provided(kFar)),  // the local end answering is not the far end
            Held(kMonitorXref, Local(), Provided(kOwn)),
            Retrieved(kMonitorXref, Local(), Provided(kOwn)),
        };
        for (const Event& event : ignored) {
            Deliver(event);
            EXPECT_EQ(Look(dlg, ui), ringing) << "event type " << event.Record().header.event_type;
        }
        // The far entry is still free: ringing did not fill it, and none of the ignored events may
        // have filled it either.
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, 0);
    });
    EXPECT_TRUE(Messages().empty());
}

// Switches that leave call IDs out: a connection without one names no call,
// so it is neither stored nor matched against the table's free entries.
TEST_F(SingleCallDlgTest, EventsAboutAConnectionWithoutCallIDChangeNothing)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        // Call ID 0 is also what a free table entry contains. Comparing IDs without excluding 0
        // would make such an event match an empty entry.
        const ConnectionID_t noCall = Connection(0, kOwn);
        ui.Type(IDC_CALLED_NUMBER, kFar);
        ui.Click(IDC_CALL);
        const View requested = Look(dlg, ui);
        for (const Event& event : {ServiceInitiated(kMonitorXref, noCall),
                                   Originated(kMonitorXref, noCall, Provided(kOwn), Provided(kFar))}) {
            Deliver(event);
            EXPECT_EQ(Look(dlg, ui), requested) << "event type " << event.Record().header.event_type;
        }
        // Neither event may have started a call, although the console was waiting for exactly this
        // pair after its request.
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[0].call_id, 0);

        CallAndRing(ui);
        const View ringing = Look(dlg, ui);
        const ConnectionID_t noCallFar = Connection(0, kFar);
        // With call ID 5 in place of 0, the established event would store the far end and the
        // cleared events would end the call. The missing ID is what has to stop them.
        const Event ignored[] = {
            Delivered(kMonitorXref, noCallFar, Provided(kFar), Provided(kOwn), Provided(kFar)),
            NetworkReached(kMonitorXref, noCallFar, Provided("T1"), Provided(kOwn), Provided(kFar)),
            Established(kMonitorXref, noCallFar, Provided(kFar), Provided(kOwn), Provided(kFar)),
            ConnectionCleared(kMonitorXref, noCall, Provided(kOwn)),
            CallCleared(kMonitorXref, Connection(0, "")),
        };
        for (const Event& event : ignored) {
            Deliver(event);
            EXPECT_EQ(Look(dlg, ui), ringing) << "event type " << event.Record().header.event_type;
        }
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, 0);
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SingleCallDlgTest, CallClearedWithoutTheDeviceEndsTheCallByItsCallID)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        CallAndRing(ui);
        // Answering the call fills the far entry too, so the checks at the end show both
        // connections being freed and not just the local one.
        Deliver(Established(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar)));
        // The wrong ID is tried first, while the call is still up. Call cleared is matched by call
        // ID alone, so 6 must leave the call tracked and 5 must end it.
        Deliver(CallCleared(kMonitorXref, Connection(6, "")));
        EXPECT_TRUE(Look(dlg, ui).tracking) << "another call's ID";
        Deliver(CallCleared(kMonitorXref, Connection(5, "")));
        EXPECT_EQ(Look(dlg, ui), (View{"Null", "Null", "", false, false, true, false}));
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[0].call_id, 0);
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, 0);
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SingleCallDlgTest, TheFarEndRuleTakesTheFirstDeviceTheEventProvides)
{
    struct Case {
        const char* name;
        // The parties are tried in this order and the first one provided decides. An answering or
        // called device is the far end if it differs from 4711, but a calling device means the far
        // end if it is 4711, since the other side then answered. In the third row, calling is
        // 4711, so the event counts as the far end and the called number is shown.
        MvEventDeviceID_t answering, calling, called;
        bool farEnd;
        const char* number;  // shown when taken as the far end
    };
    const Case cases[] = {
        {"answering is another device", Provided(kFar), Provided("1"), Provided("1"), true, kFar},
        {"answering is this device", Provided(kOwn), Provided(kOwn), Provided(kFar), false, ""},
        {"calling is this device", NotProvided(), Provided(kOwn), Provided(kOwn), true, kOwn},
        {"calling is another device", NotProvided(), Provided(kFar), Provided(kFar), false, ""},
        {"only called, another device", NotProvided(), NotProvided(MV_ID_RESTRICTED), Provided(kFar), true, kFar},
        {"only called, this device", NotProvided(), NotProvided(), Provided(kOwn), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
            CallAndRing(ui);
            // The connection is Far() in every row, so the differing results can come only from
            // the three parties. In the rows where the rule says no, the remote status stays at
            // the Alerting left by CallAndRing and the connection is not stored.
            Deliver(Established(kMonitorXref, Far(), c.answering, c.calling, c.called));
            EXPECT_EQ(Look(dlg, ui).remote, c.farEnd ? "Connected" : "Alerting");
            EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, c.farEnd ? 5 : 0);
            if (c.farEnd) {
                EXPECT_EQ(Look(dlg, ui).number, c.number);
            }
        });
    }
}

TEST_F(SingleCallDlgTest, TheOneCallAndItsOneFarEndAreAllTheTableHolds)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        ui.Type(IDC_CALLED_NUMBER, "900441234");
        ui.Click(IDC_CALL);
        Deliver(ServiceInitiated(kMonitorXref, Local()));
        // The address is kept to show that neither the surplus call nor the later originated event
        // makes the console switch to another entry.
        CallSlot* call = dlg.m_pCall;

        // A second call at the device while this one is tracked.
        Deliver(ServiceInitiated(kMonitorXref, Local(6)));
        // The table has room for one call. The second is reported and dropped, and the tracked one
        // keeps both its entry and its status.
        EXPECT_EQ(Messages(), std::vector<std::string>{"no memory to add new call"});
        EXPECT_EQ(dlg.m_pCall, call);
        EXPECT_EQ(Look(dlg, ui).local, "Initiated");

        // Originated for the stored connection keeps the call.
        Deliver(Originated(kMonitorXref, Local(), Provided(kOwn), NotProvided()));
        EXPECT_EQ(dlg.m_pCall, call);
        // When the event leaves the called party out, the field shows that text in place of the
        // dialled number, so the number the user typed is overwritten.
        EXPECT_EQ(Look(dlg, ui).number, "Not provided");

        // The trunk connection now takes the single far entry. The device reached is not provided,
        // but calling is this device, so the called number 900441234 is shown.
        Deliver(
            NetworkReached(kMonitorXref, Connection(5, "T1"), NotProvided(), Provided(kOwn), Provided("900441234")));
        const View reached = Look(dlg, ui);
        EXPECT_EQ(reached, (View{"Connected", "Connected", "900441234", false, true, false, true}));

        // A second far-end connection does not fit.
        Deliver(Established(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar)));
        EXPECT_EQ(Messages().back(), "no memory to add new connection to call");
        EXPECT_EQ(Look(dlg, ui), reached);
        // The refused connection must not have overwritten the stored one, so the entry still
        // names T1 and not 4712.
        EXPECT_STREQ(call->m_connections[1].device_id, "T1");
    });
}

TEST_F(SingleCallDlgTest, TheNumberFieldRefusesTheSixtyFourthCharacterAsItIsTyped)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        // Of 70 digits typed, the field keeps the first 63. All 63 then reach the library, so
        // nothing between the field and the request cuts the number shorter.
        ui.Type(IDC_CALLED_NUMBER, std::string(70, '5'));
        EXPECT_EQ(ui.Text(IDC_CALLED_NUMBER), std::string(63, '5'));
        ui.Click(IDC_CALL);
        EXPECT_EQ(Fake().Last(Function::cstaMakeCall).calledDevice, std::string(63, '5'));
        EXPECT_TRUE(Messages().empty());
        (void)dlg;
    });
}

TEST_F(SingleCallDlgTest, AReadFailureShowsItsCodeAndClosesTheConsole)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& dlg, DialogDriver&) {
        // The error code travels in the unsigned WPARAM. Casting by way of the signed LPARAM
        // extends the sign to the full width first, so -5 survives the trip and is shown as -5,
        // not as a large positive number.
        dlg.PostMessage(WM_STREAM_READ_FAILED, static_cast<WPARAM>(static_cast<LPARAM>(-5)), 0);
        // Waiting here tells a console that closed by itself from one closed by Run's click
        // afterwards. Both return IDCANCEL, so the result alone would prove nothing.
        closed = RunUntil([&] { return !dlg.IsRunningModal(); });
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"MIRVA Message Retrieval Failure: -5"});
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
}

// Established of a connection already stored (the far end that answered
// before, or the local one) rewrites the far end's status and party.
TEST_F(SingleCallDlgTest, EstablishedOfAStoredConnectionRewritesTheFarEnd)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        CallAndRing(ui);
        Deliver(Established(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar)));
        // The far end is already stored, so this second established event takes no new entry. It
        // only replaces the party shown, here 4712 by 4798.
        Deliver(Established(kMonitorXref, Far(), Provided("4798"), Provided(kOwn), Provided(kFar)));
        EXPECT_EQ(Look(dlg, ui), (View{"Connected", "Connected", "4798", false, true, false, true}));
        // The local connection is stored as well, so the event is accepted. No answering device is
        // given and calling is 4711, so the called number 4797 is shown, while the far entry keeps
        // its call ID.
        Deliver(Established(kMonitorXref, Local(), NotProvided(), Provided(kOwn), Provided("4797")));
        EXPECT_EQ(Look(dlg, ui), (View{"Connected", "Connected", "4797", false, true, false, true}));
        EXPECT_EQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].call_id, 5);
    });
    EXPECT_TRUE(Messages().empty()) << "a stored connection is not added again";
}

TEST_F(SingleCallDlgTest, NetworkReachedAfterTheFarEndIsStoredDoesNotFit)
{
    Run([&](CSingleCallDlg& dlg, DialogDriver& ui) {
        CallAndRing(ui);
        Deliver(Established(kMonitorXref, Far(), Provided(kFar), Provided(kOwn), Provided(kFar)));
        const View answered = Look(dlg, ui);
        // This is the opposite order to the trunk test above: whichever far connection is stored
        // first keeps the entry, and the later one is reported and leaves the view alone.
        Deliver(NetworkReached(kMonitorXref, Connection(5, "T1"), Provided("T1"), Provided(kOwn), Provided(kFar)));
        EXPECT_EQ(Messages(), std::vector<std::string>{"no memory to add new connection to call"});
        EXPECT_EQ(Look(dlg, ui), answered);
        EXPECT_STREQ(dlg.m_pStreamWnd->m_device.m_calls[0].m_connections[1].device_id, kFar);
    });
}

TEST_F(SingleCallDlgTest, TheEndOfTheMonitorIsReportedAndClosesTheConsole)
{
    bool closed = false;
    const INT_PTR result = Run([&](CSingleCallDlg& dlg, DialogDriver&) {
        // The event is queued directly and the test waits for the modal loop to end, because the
        // closing of the console is what is being observed here.
        Fake().QueueEvent(MonitorEnded(kMonitorXref));
        closed = RunUntil([&] { return !dlg.IsRunningModal(); });
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"monitor failure"});
    EXPECT_EQ(Fake().CountOf(Function::acsAbortStream), 1u);
}

// Every control of template 102, as the dialog units place it.
TEST(SingleCallTemplateTest, MatchesItsLayoutControlByControl)
{
    // The order of the controls is part of the layout. In a Windows dialog a label's mnemonic
    // passes to the next control that can take the focus, so "&Make Call To:" must stand before
    // edit 1004. Call and Hang-Up start with WS_DISABLED, which matches the view the tests expect
    // before a number is typed.
    startup::test::ExpectTemplate({
        102,
        "MIRVA Sample - Outgoing Call Handling, 1 device / 1 call",
        301,
        119,
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
        WS_EX_APPWINDOW,
        {
            {ControlKind::PushButton, 2, "Close", 125, 98, 50, 14, WS_TABSTOP},
            {ControlKind::Label, -1, "Device ID:", 5, 7, 70, 8, SS_LEFT},
            {ControlKind::Label, 1002, "", 79, 7, 218, 8, SS_LEFT},
            {ControlKind::Label, -1, "&Make Call To:", 5, 20, 70, 8, SS_LEFT},
            {ControlKind::Edit, 1004, "", 79, 18, 218, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
            {ControlKind::PushButton, 1005, "&Call", 73, 35, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::PushButton, 1006, "&Hang-Up", 177, 35, 50, 14, WS_TABSTOP | WS_DISABLED},
            {ControlKind::Label, -1, "Local Connection Status:", 5, 59, 155, 8, SS_LEFT},
            {ControlKind::Label, 1010, "", 165, 59, 132, 8, SS_LEFT},
            {ControlKind::Label, -1, "Remote Connection Status:", 5, 78, 155, 8, SS_LEFT},
            {ControlKind::Label, 1011, "", 165, 78, 132, 8, SS_LEFT},
        },
    });
}

}  // namespace
