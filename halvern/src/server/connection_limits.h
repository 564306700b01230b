#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace halvern {

// Counts the switch's links in total and, until they have logged in, per
// source address. A link is admitted while the total is below its limit and
// its address holds fewer links awaiting login than its own limit; and the
// last few places are kept for addresses holding no such link, so that one
// busy address never fills the switch for an address that has not
// misbehaved.
class ConnectionLimits {
public:
    ConnectionLimits(std::size_t maxTotal, std::size_t maxLoginLinksPerAddress);

    enum class Refusal { none, total, address, keptForOthers };

    // One admitted link's place; given back when destroyed. Holds the
    // counts alive, so it may outlive the ConnectionLimits.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept = default;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // The link has logged in: its address's limit no longer applies to it.
        void loggedIn();

    private:
        friend class ConnectionLimits;
        struct Counts;
        Ticket(std::shared_ptr<Counts> counts, std::string address);
        void release();

        std::shared_ptr<Counts> counts_;
        std::string address_;
        bool awaitingLogin_ = true;
    };

    // Admits a link from `address` into `ticket`, or says why not.
    Refusal admit(std::string_view address, Ticket& ticket);

    std::size_t total() const;
    std::size_t awaitingLogin(std::string_view address) const;

private:
    std::shared_ptr<Ticket::Counts> counts_;
    std::size_t maxTotal_;
    std::size_t perAddress_;
    std::size_t keptForOthers_;
};

}  // namespace halvern
