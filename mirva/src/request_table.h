// The requests a stream has sent and not yet seen answered: which invoke ID
// each one has, what it asked for, and when it is given up.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include <csta/message.hpp>
#include <mirva/mirva.h>

#include "request_kind.h"

namespace mirva {

class RequestTable {
public:
    using Clock = std::chrono::steady_clock;

    struct Request {
        RequestKind kind = RequestKind::monitor;
        InvokeID_t appInvokeId = 0;
    };

    // `limit`: how many of the application's requests may be outstanding;
    // `timeout`: how long one may wait for its answer.
    RequestTable(std::size_t limit, std::chrono::milliseconds timeout) : limit_(limit), timeout_(timeout) {}

    // Whether the application has as many requests outstanding as it may.
    bool full() const { return outstanding_ >= limit_; }

    // A free invoke ID for a new request, taken from where the last one was
    // found so that IDs are not reused sooner than need be; nothing when
    // every ID is taken.
    std::optional<csta::InvokeId> allocate(RequestKind kind, InvokeID_t appInvokeId, Clock::time_point now);
    // Gives back the ID of a request that was never sent.
    void release(csta::InvokeId invokeId);

    // The request that `invoke_id` answers, taken off the table. Nothing
    // when no request has that ID, or when it has already failed for want
    // of an answer (the late answer is to be dropped; the ID is free again).
    std::optional<Request> answer(csta::InvokeId invokeId);

    // The earliest time at which one of the application's requests is due.
    std::optional<Clock::time_point> nextDeadline() const;
    // Fails the application's requests that are due at `now` and returns
    // their application invoke IDs, in table order. A failed request keeps
    // its ID for one more timeout, so that a late answer is recognised and
    // dropped rather than taken for the answer to a newer request.
    std::vector<InvokeID_t> expire(Clock::time_point now);

private:
    struct Entry {
        bool used = false;
        // Failed for want of an answer: the ID stays taken until the late
        // answer comes (and is dropped) or `deadline` passes once more.
        bool expired = false;
        RequestKind kind = RequestKind::monitor;
        InvokeID_t appInvokeId = 0;
        Clock::time_point deadline{};  // application requests only
    };

    std::size_t limit_;
    std::chrono::milliseconds timeout_;
    std::array<Entry, csta::kMaxRequestInvokeId + 1> entries_{};
    std::size_t outstanding_ = 0;  // application requests among entries_, not expired
    csta::InvokeId nextInvokeId_ = 0;
};

}  // namespace mirva
