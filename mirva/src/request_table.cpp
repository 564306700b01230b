/*
 * Keeps one slot per invoke ID, so an ID is the index of its entry. allocate fills a slot; answer,
 * release or a second expiry empties it. outstanding_ changes only for application requests and
 * falls once for each: when it is answered, released or first expires.
 */
#include "request_table.h"

namespace mirva {

std::optional<csta::InvokeId> RequestTable::allocate(RequestKind kind, InvokeID_t appInvokeId, Clock::time_point now)
{
    // Tries each ID once, starting after the last one handed out and wrapping to 0 after the
    // highest.
    for (std::size_t tries = 0; tries <= csta::kMaxRequestInvokeId; ++tries) {
        const auto id = nextInvokeId_;
        nextInvokeId_ = static_cast<csta::InvokeId>(id == csta::kMaxRequestInvokeId ? 0 : id + 1);
        if (!entries_[id].used) {
            entries_[id] = Entry{true, false, kind, appInvokeId, now + timeout_};
            if (!isLibraryRequest(kind)) {
                ++outstanding_;
            }
            return id;
        }
    }
    return std::nullopt;
}

void RequestTable::release(csta::InvokeId invokeId)
{
    auto& entry = entries_.at(invokeId);
    // An expired request has already left the count.
    if (entry.used && !entry.expired && !isLibraryRequest(entry.kind)) {
        --outstanding_;
    }
    entry = Entry{};
}

std::optional<RequestTable::Request> RequestTable::answer(csta::InvokeId invokeId)
{
    if (invokeId > csta::kMaxRequestInvokeId || !entries_[invokeId].used) {
        return std::nullopt;
    }
    const Entry entry = entries_[invokeId];
    entries_[invokeId] = Entry{};
    if (entry.expired) {
        return std::nullopt;
    }
    if (!isLibraryRequest(entry.kind)) {
        --outstanding_;
    }
    return Request{entry.kind, entry.appInvokeId};
}

std::optional<RequestTable::Clock::time_point> RequestTable::nextDeadline() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& entry : entries_) {
        // Expired entries are included, since their IDs are due to be freed at the deadline.
        if (entry.used && !isLibraryRequest(entry.kind) && (!earliest || entry.deadline < *earliest)) {
            earliest = entry.deadline;
        }
    }
    return earliest;
}

std::vector<InvokeID_t> RequestTable::expire(Clock::time_point now)
{
    std::vector<InvokeID_t> failed;
    for (auto& entry : entries_) {
        if (!entry.used || isLibraryRequest(entry.kind) || entry.deadline > now) {
            continue;
        }
        // With a 5 s timeout, a request made at 0 s and swept on time fails at 5 s and gives up
        // its ID at 10 s.
        if (entry.expired) {
            entry = Entry{};  // no late answer came either
            continue;
        }
        entry.expired = true;
        entry.deadline = now + timeout_;
        --outstanding_;
        failed.push_back(entry.appInvokeId);
    }
    return failed;
}

}  // namespace mirva
