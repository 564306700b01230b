#include "connection_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvern {
namespace {

using Refusal = ConnectionLimits::Refusal;

TEST(ConnectionLimits, OneAddressCannotFillTheSwitchForAnother)
{
    ConnectionLimits limits(10, 4);
    std::vector<ConnectionLimits::Ticket> held(12);
    std::vector<Refusal> fromAttacker;
    fromAttacker.reserve(5);
    for (int i = 0; i < 5; ++i) {
        fromAttacker.push_back(limits.admit("10.0.0.1", held[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(fromAttacker,
              (std::vector<Refusal>{Refusal::none, Refusal::none, Refusal::none, Refusal::none, Refusal::address}));
    // Logged-in links no longer count against their address.
    held[0].loggedIn();
    held[1].loggedIn();
    EXPECT_EQ(limits.admit("10.0.0.1", held[4]), Refusal::none);
    EXPECT_EQ(limits.admit("10.0.0.1", held[5]), Refusal::none);
    EXPECT_EQ(limits.awaitingLogin("10.0.0.1"), 4u);
    // Six links: the last four places are kept for addresses holding no
    // link awaiting its login.
    EXPECT_EQ(limits.admit("10.0.0.2", held[6]), Refusal::none);
    EXPECT_EQ(limits.admit("10.0.0.2", held[7]), Refusal::keptForOthers);
    EXPECT_EQ(limits.admit("10.0.0.3", held[7]), Refusal::none);
    EXPECT_EQ(limits.admit("10.0.0.4", held[8]), Refusal::none);
    EXPECT_EQ(limits.admit("10.0.0.5", held[9]), Refusal::none);
    EXPECT_EQ(limits.admit("10.0.0.6", held[10]), Refusal::total);
    EXPECT_EQ(limits.total(), 10u);
}

TEST(ConnectionLimits, ClosedLinksGiveTheirPlacesBack)
{
    ConnectionLimits limits(3, 2);
    ConnectionLimits::Ticket a, b, c;
    ASSERT_EQ(limits.admit("10.0.0.1", a), Refusal::none);
    ASSERT_EQ(limits.admit("10.0.0.1", b), Refusal::none);
    ASSERT_EQ(limits.admit("10.0.0.1", c), Refusal::address);
    b.loggedIn();
    b = ConnectionLimits::Ticket();  // closed after its login
    a = ConnectionLimits::Ticket();  // closed before it
    EXPECT_EQ(limits.total(), 0u);
    EXPECT_EQ(limits.awaitingLogin("10.0.0.1"), 0u);
    ConnectionLimits::Ticket moved;
    ASSERT_EQ(limits.admit("10.0.0.1", moved), Refusal::none);
    {
        ConnectionLimits::Ticket elsewhere(std::move(moved));
        EXPECT_EQ(limits.total(), 1u);
    }
    EXPECT_EQ(limits.total(), 0u);
}

}  // namespace
}  // namespace halvern
