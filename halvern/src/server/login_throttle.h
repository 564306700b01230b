#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvern {

// Failed logins counted three ways: per source address, per user name from
// that address, and per user name across every address, so that guesses
// from rotating addresses still slow the name they aim at. A login's
// password is checked only after the largest of the three delays, so that a
// guess costs the wait whatever its outcome, and a link cut while it waits
// has spent a guess without learning anything. The name's own delay is
// skipped at an address where that name has logged in before: its owner pays
// it at most once per address. Counts are forgotten after a quiet while; a
// full table drops its least recently used entries, never everything.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // `isUser`: whether a name is a configured user. Made-up names share one
    // count, so that a flood of them cannot push a real user's count out.
    LoginThrottle(std::function<bool(std::string_view)> isUser, std::size_t maxTracked);

    // How long a login for `user` from `address` waits before its check.
    std::chrono::milliseconds delay(std::string_view address, std::string_view user, Clock::time_point now) const;
    void failed(std::string_view address, std::string_view user, Clock::time_point now);
    // How suspect a login looks, for the order of password checks: one for
    // an address with recent failures, one for a name with recent failures
    // elsewhere (not where it has logged in before); 0 for a clean login.
    unsigned rank(std::string_view address, std::string_view user, Clock::time_point now) const;
    // Clears the count of this name at this address only, and lets the name's
    // delay pass there from now on: the name's count across addresses stays
    // until it is forgotten, so that the owner's login does not reopen the
    // name to a guesser elsewhere.
    void succeeded(std::string_view address, std::string_view user, Clock::time_point now);

    // The longest any one login waits.
    static std::chrono::milliseconds maxDelay();

    std::size_t tracked() const;

private:
    // Counts in least-recently-failed order, bounded.
    class Table {
    public:
        Table(std::size_t maxEntries, Clock::duration memory) : maxEntries_(maxEntries), memory_(memory) {}
        unsigned add(const std::string& key, Clock::time_point now);
        unsigned count(const std::string& key, Clock::time_point now) const;
        void erase(const std::string& key);
        std::size_t size() const { return index_.size(); }

    private:
        struct Entry {
            std::string key;
            unsigned count = 0;
            Clock::time_point last;
        };
        std::size_t maxEntries_;
        Clock::duration memory_;    // how long an entry outlives its last use
        std::list<Entry> entries_;  // most recent first
        std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    };

    std::string nameKey(std::string_view user) const;

    std::function<bool(std::string_view)> isUser_;
    Table byAddress_;
    Table byAddressAndName_;
    Table byName_;
    Table loggedIn_;  // the address and name pairs that have logged in
};

}  // namespace halvern
