/*
 * Holds password checks in one line per address and hands them out by rank and turn. push()
 * appends to the address's line and gives the address a turn when the line was empty; pop() takes
 * a check through takeNext() and marks its address as busy until finished() is called. An address
 * has exactly one entry in turns_ while it has a line in waiting_, and size_ is the sum of all
 * lines; each method has to keep both true.
 */
#include "fair_login_queue.h"

#include <sodium.h>

#include <algorithm>
#include <iterator>

namespace halvern {

FairLoginQueue::FairLoginQueue(std::size_t maxQueued, std::size_t maxPerAddress)
    : maxQueued_(maxQueued), maxPerAddress_(maxPerAddress)
{}

bool FairLoginQueue::push(PasswordCheck& check)
{
    auto full = [&] {
        auto it = waiting_.find(check.address);
        return size_ >= maxQueued_ || (it != waiting_.end() && it->second.size() >= maxPerAddress_);
    };
    // Clearing dead checks scans every line, so it is done only when the limits would otherwise
    // turn this check away.
    if (full()) {
        dropGone();
    }
    if (full()) {
        return false;
    }
    auto& line = waiting_[check.address];
    line.push_back(std::move(check));
    if (line.size() == 1) {
        // The check has been moved from by now, so the address is read from its new place in the
        // line.
        takeTurn(line.front().address, line);
    }
    ++size_;
    return true;
}

void FairLoginQueue::takeTurn(const std::string& address, const std::deque<PasswordCheck>& line, bool rejoining)
{
    // A rank past the end shares the last turns: with three ranks, 5 becomes 2.
    Turns& turns = turns_[std::min<std::size_t>(line.front().rank, kRanks - 1)];
    // takeNext() has already removed this address. With 9 waiting it served the newest and left 8,
    // so the address goes to the old end; at the new end it would be picked again at once.
    if (rejoining && turns.size() >= kBacklog) {
        turns.push_front(address);
    } else {
        turns.push_back(address);
    }
}

void FairLoginQueue::leaveTurns(const std::string& address)
{
    for (Turns& turns : turns_) {
        if (auto it = std::find(turns.begin(), turns.end(), address); it != turns.end()) {
            turns.erase(it);
            return;
        }
    }
}

void FairLoginQueue::dropGone()
{
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto& line = it->second;
        const auto gone = std::remove_if(line.begin(), line.end(), [](PasswordCheck& c) {
            if (!c.link.expired()) {
                return false;
            }
            // Wiped before remove_if moves kept checks over it; the tail it leaves no longer holds
            // the dropped ones.
            sodium_memzero(c.password.data(), c.password.size());
            return true;
        });
        const auto count = static_cast<std::size_t>(line.end() - gone);
        line.erase(gone, line.end());
        size_ -= count;
        dropped_ += count;
        if (count != 0) {
            leaveTurns(it->first);  // its front, and so its rank, may have changed
            if (!line.empty()) {
                takeTurn(it->first, line);
            }
        }
        if (line.empty()) {
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<PasswordCheck> FairLoginQueue::takeNext()
{
    auto free = [this](const std::string& address) { return hashing_.count(address) == 0; };
    for (Turns& turns : turns_) {
        Turns::iterator turn;
        if (turns.size() > kBacklog) {
            const auto newest = std::find_if(turns.rbegin(), turns.rend(), free);
            // A reverse iterator's base() is one past its element, hence the step back to get an
            // iterator that erase() accepts.
            turn = newest == turns.rend() ? turns.end() : std::prev(newest.base());
        } else {
            turn = std::find_if(turns.begin(), turns.end(), free);
        }
        if (turn == turns.end()) {
            continue;
        }
        const std::string address = std::move(*turn);
        turns.erase(turn);
        // The lookup needs no end check, because an address in turns_ always has a non-empty line.
        auto it = waiting_.find(address);
        PasswordCheck check = std::move(it->second.front());
        it->second.pop_front();
        --size_;
        if (it->second.empty()) {
            waiting_.erase(it);
        } else {
            takeTurn(address, it->second, true);
        }
        return check;
    }
    return std::nullopt;
}

std::optional<PasswordCheck> FairLoginQueue::pop()
{
    // Each round removes one check, so the loop ends. A dropped check does not mark its address as
    // busy, which leaves that address's next check free to be taken.
    while (auto check = takeNext()) {
        if (!check->link.expired()) {
            hashing_.insert(check->address);
            return check;
        }
        sodium_memzero(check->password.data(), check->password.size());
        ++dropped_;
    }
    return std::nullopt;
}

void FairLoginQueue::finished(const std::string& address) { hashing_.erase(address); }

bool FairLoginQueue::ready() const
{
    // Links are not looked at here, so pop() may still come back empty after a true result when
    // the waiting checks' links have all gone.
    return std::any_of(turns_.begin(), turns_.end(), [this](const Turns& turns) {
        return std::any_of(turns.begin(), turns.end(),
                           [this](const std::string& address) { return hashing_.count(address) == 0; });
    });
}

}  // namespace halvern
