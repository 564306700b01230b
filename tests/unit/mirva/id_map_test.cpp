// Identifier maps: numbers are never 0, stable per string, and lead back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "id_map.h"

namespace mirva::test {
namespace {

TEST(NumberMap, HandsOutStableNonZeroNumbersThatLeadBack)
{
    NumberMap map;
    const auto a = map.toNumber("0xDEAD");
    const auto b = map.toNumber("17");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.toNumber("0xDEAD"), a);
    EXPECT_EQ(map.toNumber("0xdead"), map.toNumber("0xdead"));
    EXPECT_NE(map.toNumber("0xdead"), a);  // letter case counts
    EXPECT_EQ(map.toWire(a), "0xDEAD");
    EXPECT_EQ(map.toWire(b), "17");
    EXPECT_FALSE(map.toWire(0));
    EXPECT_FALSE(map.toWire(-1));
    EXPECT_FALSE(map.toWire(99));
}

TEST(NumberMap, EndedStringsAreForgottenLateAndNumbersAreNeverReused)
{
    NumberMap map;
    const auto first = map.toNumber("call-0");
    const auto again = map.toNumber("call-again");
    map.ended("call-0");
    map.ended("call-again");
    map.ended("never-seen");  // ignored
    // Still known right after its end: late events and requests find it.
    EXPECT_EQ(map.toNumber("call-0"), first);  // and seen again: in use once more
    std::int32_t last = again;
    for (std::size_t i = 1; i <= NumberMap::kKeepEnded; ++i) {
        const auto call = "call-" + std::to_string(i + 1000);
        last = map.toNumber(call);
        map.ended(call);
    }
    // call-again ended more than kKeepEnded ends ago: forgotten. call-0 was
    // in use again after its end, so it stays.
    EXPECT_FALSE(map.toWire(again));
    EXPECT_EQ(map.toWire(first), "call-0");
    EXPECT_EQ(map.size(), NumberMap::kKeepEnded + 1);
    // A forgotten string that comes back is a new call with a new number.
    const auto reborn = map.toNumber("call-again");
    EXPECT_GT(reborn, last);
    EXPECT_EQ(map.toWire(reborn), "call-again");
}

// A key stored with the hash it came with is found again by its text, by
// another HashedId of the same text, and erased by its number, through the
// table's growth.
TEST(NumberMap, HashedAndPlainLookupsMeetThroughGrowthAndEnds)
{
    NumberMap map;
    const auto key = [](int n) { return std::string(70, 'k') + std::to_string(n); };
    std::vector<std::int32_t> numbers;
    for (int n = 0; n < 1000; ++n) {
        const std::string text = key(n);
        numbers.push_back(n % 2 == 0 ? map.toNumber(HashedId(text)) : map.toNumber(text));
    }
    for (int n = 0; n < 1000; ++n) {
        const std::string text = key(n);
        ASSERT_EQ(map.toNumber(text), numbers[static_cast<std::size_t>(n)]) << n;
        ASSERT_EQ(map.toNumber(HashedId(text)), numbers[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_EQ(map.size(), 1000U);

    map.forget(numbers[0]);
    EXPECT_FALSE(map.toWire(numbers[0]));
    EXPECT_EQ(map.size(), 999U);
    // Ended by a hashed key, forgotten once enough others have ended.
    map.ended(HashedId(key(1)));
    for (std::size_t i = 0; i < NumberMap::kKeepEnded; ++i) {
        map.ended(key(2 + static_cast<int>(i)));
    }
    EXPECT_FALSE(map.toWire(numbers[1]));
    EXPECT_EQ(map.size(), 998U);
    EXPECT_NE(map.toNumber(HashedId(key(1))), numbers[1]);  // back as a new call
}

TEST(DeviceMap, ShortIdsStayThemselves)
{
    DeviceMap map;
    const std::string id(63, '4');
    EXPECT_EQ(map.toRecord(id), id);
    EXPECT_EQ(map.toWire(id), id);
}

TEST(DeviceMap, LongIdsGetASyntheticIdThatLeadsBack)
{
    DeviceMap map;
    const std::string first(64, '1');
    const std::string second = std::string(63, '1') + "2";
    const auto a = map.toRecord(first);
    const auto b = map.toRecord(second);
    EXPECT_LE(a.size(), DeviceMap::kMaxLength);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.toRecord(first), a);
    EXPECT_EQ(map.toWire(a), first);
    EXPECT_EQ(map.toWire(b), second);
}

TEST(DeviceMap, RealIdsThatLookSyntheticAreMappedToo)
{
    DeviceMap map;
    const auto longRecord = map.toRecord(std::string(70, 'x'));
    // A switch device that happens to be spelled like a synthetic ID must not
    // be confused with it on the way back.
    const auto lookalike = map.toRecord(longRecord);
    EXPECT_NE(lookalike, longRecord);
    EXPECT_EQ(map.toWire(lookalike), longRecord);
    EXPECT_EQ(map.toWire(longRecord), std::string(70, 'x'));
    // A synthetic-looking text the map never gave out goes out unchanged.
    EXPECT_EQ(map.toWire("~mv999"), "~mv999");
}

}  // namespace
}  // namespace mirva::test
