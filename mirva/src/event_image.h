// A finished event record, waiting in a stream's receive queue, and the
// queue itself. An image is the event exactly as acsGetEventPoll writes it,
// except for the one pointer of a connection list, which can only be set
// once the caller's buffer is known.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A stream's queue of events waiting for acsGetEventPoll. Not thread-safe:
// the stream's lock guards it.
class EventQueue {
public:
    explicit EventQueue(std::size_t capacity);

    // Queues an event and says whether the registered window must be told,
    // following the notifyAll rule. Never refuses: the reader stops reading
    // the socket while Full() instead.
    PushOutcome push(EventImage&& image, bool notifyAll);
    bool full() const { return count_ >= capacity_; }
    // Events that fit before Full().
    std::size_t room() const { return full() ? 0 : capacity_ - count_; }
    // Reading resumes only once half the queue is free, so that a reader
    // that keeps up wakes the network thread once per batch, not per event.
    bool lowWater() const { return count_ <= capacity_ / 2; }
    bool empty() const { return count_ == 0; }
    std::size_t count() const { return count_; }

    // acsGetEventPoll's semantics on one queue.
    RetCode_t poll(void* buffer, std::uint16_t* bufferSize, std::uint16_t* remaining);

    void clear();

private:
    void grow();

    std::size_t capacity_;
    // A ring of slots, reused from event to event; it grows (rarely past
    // the capacity: only the failure event goes beyond it).
    std::vector<EventImage> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace mirva
