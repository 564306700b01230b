/*
 * Keeps the waiting list and the totals in one Counts block, which the limiter and its tickets
 * share through a shared_ptr. admit picks a link to displace when a login limit is reached, takes
 * it out of the counts, enters the new link and only then runs the displaced link's callback.
 * After that the ticket drives the changes: loggedIn takes the link off the waiting list, and
 * release gives back whatever it still holds. Nothing here locks, so calls that touch the same
 * Counts must not overlap.
 */
#include "connection_limits.h"

#include <unordered_map>
#include <utility>

namespace halvern {

// Owned by its ticket through a unique_ptr, so the raw pointer in the waiting list stays valid
// when the ticket is moved. position may be used only while awaiting is true.
struct ConnectionLimits::Ticket::Entry {
    std::string address;
    std::function<void()> onDisplaced;
    Standing standing = Standing::fresh;
    bool counted = true;   // holds a place in the total
    bool awaiting = true;  // listed in the share for logins
    std::list<Entry*>::iterator position;
};

struct ConnectionLimits::Ticket::Counts {
    std::size_t total = 0;
    std::size_t displaced = 0;
    std::list<Entry*> awaiting;                                  // oldest first
    std::unordered_map<std::string, std::size_t> awaitingCount;  // only addresses with such links

    void leaveShare(Entry& e)
    {
        // A link can log in or be displaced first and be released later, so a second call must
        // change nothing.
        if (!e.awaiting) {
            return;
        }
        e.awaiting = false;
        awaiting.erase(e.position);
        auto it = awaitingCount.find(e.address);
        if (it != awaitingCount.end() && --it->second == 0) {
            awaitingCount.erase(it);
        }
    }
    void leave(Entry& e)
    {
        leaveShare(e);
        if (e.counted) {
            e.counted = false;
            --total;
        }
    }
};

ConnectionLimits::Ticket::Ticket(std::shared_ptr<Counts> counts, std::unique_ptr<Entry> entry)
    : counts_(std::move(counts)), entry_(std::move(entry))
{}

ConnectionLimits::Ticket::Ticket() = default;

ConnectionLimits::Ticket::Ticket(Ticket&& other) noexcept = default;

ConnectionLimits::Ticket& ConnectionLimits::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        // Without this the old entry would be destroyed while the waiting list might still point
        // to it.
        release();
        counts_ = std::move(other.counts_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

ConnectionLimits::Ticket::~Ticket() { release(); }

void ConnectionLimits::Ticket::standing(Standing now)
{
    if (entry_) {
        entry_->standing = now;
    }
}

void ConnectionLimits::Ticket::loggedIn()
{
    if (counts_ && entry_) {
        counts_->leaveShare(*entry_);
    }
}

void ConnectionLimits::Ticket::release()
{
    if (counts_ && entry_) {
        counts_->leave(*entry_);
    }
    counts_.reset();
    entry_.reset();
}

ConnectionLimits::ConnectionLimits(const Settings& settings)
    : counts_(std::make_shared<Ticket::Counts>()), settings_(settings)
{}

ConnectionLimits::Refusal ConnectionLimits::admit(std::string_view address, std::function<void()> onDisplaced,
                                                  Ticket& ticket)
{
    Ticket::Counts& c = *counts_;
    // Which waiting link gives way, if one must (of `only` when given): the
    // lowest standing, then the address holding the most, then the oldest.
    auto victim = [&c](std::string_view only) -> Ticket::Entry* {
        Ticket::Entry* chosen = nullptr;
        std::size_t chosenHolds = 0;
        for (Ticket::Entry* e : c.awaiting) {
            if (e->standing == Standing::checking || (!only.empty() && e->address != only)) {
                continue;
            }
            const std::size_t holds = c.awaitingCount[e->address];
            // Strict comparisons over a list kept oldest first leave a tie with the older link.
            // Among fresh links, one from an address holding 3 goes before one from an address
            // holding 1, but a suspect link goes before both.
            const bool lower = chosen == nullptr || e->standing < chosen->standing ||
                               (e->standing == chosen->standing && holds > chosenHolds);
            if (lower) {
                chosen = e;
                chosenHolds = holds;
            }
        }
        return chosen;
    };
    Ticket::Entry* displace = nullptr;
    const std::size_t fromAddress = awaitingLogin(address);
    // Displacing swaps one waiting link for another, so neither the share nor the total grows and
    // the later limits need no check on this path.
    if (fromAddress >= settings_.maxLoginLinksPerAddress) {
        displace = victim(address);
        if (displace == nullptr) {
            return Refusal::address;
        }
    } else if (c.awaiting.size() >= settings_.maxLoginLinks) {
        displace = victim({});
        if (displace == nullptr) {
            return Refusal::loginLinks;
        }
    } else if (c.total >= settings_.maxTotal) {
        return Refusal::total;
    }
    std::function<void()> close;
    if (displace != nullptr) {
        // Moved out first, because running it may destroy the displaced link's ticket and with it
        // the entry.
        close = std::move(displace->onDisplaced);
        c.leave(*displace);
        ++c.displaced;
    }
    auto entry = std::make_unique<Ticket::Entry>();
    entry->address = std::string(address);
    entry->onDisplaced = std::move(onDisplaced);
    entry->position = c.awaiting.insert(c.awaiting.end(), entry.get());
    ++c.awaitingCount[entry->address];
    ++c.total;
    // The assignment releases any place the ticket held before, so a reused ticket's old place
    // still counted in the checks above.
    ticket = Ticket(counts_, std::move(entry));
    if (close) {
        close();
    }
    return Refusal::none;
}

std::size_t ConnectionLimits::total() const { return counts_->total; }

std::size_t ConnectionLimits::awaitingLogin() const { return counts_->awaiting.size(); }

std::size_t ConnectionLimits::awaitingLogin(std::string_view address) const
{
    auto it = counts_->awaitingCount.find(std::string(address));
    return it == counts_->awaitingCount.end() ? 0 : it->second;
}

std::size_t ConnectionLimits::displaced() const { return counts_->displaced; }

}  // namespace halvern
