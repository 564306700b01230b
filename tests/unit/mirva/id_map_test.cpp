// Identifier maps: numbers are never 0, stable per string, and lead back.
#include <string>

#include <gtest/gtest.h>

#include "id_map.h"

namespace mirva::test {
namespace {

TEST(NumberMap, HandsOutStableNonZeroNumbersThatLeadBack)
{
    NumberMap map;
    const auto a = map.ToNumber("0xDEAD");
    const auto b = map.ToNumber("17");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.ToNumber("0xDEAD"), a);
    EXPECT_EQ(map.ToNumber("0xdead"), map.ToNumber("0xdead"));
    EXPECT_NE(map.ToNumber("0xdead"), a);  // letter case counts
    EXPECT_EQ(map.ToWire(a), "0xDEAD");
    EXPECT_EQ(map.ToWire(b), "17");
    EXPECT_FALSE(map.ToWire(0));
    EXPECT_FALSE(map.ToWire(-1));
    EXPECT_FALSE(map.ToWire(99));
}

TEST(NumberMap, EndedStringsAreForgottenLateAndNumbersAreNeverReused)
{
    NumberMap map;
    const auto first = map.ToNumber("call-0");
    const auto again = map.ToNumber("call-again");
    map.Ended("call-0");
    map.Ended("call-again");
    map.Ended("never-seen");  // ignored
    // Still known right after its end: late events and requests find it.
    EXPECT_EQ(map.ToNumber("call-0"), first);  // and seen again: in use once more
    std::int32_t last = again;
    for (std::size_t i = 1; i <= NumberMap::kKeepEnded; ++i) {
        const auto call = "call-" + std::to_string(i + 1000);
        last = map.ToNumber(call);
        map.Ended(call);
    }
    // call-again ended more than kKeepEnded ends ago: forgotten. call-0 was
    // in use again after its end, so it stays.
    EXPECT_FALSE(map.ToWire(again));
    EXPECT_EQ(map.ToWire(first), "call-0");
    EXPECT_EQ(map.Size(), NumberMap::kKeepEnded + 1);
    // A forgotten string that comes back is a new call with a new number.
    const auto reborn = map.ToNumber("call-again");
    EXPECT_GT(reborn, last);
    EXPECT_EQ(map.ToWire(reborn), "call-again");
}

TEST(DeviceMap, ShortIdsStayThemselves)
{
    DeviceMap map;
    const std::string id(63, '4');
    EXPECT_EQ(map.ToRecord(id), id);
    EXPECT_EQ(map.ToWire(id), id);
}

TEST(DeviceMap, LongIdsGetASyntheticIdThatLeadsBack)
{
    DeviceMap map;
    const std::string first(64, '1');
    const std::string second = std::string(63, '1') + "2";
    const auto a = map.ToRecord(first);
    const auto b = map.ToRecord(second);
    EXPECT_LE(a.size(), DeviceMap::kMaxLength);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.ToRecord(first), a);
    EXPECT_EQ(map.ToWire(a), first);
    EXPECT_EQ(map.ToWire(b), second);
}

TEST(DeviceMap, RealIdsThatLookSyntheticAreMappedToo)
{
    DeviceMap map;
    const auto long_record = map.ToRecord(std::string(70, 'x'));
    // A switch device that happens to be spelled like a synthetic ID must not
    // be confused with it on the way back.
    const auto lookalike = map.ToRecord(long_record);
    EXPECT_NE(lookalike, long_record);
    EXPECT_EQ(map.ToWire(lookalike), long_record);
    EXPECT_EQ(map.ToWire(long_record), std::string(70, 'x'));
    // A synthetic-looking text the map never gave out goes out unchanged.
    EXPECT_EQ(map.ToWire("~mv999"), "~mv999");
}

}  // namespace
}  // namespace mirva::test
