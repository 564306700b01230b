#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace halvern {

// Counts the switch's links: in total, and until they have logged in, in a
// share of their own (so that links awaiting their login never take the
// places of sessions) and per source address. When the share or an
// address's part of it is full, a new link displaces a waiting one rather
// than being refused, so that holding a link buys an attacker nothing. The
// link that gives way is the one standing lowest (see Standing), of those
// the address holding the most, of those the oldest. A clean login under
// check never gives way; a link displaced while it waits for the throttle
// has spent its guess without learning anything.
class ConnectionLimits {
public:
    struct Settings {
        std::size_t maxTotal;
        std::size_t maxLoginLinks;
        std::size_t maxLoginLinksPerAddress;
    };
    explicit ConnectionLimits(const Settings& settings);

    enum class Refusal { none, total, loginLinks, address };

    // Where a link waiting for its login stands, lowest first: a suspect
    // login waiting for the throttle or for the clean ones' checks; a link
    // refused once and waiting to try again; a new link that has sent no
    // login yet (it gives way after those, so that churning guessers cannot
    // push out a login still on its way); a clean login under check, which
    // never gives way.
    enum class Standing { suspect, refused, fresh, checking };

    // One admitted link's place; given back when destroyed. Holds the
    // counts alive, so it may outlive the ConnectionLimits.
    class Ticket {
    public:
        Ticket();
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // Where the link stands now (fresh when admitted).
        void standing(Standing now);
        // The link has logged in: it leaves the share for logins.
        void loggedIn();

    private:
        friend class ConnectionLimits;
        struct Counts;
        struct Entry;
        Ticket(std::shared_ptr<Counts> counts, std::unique_ptr<Entry> entry);
        void release();

        std::shared_ptr<Counts> counts_;
        std::unique_ptr<Entry> entry_;
    };

    // Admits a link from `address` into `ticket`, or says why not. Making
    // room may displace a waiting link: its `onDisplaced` runs, after its
    // place has been given to the new link.
    Refusal admit(std::string_view address, std::function<void()> onDisplaced, Ticket& ticket);

    std::size_t total() const;
    std::size_t awaitingLogin() const;
    std::size_t awaitingLogin(std::string_view address) const;
    // Links displaced so far.
    std::size_t displaced() const;

private:
    std::shared_ptr<Ticket::Counts> counts_;
    Settings settings_;
};

}  // namespace halvern
