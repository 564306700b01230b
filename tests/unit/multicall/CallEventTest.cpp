// Monitor events rewriting the call table and the call list.
#include "ConsoleFixture.h"

#include <string>
#include <utility>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace multicall::test {
namespace {

const Row kNoRow{};

// The monitored device's own end of a call. The tests build the other ends with Connection(callID,
// "400") and the like, so both ends of one call share the call ID and differ in the device.
ConnectionID_t Local(int32_t callID) { return Connection(callID, kMonitored); }

// The parameters are out of column order on purpose: most rows fill just the first party column
// and the two state columns, 5 (the monitored device's end) and 6 (the other end). Further parties
// follow as optional arguments, so Columns("300", "Connected", "Connected", "400") gives {"300",
// "400", "", "", "", "Connected", "Connected"}.
Row Columns(std::string c0, std::string c5, std::string c6, std::string c1 = "", std::string c2 = "",
            std::string c3 = "", std::string c4 = "")
{
    return {std::move(c0), std::move(c1), std::move(c2), std::move(c3), std::move(c4), std::move(c5), std::move(c6)};
}

// An incoming call from `caller`, stored at position 0 of a new slot.
Event IncomingCall(int32_t callID, const char* caller = "300")
{
    // After the connection come the device at that connection, the calling device and the called
    // device. Here the first and the last are both the monitored device, which is what makes the
    // call an incoming one.
    return Delivered(kXref, Local(callID), Provided(kMonitored), Provided(caller), Provided(kMonitored));
}

// Follows one call through its whole life. Column 5 moves with each event while column 6 stays
// "Connected", because the caller's end does not change until the call goes.
TEST_F(ConsoleTest, IncomingCallAnsweredHeldRetrievedAndCleared)
{
    WithConsole([&](DialogDriver& ui) {
        Deliver(IncomingCall(7, "300"));
        ASSERT_EQ(Rows(), (std::vector<Row>{Columns("300", "Alerting", "Connected")}));
        // The row leads back to its table slot, and the first call in an empty table takes slot 0.
        EXPECT_EQ(SlotOfRow(0), &Device().m_calls[0]);
        EXPECT_EQ(Device().m_calls[0].m_connections[0].call_id, 7);
        // The buttons depend on the selected row, so a row has to be selected before their state
        // says anything about this call.
        ui.ClickListRow(IDC_CALL_LIST, 0);
        EXPECT_TRUE(ui.IsEnabled(IDC_ANSWER));

        Deliver(Established(kXref, Local(7), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("300", "Connected", "Connected"));
        EXPECT_TRUE(ui.IsEnabled(IDC_HANGUP));  // the refresh re-evaluated the buttons
        EXPECT_FALSE(ui.IsEnabled(IDC_ANSWER));

        Deliver(Held(kXref, Local(7), Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("300", "Held", "Connected"));
        EXPECT_EQ(ui.Text(IDC_HOLD), "Unh&old");

        Deliver(Retrieved(kXref, Local(7), Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("300", "Connected", "Connected"));
        EXPECT_EQ(ui.Text(IDC_HOLD), "H&old");

        // Clearing the connection at position 0 ends the call for the console: the row goes and
        // the slot becomes free, unlike the clearing of a far end, which leaves both in place.
        Deliver(ConnectionCleared(kXref, Local(7), Provided(kMonitored)));
        EXPECT_EQ(List().GetItemCount(), 0);
        EXPECT_EQ(UsedSlots(), 0);
        // With the row gone nothing is selected, so all five action buttons are off.
        EXPECT_EQ(Actions(ui), (std::vector<bool>{false, false, false, false, false}));
    });
    EXPECT_TRUE(Boxes().empty());
}

// Only a call arriving at the device asks for the user's attention (which
// the window system gives only while the console is not the active window).
TEST_F(ConsoleTest, ACallArrivingAsksForAttentionAndNothingElseDoes)
{
    WithConsole([&](DialogDriver&) {
        // The checks compare with this starting count, so requests made while the console was
        // opening do not matter.
        const int before = framework::testing::AttentionRequests(*m_pConsole);
        Deliver(ServiceInitiated(kXref, Local(8), Provided(kMonitored)));
        Deliver(Originated(kXref, Local(8), Provided(kMonitored), Provided("400")));
        // This Delivered reports the far end ringing, not the monitored device. It is the same
        // event type as the incoming call below, so the event type alone must not trigger the
        // request.
        Deliver(Delivered(kXref, Connection(8, "400"), Provided("400"), Provided(kMonitored), Provided("400")));
        Deliver(Established(kXref, Connection(8, "400"), Provided("400"), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(framework::testing::AttentionRequests(*m_pConsole), before) << "an outgoing call";
        Deliver(IncomingCall(9, "300"));
        EXPECT_EQ(framework::testing::AttentionRequests(*m_pConsole), before + 1);
        Deliver(Established(kXref, Local(9), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(Held(kXref, Local(9), Provided(kMonitored)));
        EXPECT_EQ(framework::testing::AttentionRequests(*m_pConsole), before + 1);
    });
}

TEST_F(ConsoleTest, OutgoingCallInitiatedOriginatedDeliveredAnsweredAndLeftByTheFarEnd)
{
    WithConsole([&](DialogDriver&) {
        Deliver(ServiceInitiated(kXref, Local(8), Provided(kMonitored)));
        // Nothing has been dialled yet, so the party column is empty and just the local state
        // shows.
        ASSERT_EQ(Rows(), (std::vector<Row>{Columns("", "Initiated", "")}));

        // The connection is already stored from Service Initiated, so this rewrites the existing
        // row instead of adding a second one.
        Deliver(Originated(kXref, Local(8), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("400", "Connected", "")}));

        const ConnectionID_t far = Connection(8, "400");
        Deliver(Delivered(kXref, far, Provided("400"), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("400", "Connected", "Alerting")}));
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id, 0);  // the table is not changed

        // Established is the step that stores the far end, at position 1 behind the local
        // connection. The Delivered before it changed just the text in column 6.
        Deliver(Established(kXref, far, Provided("400"), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("400", "Connected", "Connected")}));
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id, 8);
        EXPECT_STREQ(Device().m_calls[0].m_connections[1].device_id, "400");

        // The releasing device "400" is looked up among the party columns and its text is emptied.
        // Both state columns keep what they showed, and the slot stays in use because the local
        // connection is still at position 0.
        Deliver(ConnectionCleared(kXref, far, Provided("400")));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("", "Connected", "Connected")}));
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id, 0);
        EXPECT_EQ(UsedSlots(), 1);
    });
    EXPECT_TRUE(Boxes().empty());
}

// ------------------------------------------------------------ new calls

struct EleventhCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and may
    // hold only letters, digits and underscores.
    const char* name;
    Event event;
};

class EleventhCallTest : public ConsoleTest, public ::testing::WithParamInterface<EleventhCase> {};

TEST_P(EleventhCallTest, IsRefusedAndChangesNeitherTableNorList)
{
    WithConsole([&](DialogDriver&) {
        // Ten calls fill the table, so the event under test finds no free slot.
        for (int32_t call = 1; call <= 10; ++call) {
            Deliver(IncomingCall(call));
        }
        const std::vector<Row> before = Rows();
        ASSERT_EQ(before.size(), 10u);
        Deliver(GetParam().event);
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(UsedSlots(), 10);
        for (int slot = 0; slot < 10; ++slot) {
            // Slots are taken in ascending order, so call 1 sits in slot 0 and call 10 in slot 9.
            // A refused event that overwrote a slot would show here even if the list looked the
            // same.
            EXPECT_EQ(Device().m_calls[slot].m_connections[0].call_id, slot + 1);
        }
    });
    // One refused event gives one message, and the ten calls before it give none.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no memory to add new call"}));
}

// The three event types that open a new slot when their connection is not stored yet. Call ID 11
// is used by none of the ten calls before.
INSTANTIATE_TEST_SUITE_P(
    Events, EleventhCallTest,
    ::testing::Values(EleventhCase{"ServiceInitiated", ServiceInitiated(kXref, Local(11))},
                      EleventhCase{"Originated", Originated(kXref, Local(11), Provided(kMonitored), Provided("400"))},
                      EleventhCase{"Delivered", IncomingCall(11)}),
    [](const ::testing::TestParamInfo<EleventhCase>& param) { return std::string(param.param.name); });

// Delivered at the monitored device does not look for a stored connection first; each one opens a
// new call.
TEST_F(ConsoleTest, TheSameLocalDeliveredTwiceGivesTwoRowsAndTwoSlots)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(5, "300"));
        Deliver(IncomingCall(5, "300"));
        EXPECT_EQ(Rows(),
                  (std::vector<Row>{Columns("300", "Alerting", "Connected"), Columns("300", "Alerting", "Connected")}));
        EXPECT_EQ(UsedSlots(), 2);
        // New rows go in at the top while slots are taken from the start, so the two orders run
        // opposite: row 0 is the second call in slot 1, row 1 the first call in slot 0.
        EXPECT_EQ(SlotOfRow(0), &Device().m_calls[1]);
        EXPECT_EQ(SlotOfRow(1), &Device().m_calls[0]);
    });
}

TEST_F(ConsoleTest, OriginatedOfAStoredConnectionRewritesItsRowAndShowsWhenTheCalledDeviceIsUnknown)
{
    WithConsole([&](DialogDriver&) {
        Deliver(ServiceInitiated(kXref, Local(3)));
        // This second call goes in above call 3, so the Originated below has to find the row by
        // its connection; row 0 would be the wrong one.
        Deliver(IncomingCall(4));
        Deliver(Originated(kXref, Local(3), Provided(kMonitored), NotProvided()));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("300", "Alerting", "Connected"),
                                            Columns("Not provided", "Connected", "")}));
        EXPECT_EQ(UsedSlots(), 2);
    });
}

TEST_F(ConsoleTest, EventsWithoutAnyProvidedDeviceAreIgnored)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        // A connection that is not stored, in a call that is. If one of the events below were
        // taken as a far end, it would change column 6 or position 1.
        const ConnectionID_t far = Connection(1, "400");
        Deliver(Delivered(kXref, far, NotProvided(), NotProvided(MV_ID_RESTRICTED), NotProvided()));
        Deliver(Established(kXref, far, NotProvided(), NotProvided(), NotProvided()));
        // Not stored and judged local: ignored as well.
        Deliver(Established(kXref, Connection(1, "401"), NotProvided(), Provided("300"), NotProvided()));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("300", "Alerting", "Connected")}));
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id, 0);
    });
    EXPECT_TRUE(Boxes().empty());
}

// With the device at the connection not provided, the calling device decides
// (far end when it is the monitored device), else the called device (far end
// when it is another).
struct FallbackCase {
    const char* name;
    // Follows the Originated of call 1, whose local connection is in slot 0.
    Event event;
    std::vector<Row> rows;  // after the outgoing call to 400 shown as row "400 | Connected"
    // 1 if the event stored a far end at position 1 of call 1, else 0. Delivered leaves it at 0
    // even when judged a far end, because only the row changes.
    int storedFarEnds;
};

class FarEndFallbackTest : public ConsoleTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FarEndFallbackTest, DecidesByTheCallingThenTheCalledDevice)
{
    WithConsole([&](DialogDriver&) {
        Deliver(Originated(kXref, Local(1), Provided(kMonitored), Provided("400")));
        Deliver(GetParam().event);
        EXPECT_EQ(Rows(), GetParam().rows);
        // Looks at slot 0, the outgoing call. A Delivered judged local opens slot 1 for its new
        // call and leaves this position empty.
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id != 0 ? 1 : 0, GetParam().storedFarEnds);
    });
    EXPECT_TRUE(Boxes().empty());
}

// The outgoing call's row as Originated left it, for the cases that must not touch it.
const Row kOutgoing = Columns("400", "Connected", "");
const ConnectionID_t kFarOfCall1 = Connection(1, "400");

// A Delivered judged a far end rewrites call 1's row, so the called device 401 replaces 400 and
// column 6 shows "Alerting"; judged local, it adds a row on top. An Established judged local finds
// no stored connection and is ignored. EstablishedCallingIsAnother shows the order of the two
// tests: the called device 401 alone would make it a far end, but the calling device 300 is asked
// first and makes it local.
INSTANTIATE_TEST_SUITE_P(
    Table, FarEndFallbackTest,
    ::testing::Values(FallbackCase{"DeliveredCallingIsMonitored",
                                   Delivered(kXref, kFarOfCall1, NotProvided(), Provided(kMonitored), Provided("401")),
                                   {Columns("401", "Connected", "Alerting")},
                                   0},
                      FallbackCase{"DeliveredCallingIsAnother",
                                   Delivered(kXref, Local(2), NotProvided(), Provided("300"), Provided("401")),
                                   {Columns("300", "Alerting", "Connected"), kOutgoing},
                                   0},
                      FallbackCase{"DeliveredOnlyCalledAnother",
                                   Delivered(kXref, kFarOfCall1, NotProvided(), NotProvided(), Provided("401")),
                                   {Columns("401", "Connected", "Alerting")},
                                   0},
                      FallbackCase{"DeliveredOnlyCalledMonitored",
                                   Delivered(kXref, Local(2), NotProvided(), NotProvided(), Provided(kMonitored)),
                                   {Columns("Not provided", "Alerting", "Connected"), kOutgoing},
                                   0},
                      FallbackCase{
                          "EstablishedCallingIsMonitored",
                          Established(kXref, kFarOfCall1, NotProvided(), Provided(kMonitored), Provided("401")),
                          {Columns("401", "Connected", "Connected")},
                          1},
                      FallbackCase{"EstablishedCallingIsAnother",
                                   Established(kXref, kFarOfCall1, NotProvided(), Provided("300"), Provided("401")),
                                   {kOutgoing},
                                   0},
                      FallbackCase{"EstablishedOnlyCalledAnother",
                                   Established(kXref, kFarOfCall1, NotProvided(), NotProvided(), Provided("401")),
                                   {Columns("401", "Connected", "Connected")},
                                   1},
                      FallbackCase{"EstablishedOnlyCalledMonitored",
                                   Established(kXref, kFarOfCall1, NotProvided(), NotProvided(), Provided(kMonitored)),
                                   {kOutgoing},
                                   0}),
    [](const ::testing::TestParamInfo<FallbackCase>& param) { return std::string(param.param.name); });

// --------------------------------------------------- stored connections

// One call: local connection 20 at position 0, far end "400" at position 1.
class StoredCallTest : public ConsoleTest {
protected:
    const ConnectionID_t m_local = Local(20);
    const ConnectionID_t m_far = Connection(20, "400");

    // Network Reached is used because it stores the far end at once and shows it as "Connected".
    // The checks make sure that both positions are filled before a test relies on them.
    void MakeCall()
    {
        Deliver(Originated(kXref, m_local, Provided(kMonitored), Provided("400")));
        Deliver(NetworkReached(kXref, m_far, NotProvided(), Provided(kMonitored), Provided("400")));
        ASSERT_EQ(Rows(), (std::vector<Row>{Columns("400", "Connected", "Connected")}));
        ASSERT_EQ(Device().m_calls[0].m_connections[1].call_id, 20);
    }
};

TEST_F(StoredCallTest, HeldAndRetrievedWriteColumnFiveAtPositionZeroAndColumnSixElsewhere)
{
    WithConsole([&](DialogDriver&) {
        MakeCall();
        Deliver(Held(kXref, m_far, Provided("400")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Held"));
        // With the far end already held, the two columns change one at a time, so a write to the
        // wrong column would show.
        Deliver(Held(kXref, m_local, Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("400", "Held", "Held"));
        Deliver(Retrieved(kXref, m_far, Provided("400")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Held", "Connected"));
        Deliver(Retrieved(kXref, m_local, Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
        // Not in the table: letter case and device ID type count.
        Deliver(Held(kXref, Connection(20, "400", MV_DEVICE_DYNAMIC), NotProvided()));
        // The device is that of the stored local connection but the call ID is 21 instead of 20,
        // so the device alone must not match.
        Deliver(Retrieved(kXref, Connection(21, kMonitored), NotProvided()));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
    });
}

// An outside call: the trunk's far end stored by Network Reached rings, then
// answers; the answer shows in the far end's column, as Held and Retrieved do.
TEST_F(StoredCallTest, EstablishedOfAStoredConnectionWritesColumnFiveAtPositionZeroAndColumnSixElsewhere)
{
    WithConsole([&](DialogDriver&) {
        MakeCall();
        Deliver(Delivered(kXref, m_far, Provided("400"), Provided(kMonitored), Provided("400")));
        // Holding the local end first makes the two state columns differ. If the next event wrote
        // column 5, "Held" would be lost.
        Deliver(Held(kXref, m_local, Provided(kMonitored)));
        EXPECT_EQ(RowTexts(0), Columns("400", "Held", "Alerting"));
        // The device at the connection is not provided, yet no fallback is needed: the connection
        // is found in the table at position 1, and that decides the column.
        Deliver(Established(kXref, m_far, NotProvided(), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Held", "Connected")) << "the far end answered";
        Deliver(Established(kXref, m_local, Provided(kMonitored), Provided(kMonitored), Provided("400")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
        EXPECT_EQ(Device().m_calls[0].m_connections[2].call_id, 0) << "a stored connection is not stored again";
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(StoredCallTest, ConnectionClearedOfAnotherPartyWithoutReleasingDeviceKeepsEveryColumn)
{
    WithConsole([&](DialogDriver&) {
        MakeCall();
        // Without a releasing device there is no text to look for in the party columns, so "400"
        // stays in the row although position 1 is freed.
        Deliver(ConnectionCleared(kXref, m_far, NotProvided()));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
        EXPECT_EQ(Device().m_calls[0].m_connections[1].call_id, 0);
        EXPECT_EQ(Device().m_calls[0].m_connections[0].call_id, 20);
        // A connection that is not stored is ignored.
        Deliver(ConnectionCleared(kXref, m_far, Provided("400")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
    });
}

TEST_F(StoredCallTest, NetworkReachedIntoAFullCallIsRefused)
{
    WithConsole([&](DialogDriver&) {
        MakeCall();
        // MakeCall filled positions 0 and 1; this fills the rest directly in the table, without
        // events, so the row stays as it was.
        for (int party = 2; party < MAX_CONNECTIONS; ++party) {
            const ConnectionID_t other = Connection(20, std::to_string(400 + party));
            ASSERT_TRUE(Device().AddConnection(&Device().m_calls[0], &other));
        }
        Deliver(NetworkReached(kXref, Connection(20, "499"), Provided("T1"), Provided(kMonitored), Provided("499")));
        Deliver(Established(kXref, Connection(20, "498"), Provided("498"), Provided(kMonitored), Provided("498")));
        EXPECT_EQ(RowTexts(0), Columns("400", "Connected", "Connected"));
    });
    // One message for each of the two events: Network Reached and Established are refused alike.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no memory to add new connection to call",
                                                 "no memory to add new connection to call"}));
}

TEST_F(StoredCallTest, DivertedAndCallClearedRemoveTheWholeCall)
{
    WithConsole([&](DialogDriver&) {
        MakeCall();
        Deliver(IncomingCall(30));
        // Only call 30 goes; its local connection is the one diverted, and the row of call 20 must
        // stay.
        Deliver(
            Diverted(kXref, Local(30), Provided(kMonitored), Provided("500"), Provided("300"), Provided(kMonitored)));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("400", "Connected", "Connected")}));
        // The event names the far end's connection, not the local one, and still the whole call is
        // removed.
        Deliver(CallCleared(kXref, m_far));
        EXPECT_EQ(List().GetItemCount(), 0);
        EXPECT_EQ(UsedSlots(), 0);
    });
}

// ------------------------------------------------ conference and transfer

std::vector<MvConnectionListEntry_t> Parties(int32_t callID, int others)
{
    // The monitored device comes first and the others follow as "501", "502" and so on, so
    // Parties(4, 6) gives seven entries ending with "506". The order matters because the party
    // columns fill in list order.
    std::vector<MvConnectionListEntry_t> entries{Party(Local(callID), Provided(kMonitored))};
    for (int i = 0; i < others; ++i) {
        const std::string device = std::to_string(501 + i);
        entries.push_back(Party(Connection(callID, device), Provided(device)));
    }
    return entries;
}

TEST_F(ConsoleTest, ConferencedReplacesTheTwoOldCallsByOneRowShowingTheParties)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1, "300"));
        Deliver(IncomingCall(2, "400"));
        Deliver(IncomingCall(9, "900"));  // another call, untouched
        // Starts with the monitored device alone, so the test can place the party without a device
        // between the other two.
        auto entries = Parties(3, 0);
        entries.push_back(Party(Connection(3, "300"), Provided("300")));
        entries.push_back(Party(Connection(3, "T7", MV_DEVICE_DYNAMIC), NotProvided()));  // skipped
        entries.push_back(Party(Connection(3, "400"), Provided("400")));
        // Names calls 1 and 2 as the old calls; both rows and slots go before the new call 3 is
        // shown. Call 9 is not named and must keep its row.
        Deliver(Conferenced(kXref, Local(1), Local(2), Provided(kMonitored), Provided("400"), entries));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("300", "Connected", "Connected", "400"),
                                            Columns("900", "Alerting", "Connected")}));
        const CallSlot* slot = SlotOfRow(0);
        EXPECT_EQ(slot->m_connections[0].call_id, 3);
        EXPECT_STREQ(slot->m_connections[1].device_id, "300");
        // The skipped party leaves no gap: "400" is fourth in the event but takes position 2 in
        // the slot and column 1 in the row.
        EXPECT_STREQ(slot->m_connections[2].device_id, "400");
        EXPECT_EQ(slot->m_connections[3].call_id, 0);
        EXPECT_EQ(UsedSlots(), 2);
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConsoleTest, AConferenceOfSixOrMoreOthersShowsTheFirstFive)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        // The second old call has call ID 0, so just call 1 is replaced. Of the six others, 501 to
        // 505 fill the five party columns, and 506 is left out and reported by the message.
        Deliver(Conferenced(kXref, Local(1), Connection(0, ""), Provided(kMonitored), Provided("506"), Parties(4, 6)));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("501", "Connected", "Connected", "502", "503", "504", "505")}));
        EXPECT_EQ(UsedSlots(), 1);
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no memory to add all connections to call"}));
}

TEST_F(ConsoleTest, ATwentyPartyConferenceComesThroughTheEnlargedBufferAndShowsFive)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        Event large =
            Conferenced(kXref, Local(1), Connection(0, ""), Provided(kMonitored), Provided("519"), Parties(5, 19));
        // Guards the purpose of the test: an event that fitted the normal buffer would never make
        // the console enlarge it.
        ASSERT_GT(large.Size(), static_cast<std::size_t>(EVENT_BUFFER_SIZE));
        Deliver(std::move(large));
        // The event pointer no longer points at the window's built-in buffer, so a larger one has
        // taken its place. The casts compare plain addresses, whatever the two types are.
        EXPECT_NE(static_cast<void*>(m_pConsole->m_pStreamWnd->m_pEvent),
                  static_cast<void*>(m_pConsole->m_pStreamWnd->m_eventBuf));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("501", "Connected", "Connected", "502", "503", "504", "505")}));
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no memory to add all connections to call"}));
}

TEST_F(ConsoleTest, ReleasingADeviceShownTwiceEmptiesOnlyItsFirstColumn)
{
    WithConsole([&](DialogDriver&) {
        auto entries = Parties(6, 0);
        entries.push_back(Party(Connection(6, "300"), Provided("300")));
        // Connection "301" reports the same device "300" as the entry before, so the text "300"
        // appears in two columns for two different connections.
        entries.push_back(Party(Connection(6, "301"), Provided("300")));
        Deliver(Conferenced(kXref, Local(1), Local(2), Provided(kMonitored), Provided("300"), entries));
        ASSERT_EQ(RowTexts(0), Columns("300", "Connected", "Connected", "300"));
        // The table and the row are searched by different keys. The connection "301" frees
        // position 2, while the device text "300" matches column 0 first, so the text that goes
        // belongs to the connection that stays at position 1.
        Deliver(ConnectionCleared(kXref, Connection(6, "301"), Provided("300")));
        EXPECT_EQ(RowTexts(0), Columns("", "Connected", "Connected", "300"));
        EXPECT_EQ(SlotOfRow(0)->m_connections[2].call_id, 0);
        EXPECT_EQ(SlotOfRow(0)->m_connections[1].call_id, 6);
    });
}

TEST_F(ConsoleTest, TransferredBetweenOtherPartiesEndsWithTheNewCall)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1, "300"));
        auto entries = Parties(7, 0);
        entries.push_back(Party(Connection(7, "600"), Provided("600")));
        // The transferring device is 300, so the monitored device stays in the call and gets the
        // new row. Call 1 was still alerting, but the row of call 7 starts as "Connected".
        Deliver(Transferred(kXref, Local(1), Connection(0, ""), Provided("300"), Provided(kMonitored), entries));
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("600", "Connected", "Connected")}));
        EXPECT_EQ(SlotOfRow(0)->m_connections[0].call_id, 7);
    });
}

// The two ways a conference or transfer leaves the monitored device out:
// the old rows go, nothing is added and the buttons are not re-evaluated.
struct DepartureCase {
    const char* name;
    // Chooses Transferred, with the monitored device as the one transferring, or Conferenced with
    // a party list that does not contain it.
    bool transfer;
};

class DepartureTest : public ConsoleTest, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(DepartureTest, DeletesTheOldRowsAndEndsWithoutRefresh)
{
    WithConsole([&](DialogDriver& ui) {
        Deliver(IncomingCall(1, "300"));
        Deliver(Established(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(IncomingCall(2, "400"));
        Deliver(Established(kXref, Local(2), Provided(kMonitored), Provided("400"), Provided(kMonitored)));
        // Turns the hang-up button on, so that a later refresh would be noticed: with the list
        // empty it would turn the button off.
        ui.ClickListRow(IDC_CALL_LIST, 0);
        ASSERT_TRUE(ui.IsEnabled(IDC_HANGUP));
        std::vector<MvConnectionListEntry_t> entries{Party(Connection(8, "300"), Provided("300")),
                                                     Party(Connection(8, "400"), Provided("400"))};
        if (GetParam().transfer) {
            // The monitored device hands its calls on, even though its
            // connection is listed.
            entries.push_back(Party(Local(8), Provided(kMonitored)));
            Deliver(Transferred(kXref, Local(1), Local(2), Provided(kMonitored), Provided("400"), entries));
        } else {
            Deliver(Conferenced(kXref, Local(1), Local(2), Provided("300"), Provided("400"), entries));
        }
        EXPECT_EQ(List().GetItemCount(), 0);
        EXPECT_EQ(UsedSlots(), 0);
        EXPECT_TRUE(ui.IsEnabled(IDC_HANGUP));  // no refresh ran
    });
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Events, DepartureTest,
                         ::testing::Values(DepartureCase{"TransferredAway", true},
                                           DepartureCase{"ConferencedWithoutTheDevice", false}),
                         [](const ::testing::TestParamInfo<DepartureCase>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------------------------------ the monitor

TEST_F(ConsoleTest, MonitorEndedClosesTheConsoleAfterTheMessage)
{
    // WithConsole returns the dialog's result, which shows how the console was closed.
    const INT_PTR result = WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        Deliver(MonitorEnded(kXref));
        // Messages are run until the modal loop has ended, since the closing need not be complete
        // when Deliver returns.
        EXPECT_TRUE(framework::testing::RunUntil([&] { return !m_pConsole->IsRunningModal(); }));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"monitor failure"}));
}

TEST_F(ConsoleTest, OtherEventTypesChangeNothing)
{
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        const std::vector<Row> before = Rows();
        // These events name the stored connection of call 1, so they would find its row if their
        // types were handled.
        Deliver(Failed(kXref, Local(1), Provided(kMonitored), Provided("300"), Provided(kMonitored)));
        Deliver(Queued(kXref, Local(1), Provided("Q1"), Provided("300"), Provided(kMonitored)));
        // An event of type 200 built by hand, with the cross reference written in so that it
        // belongs to the same monitor as the events before.
        Deliver(
            Raw(MV_CLASS_MONITOR_EVENT, 200).Edit([](CSTAEvent_t& e) { e.body.monitor_event.monitor_xref = kXref; }));
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(UsedSlots(), 1);
    });
    EXPECT_TRUE(Boxes().empty());
}

// A message box lets the pump hand over the next event while it is open;
// the conference's new row still gets its states afterwards.
// While the conference's box is open the new call ends and another takes
// its slot: after the box the states belong to that other call, not to the
// conference, and are left alone.
TEST_F(ConsoleTest, TheConferenceStatesSkipASlotReusedWhileItsMessageWasOpen)
{
    // The handler runs inside the handling of the conference event, while its message is open.
    // Closing the box lets that handling go on, now with a changed table.
    m_pScript->OnMessageBox([&](framework::testing::MessageBoxView& box) {
        Deliver(CallCleared(kXref, Local(4)));
        Deliver(ServiceInitiated(kXref, Local(41)));
        box.Close();
    });
    WithConsole([&](DialogDriver&) {
        Deliver(IncomingCall(1));
        Deliver(Conferenced(kXref, Local(1), Connection(0, ""), Provided(kMonitored), Provided("506"), Parties(4, 6)));
        ASSERT_EQ(UsedSlots(), 1);
        // Call 1 left slot 0 free, the conference took it, and Call Cleared freed it again for
        // call 41. The slot pointer is the same as before the message, so only its content tells
        // that the call is another.
        EXPECT_EQ(Device().m_calls[0].m_connections[0].call_id, 41) << "the slot was reused";
        // States written for the conference would show here as "Connected" in columns 5 and 6.
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("", "Initiated", "")}));
    });
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"no memory to add all connections to call"}));
}

TEST_F(ConsoleTest, AnEventHandledWhileTheConferenceMessageIsOpenIsKept)
{
    m_pScript->OnMessageBox([&](framework::testing::MessageBoxView& box) {
        // This call's row goes in above the conference's row, which moves from row 0 to row 1
        // while the box is open.
        Deliver(IncomingCall(40, "700"));
        box.Close();
    });
    WithConsole([&](DialogDriver&) {
        Deliver(Conferenced(kXref, Local(1), Local(2), Provided(kMonitored), Provided("506"), Parties(4, 6)));
        // The conference's states have to land in row 1. A row number kept from before the message
        // would write them into the row of call 40.
        EXPECT_EQ(Rows(), (std::vector<Row>{Columns("700", "Alerting", "Connected"),
                                            Columns("501", "Connected", "Connected", "502", "503", "504", "505")}));
    });
}

}  // namespace
}  // namespace multicall::test
