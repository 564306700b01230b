#include "fair_login_queue.h"

#include <sodium.h>

namespace halvern {

FairLoginQueue::FairLoginQueue(std::size_t maxQueued, std::size_t maxPerAddress)
    : maxQueued_(maxQueued), maxPerAddress_(maxPerAddress)
{}

bool FairLoginQueue::push(PasswordCheck& check)
{
    if (size_ >= maxQueued_)
        return false;
    auto& line = waiting_[check.address];
    if (line.size() >= maxPerAddress_)
        return false;
    if (line.empty())
        turns_.push_back(check.address);
    line.push_back(std::move(check));
    ++size_;
    return true;
}

std::optional<PasswordCheck> FairLoginQueue::pop()
{
    while (!turns_.empty()) {
        const std::string address = std::move(turns_.front());
        turns_.pop_front();
        auto it = waiting_.find(address);
        if (it == waiting_.end())
            continue;
        PasswordCheck check = std::move(it->second.front());
        it->second.pop_front();
        --size_;
        if (it->second.empty())
            waiting_.erase(it);
        else
            turns_.push_back(address);
        if (check.link.expired()) {
            sodium_memzero(check.password.data(), check.password.size());
            ++dropped_;
            continue;
        }
        return check;
    }
    return std::nullopt;
}

}  // namespace halvern
