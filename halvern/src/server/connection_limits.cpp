#include "connection_limits.h"

#include <algorithm>
#include <unordered_map>

namespace halvern {

struct ConnectionLimits::Ticket::Counts {
    std::size_t total = 0;
    std::unordered_map<std::string, std::size_t> awaitingLogin;  // only addresses with such links
};

ConnectionLimits::Ticket::Ticket(std::shared_ptr<Counts> counts, std::string address)
    : counts_(std::move(counts)), address_(std::move(address))
{}

ConnectionLimits::Ticket& ConnectionLimits::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        release();
        counts_ = std::move(other.counts_);
        address_ = std::move(other.address_);
        awaitingLogin_ = other.awaitingLogin_;
    }
    return *this;
}

ConnectionLimits::Ticket::~Ticket() { release(); }

void ConnectionLimits::Ticket::loggedIn()
{
    if (!counts_ || !awaitingLogin_) {
        return;
    }
    awaitingLogin_ = false;
    auto it = counts_->awaitingLogin.find(address_);
    if (it != counts_->awaitingLogin.end() && --it->second == 0) {
        counts_->awaitingLogin.erase(it);
    }
}

void ConnectionLimits::Ticket::release()
{
    if (!counts_) {
        return;
    }
    loggedIn();
    --counts_->total;
    counts_.reset();
}

ConnectionLimits::ConnectionLimits(std::size_t maxTotal, std::size_t maxLoginLinksPerAddress)
    : counts_(std::make_shared<Ticket::Counts>()), maxTotal_(maxTotal), perAddress_(maxLoginLinksPerAddress),
      keptForOthers_(std::min(maxLoginLinksPerAddress, maxTotal / 2))
{}

ConnectionLimits::Refusal ConnectionLimits::admit(std::string_view address, Ticket& ticket)
{
    if (counts_->total >= maxTotal_) {
        return Refusal::total;
    }
    const std::size_t waiting = awaitingLogin(address);
    if (waiting >= perAddress_) {
        return Refusal::address;
    }
    if (waiting > 0 && counts_->total >= maxTotal_ - keptForOthers_) {
        return Refusal::keptForOthers;
    }
    ++counts_->total;
    ++counts_->awaitingLogin[std::string(address)];
    ticket = Ticket(counts_, std::string(address));
    return Refusal::none;
}

std::size_t ConnectionLimits::total() const { return counts_->total; }

std::size_t ConnectionLimits::awaitingLogin(std::string_view address) const
{
    auto it = counts_->awaitingLogin.find(std::string(address));
    return it == counts_->awaitingLogin.end() ? 0 : it->second;
}

}  // namespace halvern
