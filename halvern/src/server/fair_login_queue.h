#pragma once

#include "switch.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace halvern {

// The password checks waiting for a hashing thread, one line per source
// address. Addresses are taken by the rank of the check at the front of
// their line (logins whose address and name have no recent failures first),
// and in turns within a rank: an address with a long backlog gets one check
// done, then every other waiting address of its rank gets one. So a clean
// login waits only for the checks being hashed and for other clean logins,
// however many guessing addresses queue behind it. An address has at most
// one check being hashed at a time, so with two hashing threads another
// address never waits behind it. When more than kBacklog addresses wait in
// one rank, that rank serves its newest arrival first (an address back for
// its next turn rejoins at the old end): a burst of first logins from many
// addresses, all clean, then delays a login that arrives later only by the
// checks being hashed, and the oldest checks, whose clients are the likeliest
// to have given up, wait instead. Bounded in total and per address. Not
// thread-safe; the checker guards it.
class FairLoginQueue {
public:
    // Ranks above the last share its turns.
    static constexpr std::size_t kRanks = 3;
    // Addresses waiting in one rank beyond which it serves its newest first.
    static constexpr std::size_t kBacklog = 8;

    FairLoginQueue(std::size_t maxQueued, std::size_t maxPerAddress);

    // False when full (in total or for the check's address, after dropping
    // checks whose link has gone); the check is then left untouched for the
    // caller to answer.
    bool push(PasswordCheck& check);
    // The next check to hash: of the best rank, in turn, from an address
    // with none being hashed; checks whose link has gone are dropped on the
    // way (their passwords wiped). Empty when no such check is left. Call
    // finished() with the check's address once it has been hashed.
    std::optional<PasswordCheck> pop();
    void finished(const std::string& address);
    // Whether pop() would find a check of an address with none being hashed.
    bool ready() const;

    std::size_t size() const { return size_; }
    // Checks dropped unhashed because their link had gone.
    std::size_t dropped() const { return dropped_; }

private:
    using Turns = std::deque<std::string>;  // each address with waiting checks, once

    void dropGone();
    // The front check of the first free address of the best rank, taken out.
    std::optional<PasswordCheck> takeNext();
    // Puts the address's line into the turns of its front check's rank: at
    // the new end, or at the old end when it rejoins a backlogged rank.
    void takeTurn(const std::string& address, const std::deque<PasswordCheck>& line, bool rejoining = false);
    void leaveTurns(const std::string& address);

    std::size_t maxQueued_;
    std::size_t maxPerAddress_;
    std::unordered_map<std::string, std::deque<PasswordCheck>> waiting_;
    std::array<Turns, kRanks> turns_;  // by rank, best first
    std::unordered_set<std::string> hashing_;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace halvern
