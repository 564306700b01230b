#include "fair_login_queue.h"

#include <sodium.h>

#include <algorithm>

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
    if (full()) {
        dropGone();
    }
    if (full()) {
        return false;
    }
    auto& line = waiting_[check.address];
    if (line.empty()) {
        turns_.push_back(check.address);
    }
    line.push_back(std::move(check));
    ++size_;
    return true;
}

void FairLoginQueue::dropGone()
{
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto& line = it->second;
        const auto gone = std::remove_if(line.begin(), line.end(), [](PasswordCheck& c) {
            if (!c.link.expired()) {
                return false;
            }
            sodium_memzero(c.password.data(), c.password.size());
            return true;
        });
        const auto count = static_cast<std::size_t>(line.end() - gone);
        line.erase(gone, line.end());
        size_ -= count;
        dropped_ += count;
        if (line.empty()) {
            turns_.erase(std::find(turns_.begin(), turns_.end(), it->first));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<PasswordCheck> FairLoginQueue::pop()
{
    for (auto turn = turns_.begin(); turn != turns_.end();) {
        if (hashing_.count(*turn) != 0) {
            ++turn;
            continue;
        }
        const std::string address = std::move(*turn);
        turns_.erase(turn);
        auto it = waiting_.find(address);
        PasswordCheck check = std::move(it->second.front());
        it->second.pop_front();
        --size_;
        if (it->second.empty()) {
            waiting_.erase(it);
        } else {
            turns_.push_back(address);
        }
        if (check.link.expired()) {
            sodium_memzero(check.password.data(), check.password.size());
            ++dropped_;
            turn = turns_.begin();  // the order changed; look again from the front
            continue;
        }
        hashing_.insert(address);
        return check;
    }
    return std::nullopt;
}

void FairLoginQueue::finished(const std::string& address) { hashing_.erase(address); }

bool FairLoginQueue::ready() const
{
    return std::any_of(turns_.begin(), turns_.end(),
                       [this](const std::string& address) { return hashing_.count(address) == 0; });
}

}  // namespace halvern
