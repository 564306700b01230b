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
// than being refused, so that holding a link buys an attacker nothing: the
// oldest link of the address that holds the most. Only links that hold no
// login under check may be displaced (those waiting for their login or for
// the login throttle); a link displaced while it waits for the throttle has
// spent its guess without learning anything.
class ConnectionLimits {
public:
    struct Settings {
        std::size_t maxTotal;
        std::size_t maxLoginLinks;
        std::size_t maxLoginLinksPerAddress;
    };
    explicit ConnectionLimits(const Settings& settings);

    enum class Refusal { none, total, loginLinks, address };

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

        // Whether another link may take this one's place: true until its
        // login is being checked, and again once it is answered.
        void displaceable(bool yes);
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
