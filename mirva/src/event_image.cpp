#include "event_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mirva {
namespace {

// Slots made up front; more as the queue fills, so that a large queue that
// is never used costs nothing.
constexpr std::size_t kInitialSlots = 64;

}  // namespace

EventImage::EventImage() { std::memset(&record_, 0, sizeof record_); }

EventImage::EventImage(const CSTAEvent_t& record) : record_(record) {}

EventImage::EventImage(const CSTAEvent_t& record, const MvConnectionList_t& list,
                       std::span<const MvConnectionListEntry_t> entries)
    : record_(record), entries_(entries.begin(), entries.end())
{
    const auto* base = reinterpret_cast<const std::byte*>(&record);
    const auto* where = reinterpret_cast<const std::byte*>(&list);
    listOffset_ = static_cast<std::size_t>(where - base);
}

void EventImage::reset() noexcept
{
    std::memset(&record_, 0, sizeof record_);
    entries_.clear();
    listOffset_ = 0;
}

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
    list.entries = list.count > 0 ? reinterpret_cast<MvConnectionListEntry_t*>(out + sizeof(CSTAEvent_t)) : nullptr;
    std::memcpy(out + listOffset_, &list, sizeof list);
}

void EventImage::release() noexcept
{
    std::vector<MvConnectionListEntry_t>().swap(entries_);
    listOffset_ = 0;
}

EventQueue::EventQueue(std::size_t capacity) : capacity_(capacity)
{
    slots_.resize(std::min(capacity + 1, kInitialSlots));
}

void EventQueue::grow()
{
    std::vector<EventImage> bigger;
    bigger.reserve(slots_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) {
        bigger.push_back(std::move(slots_[(head_ + i) % slots_.size()]));
    }
    bigger.resize(slots_.size() * 2);
    slots_ = std::move(bigger);
    head_ = 0;
}

PushOutcome EventQueue::push(EventImage&& image, bool notifyAll)
{
    const bool wasEmpty = count_ == 0;
    if (count_ == slots_.size()) {
        grow();
    }
    slots_[(head_ + count_) % slots_.size()] = std::move(image);
    ++count_;
    return (notifyAll || wasEmpty) ? PushOutcome::queuedNotify : PushOutcome::queued;
}

RetCode_t EventQueue::poll(void* buffer, std::uint16_t* bufferSize, std::uint16_t* remaining)
{
    if (count_ == 0) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    auto& first = slots_[head_];
    if (first.size() > *bufferSize) {
        *bufferSize = static_cast<std::uint16_t>(first.size());
        *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(count_, UINT16_MAX));
        return MV_E_BUFFER_TOO_SMALL;
    }
    first.copyTo(buffer);
    first.release();
    head_ = (head_ + 1) % slots_.size();
    --count_;
    *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(count_, UINT16_MAX));
    return MV_OK;
}

void EventQueue::clear()
{
    for (std::size_t i = 0; i < count_; ++i) {
        slots_[(head_ + i) % slots_.size()].release();
    }
    head_ = 0;
    count_ = 0;
}

}  // namespace mirva
