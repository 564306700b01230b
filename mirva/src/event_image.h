// A finished event record, waiting in a stream's receive queue, and the
// queue itself. An image is the event exactly as acsGetEventPoll writes it,
// except for the one pointer of a connection list, which can only be set
// once the caller's buffer is known.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <mirva/mirva.h>

namespace mirva {

class EventImage {
public:
    // The largest event that acsGetEventPoll can report through its 16-bit
    // size argument.
    static constexpr std::size_t kMaxSize = UINT16_MAX;

    // An empty slot: an all-zero record.
    EventImage();
    // An event without a connection list.
    explicit EventImage(const CSTAEvent_t& record);
    // An event whose connection list (the MvConnectionList_t at `list` inside
    // `record`) holds `entries`; they are stored right after the record.
    EventImage(const CSTAEvent_t& record, const MvConnectionList_t& list,
               std::span<const MvConnectionListEntry_t> entries);

    std::size_t size() const { return sizeof(CSTAEvent_t) + entries_.size() * sizeof(MvConnectionListEntry_t); }
    // Writes the event into `buffer` (at least Size() bytes) and points the
    // list, if any, at the entries inside `buffer`.
    void copyTo(void* buffer) const;

    const CSTAEvent_t& record() const { return record_; }

    // Building an event in place: Reset gives an all-zero record without a
    // list, Record() is then filled, and List marks the MvConnectionList_t
    // at `list` inside it as the event's list, whose entries go into the
    // vector returned.
    void reset() noexcept;
    CSTAEvent_t& record() { return record_; }
    std::vector<MvConnectionListEntry_t>& list(const MvConnectionList_t& list);
    // Lets go of a list's entries once the event has been delivered.
    void release() noexcept;

private:
    // The record is held by value and the entries only when there are any,
    // so that an event without a list costs no allocation.
    CSTAEvent_t record_;
    std::vector<MvConnectionListEntry_t> entries_;
    std::size_t listOffset_ = 0;  // 0: no list
};

// How many entries a list may have before its event no longer fits kMaxSize.
constexpr std::size_t kMaxListEntries = (EventImage::kMaxSize - sizeof(CSTAEvent_t)) / sizeof(MvConnectionListEntry_t);

enum class PushOutcome { queued, queuedNotify };

// A stream's queue of events waiting for acsGetEventPoll, with one writer
// and one reader at a time: the stream serialises the writers (its thread
// and the failures it reports) and the readers among themselves, but the
// two sides never share a lock. The events wait in blocks of slots; the
// count of events published is the only word both sides write.
class EventQueue {
public:
    explicit EventQueue(std::size_t capacity);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Writer side. Queues an event and says whether the registered window
    // must be told, following the notifyAll rule; `wasEmpty` says whether
    // it is now the only one. Never refuses: the stream stops reading the
    // socket while full() instead.
    PushOutcome push(EventImage&& image, bool notifyAll, bool* wasEmpty = nullptr);
    bool full() const { return count() >= capacity_; }
    // Events that fit before full().
    std::size_t room() const { return full() ? 0 : capacity_ - count(); }

    // Either side: a snapshot that the other side may change at once.
    bool empty() const { return count() == 0; }
    std::size_t count() const { return count_.load(); }
    // Reading resumes only once half the queue is free, so that a reader
    // that keeps up wakes the network thread once per batch, not per event.
    bool lowWater() const { return count() <= capacity_ / 2; }

    // Reader side: acsGetEventPoll's semantics on one queue. When an event
    // was taken, `emptied` says whether it was the last one.
    RetCode_t poll(void* buffer, std::uint16_t* bufferSize, std::uint16_t* remaining, bool* emptied = nullptr);
    // Reader side: drops every event published so far.
    void clear();

private:
    static constexpr std::size_t kBlockSlots = 32;
    struct Block {
        std::array<EventImage, kBlockSlots> slots;
        // Set by the writer before the first event in it is published.
        std::unique_ptr<Block> next;
    };

    // The oldest event and taking it off, once count() > 0 has been seen;
    // popFront gives the count left.
    EventImage& front();
    std::size_t popFront();
    std::unique_ptr<Block> freshBlock();

    std::size_t capacity_;
    std::atomic<std::size_t> count_{0};
    // Reader side: the oldest block and the next slot to read in it.
    std::unique_ptr<Block> head_;
    std::size_t headSlot_ = 0;
    // Writer side: the newest block (owned through the chain from head_)
    // and the next slot to fill in it.
    Block* tail_ = nullptr;
    std::size_t tailSlot_ = 0;
    // One emptied block kept for the writer, so that a queue in steady use
    // allocates nothing: the reader leaves it here, the writer takes it.
    std::atomic<Block*> spare_{nullptr};
};

}  // namespace mirva
