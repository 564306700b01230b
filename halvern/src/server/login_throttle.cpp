#include "login_throttle.h"

#include <algorithm>

namespace halvern {
namespace {

constexpr auto kFailureMemory = std::chrono::minutes(10);
// Where a name has logged in, its owner is not slowed by guesses elsewhere.
constexpr auto kLoggedInMemory = std::chrono::hours(24);
// An address shared by several users (a NAT, a terminal server) may see a
// few mistakes before the address as a whole is slowed; one name from one
// address is slowed from its first failure.
constexpr unsigned kAddressFailuresFree = 8;
// A name's owner may mistype a few times from several desks before the
// name is slowed everywhere.
constexpr unsigned kNameFailuresFree = 4;
constexpr long long kFirstDelayMs = 250;
constexpr long long kMaxDelayMs = 8000;
constexpr unsigned kMaxCount = 1U << 20U;

long long backoffMs(unsigned failures, unsigned free)
{
    if (failures <= free) {
        return 0;
    }
    // 0.25 s, 0.5 s, 1 s, ... capped at 8 s.
    return std::min<long long>(kFirstDelayMs << std::min(failures - free - 1, 15U), kMaxDelayMs);
}

// Names come from the wire: a long one is cut.
constexpr std::size_t kMaxNameInKey = 128;

std::string pairKey(std::string_view address, std::string_view user)
{
    std::string key(address);
    key.push_back('\n');  // never part of an address
    key.append(user.substr(0, kMaxNameInKey));
    return key;
}

}  // namespace

unsigned LoginThrottle::Table::add(const std::string& key, Clock::time_point now)
{
    auto found = index_.find(key);
    if (found == index_.end()) {
        if (index_.size() >= maxEntries_ && !entries_.empty()) {
            index_.erase(entries_.back().key);
            entries_.pop_back();
        }
        entries_.push_front(Entry{key, 0, now});
        found = index_.emplace(key, entries_.begin()).first;
    } else {
        entries_.splice(entries_.begin(), entries_, found->second);
    }
    Entry& e = *found->second;
    if (now - e.last > memory_) {
        e.count = 0;
    }
    e.last = now;
    e.count = std::min(e.count + 1, kMaxCount);
    return e.count;
}

unsigned LoginThrottle::Table::count(const std::string& key, Clock::time_point now) const
{
    auto found = index_.find(key);
    if (found == index_.end() || now - found->second->last > memory_) {
        return 0;
    }
    return found->second->count;
}

void LoginThrottle::Table::erase(const std::string& key)
{
    if (auto it = index_.find(key); it != index_.end()) {
        entries_.erase(it->second);
        index_.erase(it);
    }
}

LoginThrottle::LoginThrottle(std::function<bool(std::string_view)> isUser, std::size_t maxTracked)
    : isUser_(std::move(isUser)), byAddress_(maxTracked, kFailureMemory), byAddressAndName_(maxTracked, kFailureMemory),
      byName_(maxTracked, kFailureMemory), loggedIn_(maxTracked, kLoggedInMemory)
{}

std::string LoginThrottle::nameKey(std::string_view user) const
{
    // '\n' is never part of a configured name.
    return isUser_(user) ? std::string(user) : std::string("\n");
}

std::chrono::milliseconds LoginThrottle::delay(std::string_view address, std::string_view user,
                                               Clock::time_point now) const
{
    const std::string pair = pairKey(address, user);
    const long long byPair = backoffMs(byAddressAndName_.count(pair, now), 0);
    const long long byAddress = backoffMs(byAddress_.count(std::string(address), now), kAddressFailuresFree);
    const long long byName =
        loggedIn_.count(pair, now) != 0 ? 0 : backoffMs(byName_.count(nameKey(user), now), kNameFailuresFree);
    return std::chrono::milliseconds(std::max({byPair, byAddress, byName}));
}

unsigned LoginThrottle::rank(std::string_view address, std::string_view user, Clock::time_point now) const
{
    const bool addressFailed = byAddress_.count(std::string(address), now) != 0;
    const bool nameFailed = loggedIn_.count(pairKey(address, user), now) == 0 && byName_.count(nameKey(user), now) != 0;
    return (addressFailed ? 1U : 0U) + (nameFailed ? 1U : 0U);
}

void LoginThrottle::failed(std::string_view address, std::string_view user, Clock::time_point now)
{
    byAddress_.add(std::string(address), now);
    byAddressAndName_.add(pairKey(address, user), now);
    byName_.add(nameKey(user), now);
}

void LoginThrottle::succeeded(std::string_view address, std::string_view user, Clock::time_point now)
{
    const std::string pair = pairKey(address, user);
    byAddressAndName_.erase(pair);
    loggedIn_.add(pair, now);
}

std::chrono::milliseconds LoginThrottle::maxDelay() { return std::chrono::milliseconds(kMaxDelayMs); }

std::size_t LoginThrottle::tracked() const
{
    return byAddress_.size() + byAddressAndName_.size() + byName_.size() + loggedIn_.size();
}

}  // namespace halvern
