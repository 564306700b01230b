#include "event_image.h"

#include <algorithm>
#include <cstring>

namespace mirva {

EventImage::EventImage(const CSTAEvent_t& record) : bytes_(sizeof(CSTAEvent_t)) {
    std::memcpy(bytes_.data(), &record, sizeof record);
}

EventImage::EventImage(const CSTAEvent_t& record, const MvConnectionList_t& list,
                       std::span<const MvConnectionListEntry_t> entries)
    : bytes_(sizeof(CSTAEvent_t) + entries.size_bytes()) {
    const auto* base = reinterpret_cast<const std::byte*>(&record);
    const auto* where = reinterpret_cast<const std::byte*>(&list);
    list_offset_ = static_cast<std::size_t>(where - base);
    std::memcpy(bytes_.data(), &record, sizeof record);
    if (!entries.empty()) {
        std::memcpy(bytes_.data() + sizeof(CSTAEvent_t), entries.data(), entries.size_bytes());
    }
}

void EventImage::CopyTo(void* buffer) const {
    auto* out = static_cast<std::byte*>(buffer);
    std::memcpy(out, bytes_.data(), bytes_.size());
    if (list_offset_ != 0) {
        MvConnectionList_t list;
        std::memcpy(&list, out + list_offset_, sizeof list);
        list.entries = list.count > 0 ? reinterpret_cast<MvConnectionListEntry_t*>(out + sizeof(CSTAEvent_t)) : nullptr;
        std::memcpy(out + list_offset_, &list, sizeof list);
    }
}

const CSTAEvent_t& EventImage::Record() const { return *reinterpret_cast<const CSTAEvent_t*>(bytes_.data()); }

PushOutcome EventQueue::Push(EventImage image, bool notify_all) {
    const bool was_empty = events_.empty();
    events_.push_back(std::move(image));
    return (notify_all || was_empty) ? PushOutcome::QueuedNotify : PushOutcome::Queued;
}

RetCode_t EventQueue::Poll(void* buffer, std::uint16_t* buffer_size, std::uint16_t* remaining) {
    if (events_.empty()) {
        *remaining = 0;
        return MV_E_NO_EVENT;
    }
    const auto& first = events_.front();
    if (first.Size() > *buffer_size) {
        *buffer_size = static_cast<std::uint16_t>(first.Size());
        *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(events_.size(), UINT16_MAX));
        return MV_E_BUFFER_TOO_SMALL;
    }
    first.CopyTo(buffer);
    events_.pop_front();
    *remaining = static_cast<std::uint16_t>(std::min<std::size_t>(events_.size(), UINT16_MAX));
    return MV_OK;
}

}  // namespace mirva
