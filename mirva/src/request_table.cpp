#include "request_table.h"

namespace mirva {

std::optional<csta::InvokeId> RequestTable::Allocate(RequestKind kind, InvokeID_t app_invoke_id, Clock::time_point now)
{
    for (std::size_t tries = 0; tries <= csta::kMaxRequestInvokeId; ++tries) {
        const auto id = next_invoke_id_;
        next_invoke_id_ = static_cast<csta::InvokeId>(id == csta::kMaxRequestInvokeId ? 0 : id + 1);
        if (!entries_[id].used) {
            entries_[id] = Entry{true, false, kind, app_invoke_id, now + timeout_};
            if (!IsLibraryRequest(kind)) {
                ++outstanding_;
            }
            return id;
        }
    }
    return std::nullopt;
}

void RequestTable::Release(csta::InvokeId invoke_id)
{
    auto& entry = entries_.at(invoke_id);
    if (entry.used && !entry.expired && !IsLibraryRequest(entry.kind)) {
        --outstanding_;
    }
    entry = Entry{};
}

std::optional<RequestTable::Request> RequestTable::Answer(csta::InvokeId invoke_id)
{
    if (invoke_id > csta::kMaxRequestInvokeId || !entries_[invoke_id].used) {
        return std::nullopt;
    }
    const Entry entry = entries_[invoke_id];
    entries_[invoke_id] = Entry{};
    if (entry.expired) {
        return std::nullopt;
    }
    if (!IsLibraryRequest(entry.kind)) {
        --outstanding_;
    }
    return Request{entry.kind, entry.app_invoke_id};
}

std::optional<RequestTable::Clock::time_point> RequestTable::NextDeadline() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& entry : entries_) {
        if (entry.used && !IsLibraryRequest(entry.kind) && (!earliest || entry.deadline < *earliest)) {
            earliest = entry.deadline;
        }
    }
    return earliest;
}

std::vector<InvokeID_t> RequestTable::Expire(Clock::time_point now)
{
    std::vector<InvokeID_t> failed;
    for (auto& entry : entries_) {
        if (!entry.used || IsLibraryRequest(entry.kind) || entry.deadline > now) {
            continue;
        }
        if (entry.expired) {
            entry = Entry{};  // no late answer came either
            continue;
        }
        entry.expired = true;
        entry.deadline = now + timeout_;
        --outstanding_;
        failed.push_back(entry.app_invoke_id);
    }
    return failed;
}

}  // namespace mirva
