#pragma once

#include "switch.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace halvern {

// The password checks waiting for a hashing thread, one line per source
// address, taken in turns: an address with a long backlog gets one check
// done, then every other waiting address gets one. Bounded in total and per
// address. Not thread-safe; the checker guards it.
class FairLoginQueue {
public:
    FairLoginQueue(std::size_t maxQueued, std::size_t maxPerAddress);

    // False when full (in total or for the check's address); the check is
    // then left untouched for the caller to answer.
    bool push(PasswordCheck& check);
    // The next check to hash, in turn; checks whose link has gone are
    // dropped on the way (their passwords wiped). Empty when none is left.
    std::optional<PasswordCheck> pop();

    std::size_t size() const { return size_; }
    // Checks dropped unhashed because their link had gone.
    std::size_t dropped() const { return dropped_; }

private:
    std::size_t maxQueued_;
    std::size_t maxPerAddress_;
    std::unordered_map<std::string, std::deque<PasswordCheck>> waiting_;
    std::deque<std::string> turns_;  // each address with waiting checks, once
    std::size_t size_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace halvern
