/*
 * Stores finished events and passes them from a writer to a reader through a chain of fixed-size
 * blocks. The writer fills a slot and then raises the atomic count, which publishes the event; the
 * reader looks at the count before it touches a slot. Delivery copies the record and its list
 * entries into the caller's buffer and sets the list pointer to match.
 */
#include "event_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mirva {

EventImage::EventImage() { std::memset(&record_, 0, sizeof record_); }

EventImage::EventImage(const CSTAEvent_t& record) : record_(record) {}

EventImage::EventImage(const CSTAEvent_t& record, const MvConnectionList_t& list,
                       std::span<const MvConnectionListEntry_t> entries)
    : record_(record), entries_(entries.begin(), entries.end())
{
    const auto* base = reinterpret_cast<const std::byte*>(&record);
    const auto* where = reinterpret_cast<const std::byte*>(&list);
    // Measured in the caller's record, where list lies; the copy in record_ has the same layout.
    // An offset of 0 means no list, so a list cannot be the record's first member.
    listOffset_ = static_cast<std::size_t>(where - base);
}

void EventImage::reset() noexcept
{
    std::memset(&record_, 0, sizeof record_);
    entries_.clear();
    listOffset_ = 0;
}

// Unlike the constructor, this measures from the image's own record_, so list must be a reference
// into record().
std::vector<MvConnectionListEntry_t>& EventImage::list(const MvConnectionList_t& list)
{
    const auto* base = reinterpret_cast<const std::byte*>(&record_);
    const auto* where = reinterpret_cast<const std::byte*>(&list);
    listOffset_ = static_cast<std::size_t>(where - base);
    return entries_;
}

void EventImage::copyTo(void* buffer) const
{
    auto* out = static_cast<std::byte*>(buffer);
    std::memcpy(out, &record_, sizeof record_);
    if (listOffset_ == 0) {
        return;
    }
    if (!entries_.empty()) {
        std::memcpy(out + sizeof(CSTAEvent_t), entries_.data(), entries_.size() * sizeof(MvConnectionListEntry_t));
    }
    MvConnectionList_t list;
    std::memcpy(&list, out + listOffset_, sizeof list);
    // The count comes from the record as it was filled in; nothing here compares it with
    // entries_.size().
    list.entries = list.count > 0 ? reinterpret_cast<MvConnectionListEntry_t*>(out + sizeof(CSTAEvent_t)) : nullptr;
    std::memcpy(out + listOffset_, &list, sizeof list);
}

void EventImage::release() noexcept
{
    // Swapping with an empty vector frees the memory, which clear() would keep.
    std::vector<MvConnectionListEntry_t>().swap(entries_);
    listOffset_ = 0;
}

EventQueue::EventQueue(std::size_t capacity) : capacity_(capacity), head_(std::make_unique<Block>()), tail_(head_.get())
{}

EventQueue::~EventQueue()
{
    // Owned from here on: the chain through head_ and the spare block.
    const std::unique_ptr<Block> spare(spare_.exchange(nullptr));
}

std::unique_ptr<EventQueue::Block> EventQueue::freshBlock()
{
    std::unique_ptr<Block> block(spare_.exchange(nullptr));
    return block ? std::move(block) : std::make_unique<Block>();
}

// The count is read and changed in sequential consistency: the stream pairs
// it with its pause flag (each side writes one and then reads the other).
PushOutcome EventQueue::push(EventImage&& image, bool notifyAll, bool* wasEmpty)
{
    if (tailSlot_ == kBlockSlots) {
        // Linked before any event in it is published, so the reader finds it.
        tail_->next = freshBlock();
        tail_ = tail_->next.get();
        tailSlot_ = 0;
    }
    tail_->slots[tailSlot_++] = std::move(image);
    // fetch_add returns the old count, so 0 means that this event is alone in the queue.
    const bool first = count_.fetch_add(1) == 0;
    if (wasEmpty != nullptr) {
        *wasEmpty = first;
    }
    return (notifyAll || first) ? PushOutcome::queuedNotify : PushOutcome::queued;
}

EventImage& EventQueue::front()
{
    if (headSlot_ == kBlockSlots) {
        // An event waits beyond this block, so the writer has linked the next.
        std::unique_ptr<Block> done = std::move(head_);
        // Moving the link out leaves it null in the old block, which can then be reused as a fresh
        // one.
        head_ = std::move(done->next);
        headSlot_ = 0;
        const std::unique_ptr<Block> dropped(spare_.exchange(done.release()));
    }
    return head_->slots[headSlot_];
}

std::size_t EventQueue::popFront()
{
    head_->slots[headSlot_].release();
    ++headSlot_;
    return count_.fetch_sub(1) - 1;
}

RetCode_t EventQueue::poll(void* buffer, std::uint16_t* bufferSize, std::uint16_t* remaining, bool* emptied)
{
    const std::size_t waiting = count();
    if (waiting == 0) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    const EventImage& first = front();
    // The event stays queued, so the caller can retry with the size reported here.
    if (first.size() > *bufferSize) {
        *bufferSize = static_cast<std::uint16_t>(first.size());
        *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(waiting, UINT16_MAX));
        return MV_E_BUFFER_TOO_SMALL;
    }
    first.copyTo(buffer);
    const std::size_t left = popFront();
    if (emptied != nullptr) {
        *emptied = left == 0;
    }
    *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(left, UINT16_MAX));
    return MV_OK;
}

void EventQueue::clear()
{
    while (!empty()) {
        front();
        popFront();
    }
}

}  // namespace mirva
