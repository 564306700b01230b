// The connection limits: a share of the links for those awaiting their
// login, apart from the sessions', where a newcomer displaces the waiting
// link standing lowest, of those the oldest of the address that holds the
// most, never one whose clean login is being checked.

#include "connection_limits.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace halvern {
namespace {

using Refusal = ConnectionLimits::Refusal;
using Standing = ConnectionLimits::Standing;

// Links admitted in order, each remembering whether it was displaced.
class Links {
public:
    explicit Links(const ConnectionLimits::Settings& settings) : limits(settings) {}

    Refusal open(const std::string& address)
    {
        const std::size_t index = tickets.size();
        tickets.emplace_back();
        displaced.push_back(false);
        return limits.admit(
            address, [this, index] { displaced[index] = true; }, tickets.back());
    }
    std::vector<std::size_t> displacedLinks() const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < displaced.size(); ++i) {
            if (displaced[i]) {
                out.push_back(i);
            }
        }
        return out;
    }

    ConnectionLimits limits;
    std::deque<ConnectionLimits::Ticket> tickets;  // stable while more are added
    std::vector<bool> displaced;
};

TEST(ConnectionLimits, AFullShareMakesRoomByDisplacingTheLargestHoldersOldestLink)
{
    Links links({.maxTotal = 10, .maxLoginLinks = 4, .maxLoginLinksPerAddress = 3});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 0
    ASSERT_EQ(links.open("10.0.0.2"), Refusal::none);  // 1
    ASSERT_EQ(links.open("10.0.0.2"), Refusal::none);  // 2
    ASSERT_EQ(links.open("10.0.0.3"), Refusal::none);  // 3
    // 10.0.0.2 holds the most: its oldest gives way, though 0 is older.
    EXPECT_EQ(links.open("10.0.0.4"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{1}));
    // Now every address holds one: the oldest overall gives way.
    EXPECT_EQ(links.open("10.0.0.5"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(links.limits.awaitingLogin(), 4U);
    EXPECT_EQ(links.limits.total(), 4U);
    EXPECT_EQ(links.limits.displaced(), 2U);
}

TEST(ConnectionLimits, AFullAddressDisplacesOnlyItsOwnLinks)
{
    Links links({.maxTotal = 10, .maxLoginLinks = 8, .maxLoginLinksPerAddress = 2});
    ASSERT_EQ(links.open("10.0.0.9"), Refusal::none);  // 0: older, elsewhere
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 1
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 2
    EXPECT_EQ(links.open("10.0.0.1"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(links.limits.awaitingLogin("10.0.0.1"), 2U);
}

TEST(ConnectionLimits, LinksWhoseLoginIsBeingCheckedAreNeverDisplaced)
{
    Links links({.maxTotal = 10, .maxLoginLinks = 2, .maxLoginLinksPerAddress = 2});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    links.tickets[0].standing(Standing::checking);
    links.tickets[1].standing(Standing::checking);
    EXPECT_EQ(links.open("10.0.0.1"), Refusal::address);
    EXPECT_EQ(links.open("10.0.0.2"), Refusal::loginLinks);
    // Answered and waiting again: it may give way once more.
    links.tickets[1].standing(Standing::refused);
    EXPECT_EQ(links.open("10.0.0.2"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{1}));
}

// Guessers that churn through the share must not push out a login that
// is still on its way: suspects go first, then links refused once, and
// only then new links, oldest first, whatever their age.
TEST(ConnectionLimits, SuspectsAndRefusedLinksGiveWayBeforeNewOnes)
{
    Links links({.maxTotal = 10, .maxLoginLinks = 3, .maxLoginLinksPerAddress = 3});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 0: new, oldest
    ASSERT_EQ(links.open("10.0.0.2"), Refusal::none);  // 1: refused once
    ASSERT_EQ(links.open("10.0.0.3"), Refusal::none);  // 2: suspect, newest
    links.tickets[1].standing(Standing::refused);
    links.tickets[2].standing(Standing::suspect);
    ASSERT_EQ(links.open("10.0.0.4"), Refusal::none);  // 3
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{2}));
    ASSERT_EQ(links.open("10.0.0.5"), Refusal::none);  // 4
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(links.open("10.0.0.6"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{0, 1, 2}));
}

// Within one address's part, too, the suspect gives way before a new link.
TEST(ConnectionLimits, AFullAddressDisplacesItsSuspectFirst)
{
    Links links({.maxTotal = 10, .maxLoginLinks = 8, .maxLoginLinksPerAddress = 2});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 0: new
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // 1: suspect
    links.tickets[1].standing(Standing::suspect);
    EXPECT_EQ(links.open("10.0.0.1"), Refusal::none);
    EXPECT_EQ(links.displacedLinks(), (std::vector<std::size_t>{1}));
}

TEST(ConnectionLimits, LoggedInLinksLeaveTheShareAndCountOnlyInTheTotal)
{
    Links links({.maxTotal = 4, .maxLoginLinks = 2, .maxLoginLinksPerAddress = 2});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    links.tickets[0].loggedIn();
    links.tickets[1].loggedIn();
    EXPECT_EQ(links.limits.awaitingLogin(), 0U);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    links.tickets[2].loggedIn();
    // Four links in all: the total binds before the share does.
    EXPECT_EQ(links.open("10.0.0.2"), Refusal::total);
    EXPECT_TRUE(links.displacedLinks().empty());
}

TEST(ConnectionLimits, ClosedAndDisplacedLinksGiveTheirPlacesBackOnce)
{
    Links links({.maxTotal = 3, .maxLoginLinks = 2, .maxLoginLinksPerAddress = 2});
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);
    ASSERT_EQ(links.open("10.0.0.1"), Refusal::none);  // displaces link 0
    EXPECT_EQ(links.limits.total(), 2U);
    links.tickets[0] = ConnectionLimits::Ticket();  // the displaced link goes: nothing more to give back
    EXPECT_EQ(links.limits.total(), 2U);
    links.tickets[1].loggedIn();
    links.tickets[1] = ConnectionLimits::Ticket();  // closed after its login
    links.tickets[2] = ConnectionLimits::Ticket();  // closed before it
    EXPECT_EQ(links.limits.total(), 0U);
    EXPECT_EQ(links.limits.awaitingLogin("10.0.0.1"), 0U);
    ConnectionLimits::Ticket moved;
    ASSERT_EQ(links.limits.admit("10.0.0.1", {}, moved), Refusal::none);
    {
        ConnectionLimits::Ticket elsewhere(std::move(moved));
        EXPECT_EQ(links.limits.total(), 1U);
    }
    EXPECT_EQ(links.limits.total(), 0U);
}

}  // namespace
}  // namespace halvern
