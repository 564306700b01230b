// The receive queue: acsGetEventPoll's results, the notification rule, and
// where a copied list points.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "event_image.h"

namespace mirva::test {
namespace {

// Builds event images, pushes them into an EventQueue and polls them back into raw buffers,
// checking order, sizes, counts and notifications. Small builders make an event without a list,
// one with a list, or one whose monitor_xref holds its place in a sequence. The longer tests read
// that number back to detect a lost or reordered event, first with alternating pushes and polls,
// then with a writer and a reader on two threads.
EventImage plain(std::uint16_t type)
{
    CSTAEvent_t record;
    std::memset(&record, 0, sizeof record);
    record.header.event_class = MV_CLASS_MONITOR_EVENT;
    record.header.event_type = type;
    return EventImage(record);
}

// Entry i carries call_id i + 1, so a reader can tell entries apart and from zeroed memory. The
// list handed to EventImage is a reference into the record itself, and the event type has to match
// the body member it lives in. Zero entries are allowed; numbered() asks for that.
EventImage withList(int entries)
{
    CSTAEvent_t record;
    std::memset(&record, 0, sizeof record);
    record.header.event_type = MV_EV_CONFERENCED;
    auto& list = record.body.monitor_event.u.conferenced.conf_connections;
    list.count = entries;
    std::vector<MvConnectionListEntry_t> items(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        std::memset(&items[i], 0, sizeof items[i]);
        items[i].party.call_id = i + 1;
    }
    return EventImage(record, list, items);
}

TEST(EventQueue, PollGivesEventsInOrderWithTheCountStillWaiting)
{
    EventQueue queue(10);
    queue.push(plain(MV_EV_HELD), false);
    queue.push(plain(MV_EV_RETRIEVED), false);
    // Aligned because the bytes are read in place as a CSTAEvent_t.
    alignas(8) unsigned char buffer[2000];
    std::uint16_t size = sizeof buffer;
    std::uint16_t count = 99;
    ASSERT_EQ(queue.poll(buffer, &size, &count), MV_OK);
    EXPECT_EQ(reinterpret_cast<CSTAEvent_t*>(buffer)->header.event_type, MV_EV_HELD);
    // Two were pushed and the count leaves out the one just handed over, so it goes 1, then 0.
    // Starting it at 99 shows that the poll writes it.
    EXPECT_EQ(count, 1);
    ASSERT_EQ(queue.poll(buffer, &size, &count), MV_OK);
    EXPECT_EQ(reinterpret_cast<CSTAEvent_t*>(buffer)->header.event_type, MV_EV_RETRIEVED);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(queue.poll(buffer, &size, &count), MV_E_NO_EVENT);
}

TEST(EventQueue, TooSmallBufferReportsTheExactSizeAndKeepsTheEvent)
{
    EventQueue queue(10);
    queue.push(withList(3), false);
    const std::uint16_t needed = sizeof(CSTAEvent_t) + 3 * sizeof(MvConnectionListEntry_t);
    // Whole 64-bit words give the alignment, and the extra one makes up for the division: 100
    // bytes would give 13 words, or 104 bytes.
    std::vector<std::uint64_t> storage(needed / 8 + 1);
    std::uint16_t size = needed - 1;
    std::uint16_t count = 0;
    EXPECT_EQ(queue.poll(storage.data(), &size, &count), MV_E_BUFFER_TOO_SMALL);
    // The refused poll has stored the exact size, so the retry below can use the same variable
    // unchanged.
    EXPECT_EQ(size, needed);
    EXPECT_EQ(queue.count(), 1u);
    ASSERT_EQ(queue.poll(storage.data(), &size, &count), MV_OK);
    const auto* event = reinterpret_cast<const CSTAEvent_t*>(storage.data());
    const auto& list = event->body.monitor_event.u.conferenced.conf_connections;
    ASSERT_EQ(list.count, 3);
    // The list must point into the caller's buffer, directly behind the record, and not at memory
    // the queue owns.
    EXPECT_EQ(reinterpret_cast<const char*>(list.entries),
              reinterpret_cast<const char*>(storage.data()) + sizeof(CSTAEvent_t));
    EXPECT_EQ(list.entries[2].party.call_id, 3);
}

// The first push finds the queue empty and notifies, the second finds one waiting and stays quiet,
// and the third notifies despite two waiting because its flag asks for it.
TEST(EventQueue, NotifiesOnEmptyToNonEmptyOrOnEveryEventWithNotifyAll)
{
    EventQueue queue(10);
    EXPECT_EQ(queue.push(plain(MV_EV_HELD), false), PushOutcome::queuedNotify);
    EXPECT_EQ(queue.push(plain(MV_EV_HELD), false), PushOutcome::queued);
    EXPECT_EQ(queue.push(plain(MV_EV_HELD), true), PushOutcome::queuedNotify);
}

TEST(EventQueue, FullAtItsCapacityButNeverDrops)
{
    // full() merely reports; push still takes a third event at capacity 2. Whoever pushes has to
    // ask full() to keep to the limit.
    EventQueue queue(2);
    queue.push(plain(MV_EV_HELD), false);
    EXPECT_FALSE(queue.full());
    queue.push(plain(MV_EV_HELD), false);
    EXPECT_TRUE(queue.full());
    queue.push(plain(MV_EV_HELD), false);  // a final failure event still fits
    EXPECT_EQ(queue.count(), 3u);
}

TEST(EventImage, LargestListStillFitsTheSixteenBitSize)
{
    // Together the two bounds fix kMaxListEntries as the largest count that fits, so a change in
    // either struct's size may call for a new value.
    EXPECT_LE(sizeof(CSTAEvent_t) + kMaxListEntries * sizeof(MvConnectionListEntry_t), EventImage::kMaxSize);
    EXPECT_GT(sizeof(CSTAEvent_t) + (kMaxListEntries + 1) * sizeof(MvConnectionListEntry_t), EventImage::kMaxSize);
    EXPECT_EQ(withList(static_cast<int>(kMaxListEntries)).size(),
              sizeof(CSTAEvent_t) + kMaxListEntries * sizeof(MvConnectionListEntry_t));
}

// An event that carries its place in a sequence, with a list on every
// third one so that slots hold and let go of entries.
EventImage numbered(std::uint32_t n)
{
    // Lists vary in length with n: 3 gives three entries, 6 six, 9 two, and 21 an empty one.
    EventImage image = n % 3 == 0 ? withList(static_cast<int>(n % 7)) : plain(MV_EV_HELD);
    image.record().body.monitor_event.monitor_xref = n;
    return image;
}

std::uint32_t numberOf(const std::vector<std::byte>& buffer)
{
    CSTAEvent_t record;
    std::memcpy(&record, buffer.data(), sizeof record);
    return record.body.monitor_event.monitor_xref;
}

}  // namespace
TEST(EventQueue, EventsKeepTheirOrderAcrossBlocksAsTheQueueFillsAndEmpties)
{
    EventQueue queue(1000);
    std::vector<std::byte> buffer(EventImage::kMaxSize);
    std::uint32_t pushed = 0;
    std::uint32_t polled = 0;
    // Runs of different lengths, so that both sides cross block ends at
    // every offset and emptied blocks are used again.
    for (const std::uint32_t run : {1u, 31u, 32u, 33u, 100u, 7u, 250u}) {
        for (std::uint32_t i = 0; i < run; ++i) {
            queue.push(numbered(pushed++), false);
        }
        // Leaves half of each run waiting, so the next starts on a queue that is partly filled.
        // After the run of 31, 32 are pushed and polling stops at 17; at the end 454 are pushed
        // and 329 polled.
        while (polled < pushed - run / 2) {
            std::uint16_t size = EventImage::kMaxSize;
            std::uint16_t remaining = 0;
            ASSERT_EQ(queue.poll(buffer.data(), &size, &remaining), MV_OK);
            ASSERT_EQ(numberOf(buffer), polled);
            ++polled;
            ASSERT_EQ(remaining, pushed - polled);
        }
    }
    // 125 events are still waiting here. The event pushed next must come out first, which shows
    // that none of them survived.
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push(numbered(7), false);
    std::uint16_t size = EventImage::kMaxSize;
    std::uint16_t remaining = 0;
    ASSERT_EQ(queue.poll(buffer.data(), &size, &remaining), MV_OK);
    EXPECT_EQ(numberOf(buffer), 7u);
}

TEST(EventQueue, AWriterAndAReaderOnTwoThreadsLoseAndReorderNothing)
{
    constexpr std::uint32_t kEvents = 200000;
    EventQueue queue(kEvents);
    // A plain integer will do: the writer alone changes it, and it is read after the join.
    std::uint32_t firstFlags = 0;
    std::thread writer([&] {
        for (std::uint32_t n = 0; n < kEvents; ++n) {
            bool wasEmpty = false;
            queue.push(numbered(n), false, &wasEmpty);
            firstFlags += wasEmpty ? 1 : 0;
        }
    });
    std::vector<std::byte> buffer(EventImage::kMaxSize);
    std::uint32_t emptiedFlags = 0;
    std::uint32_t next = 0;
    while (next < kEvents) {
        std::uint16_t size = EventImage::kMaxSize;
        // Passed but not checked, since the writer may add events at any moment.
        std::uint16_t remaining = 0;
        bool emptied = false;
        const RetCode_t result = queue.poll(buffer.data(), &size, &remaining, &emptied);
        if (result == MV_E_NO_EVENT) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(result, MV_OK);
        ASSERT_EQ(numberOf(buffer), next);
        emptiedFlags += emptied ? 1 : 0;
        ++next;
    }
    // The join must come before firstFlags is read, as it makes the writer's last changes visible
    // here.
    writer.join();
    EXPECT_TRUE(queue.empty());
    // Every change from empty to not is matched by one back: what keeps the
    // stream's descriptor in step.
    EXPECT_EQ(firstFlags, emptiedFlags);
    // The very first push meets an empty queue, so one is certain; how many more follow depends on
    // the timing of the threads.
    EXPECT_GE(firstFlags, 1u);
}

}  // namespace mirva::test
