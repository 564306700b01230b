// The call table, built with the dimensions of the program this test binary
// is linked for (MAX_CALLS x MAX_CONNECTIONS).
#include <stream/DeviceRecord.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Lets a temporary be passed where a pointer is wanted. The temporary dies at the end of the full
// expression, so the result may be used inside that call but not stored.
const ConnectionID_t* P(const ConnectionID_t& c) { return &c; }

// Starts from zeros, and snprintf cuts the text to the field and terminates it, so a helper-made
// connection always has a terminated device ID.
ConnectionID_t Conn(int32_t callID, const char* device, MvDeviceIDType_t type = MV_DEVICE_STATIC)
{
    ConnectionID_t c{};
    c.call_id = callID;
    std::snprintf(c.device_id, sizeof c.device_id, "%s", device);
    c.device_id_type = type;
    return c;
}

// Distinct connections: call 100+i at device "2<i>", its parties "9<i>-<p>".
ConnectionID_t Local(int i)
{
    char device[16];
    std::snprintf(device, sizeof device, "2%d", i);
    return Conn(100 + i, device);
}
// Far(0, 2) is call 100 at device "90-2". It shares its call ID with Local(0), so only the device
// text and the type tell the two apart.
ConnectionID_t Far(int call, int party)
{
    char device[32];
    std::snprintf(device, sizeof device, "9%d-%d", call, party);
    return Conn(100 + call, device, MV_DEVICE_DYNAMIC);
}

// The name becomes part of the test's name, so googletest needs it to be unique within its suite
// and made of letters, digits or underscores.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

// googletest builds a new fixture for each test, so each one starts with an unused table and can
// expect the first allocation in slot 0.
class DeviceRecordTest : public ::testing::Test {
protected:
    // On the heap like the stream window that embeds it, so the entries'
    // untouched parts really are indeterminate.
    std::unique_ptr<DeviceRecord> m_holder = std::make_unique<DeviceRecord>();
    DeviceRecord& rec = *m_holder;

    // Needs an empty table, since slot i is expected to receive Local(i). A failed ASSERT leaves
    // only this helper, not the test that called it.
    void FillAllSlots()
    {
        for (int i = 0; i < MAX_CALLS; ++i) {
            ASSERT_EQ(rec.AllocCall(P(Local(i))), &rec.m_calls[i]);
        }
    }
    // Snapshot in slot, then position order. Comparing two of them shows whether an entry was
    // claimed or freed, but not whether a device text or type changed.
    std::vector<int32_t> CallIDs() const
    {
        std::vector<int32_t> ids;
        for (const CallSlot& s : rec.m_calls) {
            for (const ConnectionID_t& e : s.m_connections) {
                ids.push_back(e.call_id);
            }
        }
        return ids;
    }
    CallSlot* Alloc(const ConnectionID_t& c) { return rec.AllocCall(&c); }
    const ConnectionID_t& Entry(int slot, int position) const { return rec.m_calls[slot].m_connections[position]; }
};

TEST_F(DeviceRecordTest, StartsEmptyWithEveryEntryFree)
{
    DeviceID_t id;
    // Filled with a mark, so an empty result can only come from GetDeviceID writing the
    // terminator.
    std::memset(id, 'x', sizeof id);
    rec.GetDeviceID(id);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(rec.GetMonitorCrossRefID(), 0);
    EXPECT_EQ(rec.GetNotifyWnd(), nullptr);
    // Call ID 0 marks a free entry. The other fields are not checked, because nothing has set them
    // yet.
    for (int32_t callID : CallIDs()) {
        EXPECT_EQ(callID, 0);
    }
}

TEST_F(DeviceRecordTest, SetDeviceIdTakesAtMost63Characters)
{
    const std::string longest(63, '7');
    EXPECT_TRUE(rec.SetDeviceID(longest.c_str()));
    DeviceID_t id;
    rec.GetDeviceID(id);
    EXPECT_EQ(std::string(id), longest);

    // 63 characters and the terminator fill the 64-byte field exactly, so 64 are refused. Neither
    // this refusal nor the one for null may disturb the ID stored before.
    const std::string tooLong(64, '8');
    EXPECT_FALSE(rec.SetDeviceID(tooLong.c_str()));
    EXPECT_FALSE(rec.SetDeviceID(nullptr));
    rec.GetDeviceID(id);
    EXPECT_EQ(std::string(id), longest);
}

TEST_F(DeviceRecordTest, AllocCallTakesLowestFreeSlotAndCopiesTheConnection)
{
    const ConnectionID_t first = Conn(7, "201", MV_DEVICE_DYNAMIC);
    CallSlot* slot = Alloc(first);
    ASSERT_EQ(slot, &rec.m_calls[0]);
    // A slot and its position 0 entry share one address. Later tests rely on this when they pass a
    // slot to GetConnection or MatchConnection as if it were an entry.
    EXPECT_EQ(static_cast<void*>(slot), static_cast<void*>(&rec.m_calls[0].m_connections[0]));
    EXPECT_EQ(Entry(0, 0).call_id, 7);
    EXPECT_STREQ(Entry(0, 0).device_id, "201");
    EXPECT_EQ(Entry(0, 0).device_id_type, MV_DEVICE_DYNAMIC);
    if (MAX_CALLS > 1) {
        // It does not look for the call elsewhere: the same connection again
        // takes the next slot.
        EXPECT_EQ(Alloc(first), &rec.m_calls[1]);
    }
}

TEST_F(DeviceRecordTest, AllocCallWithEverySlotInUseFailsAndChangesNothing)
{
    FillAllSlots();
    const auto before = CallIDs();
    // The new call differs from all stored ones, so the refusal can only come from the lack of a
    // free slot.
    EXPECT_EQ(Alloc(Conn(999, "555")), nullptr);
    EXPECT_EQ(CallIDs(), before);

    // Freeing a call (here by its last slot's connection) makes exactly that
    // slot, the lowest free one, available again.
    const int freed = MAX_CALLS - 1;
    const ConnectionID_t gone = Local(freed);
    ASSERT_EQ(rec.FreeCall(&gone), &rec.m_calls[freed]);
    EXPECT_EQ(Alloc(Conn(999, "555")), &rec.m_calls[freed]);
    // Just one slot was freed and call 999 has taken it, so call 998 finds the table full again.
    EXPECT_EQ(Alloc(Conn(998, "556")), nullptr);
}

TEST_F(DeviceRecordTest, AddConnectionFillsPositionsFromOneUntilFull)
{
    CallSlot* slot = Alloc(Local(0));
    // AllocCall has already filled position 0, which leaves MAX_CONNECTIONS - 1 to add. With a
    // single position the loop is skipped and the very first addition below must fail.
    for (int p = 1; p < MAX_CONNECTIONS; ++p) {
        const ConnectionID_t party = Far(0, p);
        ASSERT_TRUE(rec.AddConnection(slot, &party)) << "position " << p;
        EXPECT_EQ(Entry(0, p).call_id, party.call_id);
        EXPECT_STREQ(Entry(0, p).device_id, party.device_id);
        EXPECT_EQ(Entry(0, p).device_id_type, MV_DEVICE_DYNAMIC);
    }
    const auto before = CallIDs();
    const ConnectionID_t extra = Far(0, 99);
    EXPECT_FALSE(rec.AddConnection(slot, &extra));
    EXPECT_EQ(CallIDs(), before);
}

TEST_F(DeviceRecordTest, AddConnectionReusesTheLowestGap)
{
    // Positions 1 and 2 must both exist: one becomes the gap, the other shows that entries behind
    // a gap stay where they are.
    if (MAX_CONNECTIONS < 3) {
        GTEST_SKIP() << "needs two added positions";
    }
    CallSlot* slot = Alloc(Local(0));
    const ConnectionID_t a = Far(0, 1), b = Far(0, 2), c = Far(0, 3);
    ASSERT_TRUE(rec.AddConnection(slot, &a));
    ASSERT_TRUE(rec.AddConnection(slot, &b));
    ASSERT_EQ(rec.RemoveConnection(&a), slot);
    ASSERT_TRUE(rec.AddConnection(slot, &c));
    // Removing a left position 1 free while b stayed at 2, so c lands in front of b. The order of
    // the positions is thus not the order in which parties were added.
    EXPECT_STREQ(Entry(0, 1).device_id, c.device_id);
    EXPECT_STREQ(Entry(0, 2).device_id, b.device_id);
}

TEST_F(DeviceRecordTest, AddConnectionDoesNotCheckForDuplicates)
{
    CallSlot* slot = Alloc(Local(0));
    const ConnectionID_t same = Local(0);
    ASSERT_TRUE(rec.AddConnection(slot, &same));
    EXPECT_TRUE(rec.MatchConnection(&rec.m_calls[0].m_connections[1], &same));
}

// Addresses handed to AddConnection, GetConnection and MatchConnection.
enum class Where { FirstSlot, LastSlot, JustPastTable, BeforeTable, OtherRecord, MidEntry, NotSlotStart, Null };
// The flag says whether the address may be read as an entry. That is weaker than being a slot:
// position 1 can be read but can't take an added party.
struct AddressCase {
    const char* name;
    Where where;
    bool valid;  // an in-use entry of this table when set up
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because the fixture it extends already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class DeviceRecordAddressTest : public DeviceRecordTest, public ::testing::WithParamInterface<AddressCase> {
protected:
    DeviceRecord m_other;
    // Makes addresses in and around the table. The bad ones are only handed to the record and
    // never dereferenced here, so the record has to judge them by their value before it reads
    // through them.
    const ConnectionID_t* Address(Where where)
    {
        const auto* base = reinterpret_cast<const unsigned char*>(&rec.m_calls[0]);
        switch (where) {
            case Where::FirstSlot: return &rec.m_calls[0].m_connections[0];
            case Where::LastSlot: return &rec.m_calls[MAX_CALLS - 1].m_connections[0];
            // The first byte after the table, which a range check with an inclusive upper bound
            // would let through.
            case Where::JustPastTable: return reinterpret_cast<const ConnectionID_t*>(base + sizeof(rec.m_calls));
            // Computed on an integer, since pointer arithmetic that leaves the array at its front
            // is undefined.
            case Where::BeforeTable:
                return reinterpret_cast<const ConnectionID_t*>(reinterpret_cast<std::uintptr_t>(base) -
                                                               sizeof(ConnectionID_t));
            case Where::OtherRecord: return &m_other.m_calls[0].m_connections[0];
            // Lies within the table's bytes but not at the start of an entry, so a range check
            // alone would accept it.
            case Where::MidEntry: return reinterpret_cast<const ConnectionID_t*>(base + 4);
            case Where::NotSlotStart: return &rec.m_calls[0].m_connections[1];
            case Where::Null: return nullptr;
        }
        return nullptr;
    }
    void SetUp() override
    {
        // Every slot in use with its position 1 filled too (where it exists),
        // and the other record the same, so only the address decides.
        for (int i = 0; i < MAX_CALLS; ++i) {
            const ConnectionID_t local = Local(i);
            CallSlot* slot = rec.AllocCall(&local);
            m_other.AllocCall(&local);
            if (MAX_CONNECTIONS > 1) {
                const ConnectionID_t party = Far(i, 1);
                rec.AddConnection(slot, &party);
            }
        }
    }
};

TEST_P(DeviceRecordAddressTest, OnlyInUseEntriesOfThisTableAreRead)
{
    const AddressCase& c = GetParam();
    if (c.where == Where::NotSlotStart && MAX_CONNECTIONS < 2) {
        GTEST_SKIP();
    }
    const ConnectionID_t* at = Address(c.where);
    // Recognisable contents, so that a refused read which still wrote to the output would show.
    ConnectionID_t out = Conn(-1, "untouched");
    const bool got = rec.GetConnection(at, &out);
    EXPECT_EQ(got, c.valid);
    if (got) {
        EXPECT_TRUE(rec.MatchConnection(at, &out));
        ConnectionID_t other = out;
        // Call ID and device stay equal; the type alone must be enough to break the match.
        other.device_id_type += 1;
        EXPECT_FALSE(rec.MatchConnection(at, &other));
    } else {
        EXPECT_EQ(out.call_id, -1);
        EXPECT_STREQ(out.device_id, "untouched");
        // Whatever lies there, nothing matches it.
        EXPECT_FALSE(rec.MatchConnection(at, P(Local(0))));
    }
}

TEST_P(DeviceRecordAddressTest, AddConnectionTakesOnlySlotsOfThisTable)
{
    const AddressCase& c = GetParam();
    if (c.where == Where::NotSlotStart && MAX_CONNECTIONS < 2) {
        GTEST_SKIP();
    }
    // Make room so that only the address decides.
    for (int i = 0; i < MAX_CALLS; ++i) {
        // Clearing the call ID is all it takes to free an entry. The loop starts at 1 because
        // position 0 must remain in use for the slot to accept a party.
        for (int p = 1; p < MAX_CONNECTIONS; ++p) {
            rec.m_calls[i].m_connections[p].call_id = 0;
        }
    }
    const auto before = CallIDs();
    const ConnectionID_t party = Conn(555, "777");
    const bool isSlot = c.valid && c.where != Where::NotSlotStart;
    // The cast presents each address as a slot, whatever lies there. Even a real slot refuses when
    // it has only the one position that AllocCall filled.
    EXPECT_EQ(rec.AddConnection(reinterpret_cast<const CallSlot*>(Address(c.where)), &party) != FALSE,
              isSlot && MAX_CONNECTIONS > 1);
    // A successful addition changes the table, so only the refused addresses are compared with the
    // snapshot.
    if (!isSlot) {
        EXPECT_EQ(CallIDs(), before);
    }
}

// When MAX_CALLS is 1, FirstSlot and LastSlot name the same address; both cases still hold.
INSTANTIATE_TEST_SUITE_P(Addresses, DeviceRecordAddressTest,
                         ::testing::Values(AddressCase{"FirstSlot", Where::FirstSlot, true},
                                           AddressCase{"LastSlot", Where::LastSlot, true},
                                           AddressCase{"NotSlotStart", Where::NotSlotStart, true},
                                           AddressCase{"JustPastTable", Where::JustPastTable, false},
                                           AddressCase{"BeforeTable", Where::BeforeTable, false},
                                           AddressCase{"OtherRecord", Where::OtherRecord, false},
                                           AddressCase{"MidEntry", Where::MidEntry, false},
                                           AddressCase{"Null", Where::Null, false}),
                         CaseName<AddressCase>);

// The pointer still lies in the table after FreeCall, so these refusals come from the entry being
// free and not from its address.
TEST_F(DeviceRecordTest, FreeSlotsAndEntriesAreNeverRead)
{
    CallSlot* slot = Alloc(Local(0));
    const ConnectionID_t local = Local(0);
    ASSERT_EQ(rec.FreeCall(&local), slot);
    ConnectionID_t out{};
    EXPECT_FALSE(rec.GetConnection(slot, &out));
    EXPECT_FALSE(rec.MatchConnection(slot, &local));
    const ConnectionID_t party = Far(0, 1);
    // A freed slot takes no party until AllocCall has claimed it again.
    EXPECT_FALSE(rec.AddConnection(slot, &party));
}

// Connections compared with a stored Conn(5, "Ab1", static).
struct SameCase {
    const char* name;
    ConnectionID_t probe;
    bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class DeviceRecordSameConnectionTest : public DeviceRecordTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(DeviceRecordSameConnectionTest, AllThreeFieldsMustBeEqual)
{
    const SameCase& c = GetParam();
    CallSlot* slot = Alloc(Conn(5, "Ab1"));
    EXPECT_EQ(rec.FindCall(&c.probe, TRUE), c.same ? slot : nullptr);
    EXPECT_EQ(rec.MatchConnection(slot, &c.probe) != FALSE, c.same);
    // Comes last, because a hit clears the entry that the two checks above need.
    EXPECT_EQ(rec.RemoveConnection(&c.probe), c.same ? slot : nullptr);
}

// "Ab" and "Ab12" differ from the stored "Ab1" only in length, one shorter and one longer, which
// catches a comparison that stops at the end of either text.
INSTANTIATE_TEST_SUITE_P(Fields, DeviceRecordSameConnectionTest,
                         ::testing::Values(SameCase{"Identical", Conn(5, "Ab1"), true},
                                           SameCase{"OtherCallId", Conn(6, "Ab1"), false},
                                           SameCase{"DeviceDiffersInCase", Conn(5, "AB1"), false},
                                           SameCase{"DeviceIsPrefix", Conn(5, "Ab"), false},
                                           SameCase{"DeviceLonger", Conn(5, "Ab12"), false},
                                           SameCase{"OtherType", Conn(5, "Ab1", MV_DEVICE_DYNAMIC), false}),
                         CaseName<SameCase>);

TEST_F(DeviceRecordTest, FreeCallByAnyPositionFreesTheWholeSlotAndKeepsTheTexts)
{
    // Each pass can use slot 0 again without a new record, because the pass before it freed the
    // whole slot.
    for (int position = 0; position < MAX_CONNECTIONS; ++position) {
        SCOPED_TRACE(::testing::Message() << "freed by position " << position);
        CallSlot* slot = Alloc(Local(0));
        for (int p = 1; p < MAX_CONNECTIONS; ++p) {
            const ConnectionID_t party = Far(0, p);
            ASSERT_TRUE(rec.AddConnection(slot, &party));
        }
        // The key is the entry stored at that position: Local(0) for 0, Far(0, 2) for 2. All of
        // them carry call ID 100, so the device text decides which entry is hit.
        const ConnectionID_t key = position == 0 ? Local(0) : Far(0, position);
        ASSERT_EQ(rec.FreeCall(&key), slot);
        for (int p = 0; p < MAX_CONNECTIONS; ++p) {
            EXPECT_EQ(Entry(0, p).call_id, 0);
            // Only the call ID is cleared.
            EXPECT_STREQ(Entry(0, p).device_id, p == 0 ? Local(0).device_id : Far(0, p).device_id);
        }
        // The texts are still there, but with call ID 0 in the entries the same key finds nothing.
        EXPECT_EQ(rec.FreeCall(&key), nullptr);
    }
}

TEST_F(DeviceRecordTest, FindCallWithoutWholeMatchLooksOnlyAtPositionZeroCallIds)
{
    CallSlot* slot = Alloc(Local(0));
    // Device ID and type of the probe are not compared.
    EXPECT_EQ(rec.FindCall(P(Conn(Local(0).call_id, "other", MV_DEVICE_DYNAMIC)), FALSE), slot);
    if (MAX_CONNECTIONS > 1) {
        const ConnectionID_t party = Conn(4242, "300");
        ASSERT_TRUE(rec.AddConnection(slot, &party));
        // Call 4242 sits at position 1. Without whole matching the search looks only at position
        // 0, which holds call 100; with it, all positions are searched and the enclosing slot is
        // returned.
        EXPECT_EQ(rec.FindCall(&party, FALSE), nullptr);
        EXPECT_EQ(rec.FindCall(&party, TRUE), slot);
    }
    // Call ID 0 names the lowest free slot, or none when all are in use.
    const ConnectionID_t none = Conn(0, "");
    // Slot 0 is in use, so the first zero at a position 0 is in slot 1, provided the table has
    // one.
    EXPECT_EQ(rec.FindCall(&none, FALSE), MAX_CALLS > 1 ? &rec.m_calls[1] : nullptr);
}

TEST_F(DeviceRecordTest, ScanOrderIsSlotThenPositionAndTheFirstHitWins)
{
    if (MAX_CONNECTIONS < 2) {
        GTEST_SKIP();
    }
    const ConnectionID_t dup = Conn(77, "dup");
    if (MAX_CALLS > 1) {
        // Slot 0 holds it at position 1, slot 1 at position 0: slot 0 wins.
        CallSlot* first = Alloc(Local(0));
        ASSERT_TRUE(rec.AddConnection(first, &dup));
        CallSlot* second = Alloc(dup);
        EXPECT_EQ(rec.FindCall(&dup, TRUE), first);
        // One call clears one entry. The copy at slot 0, position 1 goes; the copy in slot 1 stays
        // until the second call reaches it.
        EXPECT_EQ(rec.RemoveConnection(&dup), first);
        EXPECT_EQ(Entry(0, 1).call_id, 0);
        EXPECT_EQ(Entry(1, 0).call_id, dup.call_id);
        EXPECT_EQ(rec.RemoveConnection(&dup), second);
    } else {
        // One slot holding it at positions 0 and 1: position 0 goes first.
        CallSlot* only = Alloc(dup);
        ASSERT_TRUE(rec.AddConnection(only, &dup));
        EXPECT_EQ(rec.RemoveConnection(&dup), only);
        EXPECT_EQ(Entry(0, 0).call_id, 0);
        EXPECT_EQ(Entry(0, 1).call_id, dup.call_id);
        // Position 0 is free by now, yet the search still goes on to position 1. A free position 0
        // doesn't hide the entries behind it from RemoveConnection.
        EXPECT_EQ(rec.RemoveConnection(&dup), only);
        EXPECT_EQ(rec.RemoveConnection(&dup), nullptr);
    }
}

TEST_F(DeviceRecordTest, RemovingPositionZeroFreesTheSlotButKeepsLaterEntries)
{
    if (MAX_CONNECTIONS < 2) {
        GTEST_SKIP();
    }
    CallSlot* slot = Alloc(Local(0));
    const ConnectionID_t party = Far(0, 1);
    ASSERT_TRUE(rec.AddConnection(slot, &party));
    const ConnectionID_t local = Local(0);
    ASSERT_EQ(rec.RemoveConnection(&local), slot);
    // The entry is gone after one removal, although the party beside it carries the same call ID,
    // 100.
    EXPECT_EQ(rec.RemoveConnection(&local), nullptr);

    // AllocCall judges the slot by position 0 and writes only there. The party of call 100 is
    // therefore still at position 1 beside the new call 101; FreeCall is the operation that clears
    // every position.
    EXPECT_EQ(Alloc(Local(1)), slot);
    EXPECT_TRUE(rec.MatchConnection(&rec.m_calls[0].m_connections[1], &party));
}

TEST_F(DeviceRecordTest, StaleTextsOfFreedEntriesNeverMatch)
{
    if (MAX_CONNECTIONS < 2) {
        GTEST_SKIP();
    }
    CallSlot* slot = Alloc(Local(0));
    const ConnectionID_t party = Far(0, 1);
    ASSERT_TRUE(rec.AddConnection(slot, &party));
    ASSERT_EQ(rec.RemoveConnection(&party), slot);
    // A probe with call ID 0 equals the freed entry in every stored field,
    // yet must not find or free the live call around it.
    ConnectionID_t ghost = party;
    ghost.call_id = 0;
    EXPECT_EQ(rec.FindCall(&ghost, TRUE), nullptr);
    EXPECT_EQ(rec.FreeCall(&ghost), nullptr);
    EXPECT_EQ(rec.RemoveConnection(&ghost), nullptr);
    // Had the ghost matched the freed entry, FreeCall would have cleared this call ID of 100 along
    // with the rest of the slot.
    EXPECT_EQ(Entry(0, 0).call_id, Local(0).call_id);
}

TEST_F(DeviceRecordTest, UnterminatedDeviceIdIsCutAtItsField)
{
    ConnectionID_t wide{};
    wide.call_id = 9;
    // Fills the whole field and leaves no room for a terminator. The stored copy must end after 63
    // characters, or the string comparison below would read beyond the field.
    std::memset(wide.device_id, '5', sizeof wide.device_id);
    CallSlot* slot = Alloc(wide);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::string(Entry(0, 0).device_id), std::string(63, '5'));
    ConnectionID_t out{};
    ASSERT_TRUE(rec.GetConnection(slot, &out));
    EXPECT_EQ(std::strlen(out.device_id), 63u);
}

TEST_F(DeviceRecordTest, NullArgumentsAreRejected)
{
    // The slot is in use, so in the last three checks the null argument alone causes the refusal.
    CallSlot* slot = Alloc(Local(0));
    EXPECT_EQ(rec.AllocCall(nullptr), nullptr);
    EXPECT_EQ(rec.FreeCall(nullptr), nullptr);
    EXPECT_EQ(rec.FindCall(nullptr, TRUE), nullptr);
    EXPECT_EQ(rec.FindCall(nullptr, FALSE), nullptr);
    EXPECT_EQ(rec.RemoveConnection(nullptr), nullptr);
    EXPECT_FALSE(rec.AddConnection(slot, nullptr));
    EXPECT_FALSE(rec.GetConnection(slot, nullptr));
    EXPECT_FALSE(rec.MatchConnection(slot, nullptr));
}

}  // namespace
