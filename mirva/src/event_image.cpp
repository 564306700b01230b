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
    list_offset_ = static_cast<std::size_t>(where - base);
}

void EventImage::Reset() noexcept
{
    std::memset(&record_, 0, sizeof record_);
    entries_.clear();
    list_offset_ = 0;
}

std::vector<MvConnectionListEntry_t>& EventImage::List(const MvConnectionList_t& list)
{
    const auto* base = reinterpret_cast<const std::byte*>(&record_);
    const auto* where = reinterpret_cast<const std::byte*>(&list);
    list_offset_ = static_cast<std::size_t>(where - base);
    return entries_;
}

void EventImage::CopyTo(void* buffer) const
{
    auto* out = static_cast<std::byte*>(buffer);
    std::memcpy(out, &record_, sizeof record_);
    if (list_offset_ == 0) {
        return;
    }
    if (!entries_.empty()) {
        std::memcpy(out + sizeof(CSTAEvent_t), entries_.data(), entries_.size() * sizeof(MvConnectionListEntry_t));
    }
    MvConnectionList_t list;
    std::memcpy(&list, out + list_offset_, sizeof list);
    list.entries = list.count > 0 ? reinterpret_cast<MvConnectionListEntry_t*>(out + sizeof(CSTAEvent_t)) : nullptr;
    std::memcpy(out + list_offset_, &list, sizeof list);
}

void EventImage::Release() noexcept
{
    std::vector<MvConnectionListEntry_t>().swap(entries_);
    list_offset_ = 0;
}

EventQueue::EventQueue(std::size_t capacity) : capacity_(capacity)
{
    slots_.resize(std::min(capacity + 1, kInitialSlots));
}

void EventQueue::Grow()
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

PushOutcome EventQueue::Push(EventImage&& image, bool notify_all)
{
    const bool was_empty = count_ == 0;
    if (count_ == slots_.size()) {
        Grow();
    }
    slots_[(head_ + count_) % slots_.size()] = std::move(image);
    ++count_;
    return (notify_all || was_empty) ? PushOutcome::QueuedNotify : PushOutcome::Queued;
}

RetCode_t EventQueue::Poll(void* buffer, std::uint16_t* buffer_size, std::uint16_t* remaining)
{
    if (count_ == 0) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    auto& first = slots_[head_];
    if (first.Size() > *buffer_size) {
        *buffer_size = static_cast<std::uint16_t>(first.Size());
        *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(count_, UINT16_MAX));
        return MV_E_BUFFER_TOO_SMALL;
    }
    first.CopyTo(buffer);
    first.Release();
    head_ = (head_ + 1) % slots_.size();
    --count_;
    *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(count_, UINT16_MAX));
    return MV_OK;
}

void EventQueue::Clear()
{
    for (std::size_t i = 0; i < count_; ++i) {
        slots_[(head_ + i) % slots_.size()].Release();
    }
    head_ = 0;
    count_ = 0;
}

}  // namespace mirva
