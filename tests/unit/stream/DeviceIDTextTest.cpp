// Device ID texts in their fixed 64-byte field: what each copy keeps and
// leaves behind, what it refuses, and that nothing reads or writes past the
// field.
#include <stream/DeviceIDText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr char kStale = '#';

struct CopyCase {
    const char* name;
    std::size_t length;  // of the text copied, all '7'
    bool fits;           // with its terminator
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<CopyCase>& param) { return param.param.name; }

class DeviceIDCopyTest : public ::testing::TestWithParam<CopyCase> {
protected:
    // Filled with a mark, so that both untouched and stale bytes show.
    DeviceID_t m_field{};
    void SetUp() override { std::memset(m_field, kStale, sizeof m_field); }

    // The field holds exactly `text`, then zeros to its end.
    void ExpectHolds(std::string_view text) const
    {
        ASSERT_LT(text.size(), sizeof m_field);
        EXPECT_EQ(std::string_view(m_field, text.size()), text);
        for (std::size_t i = text.size(); i < sizeof m_field; ++i) {
            EXPECT_EQ(m_field[i], '\0') << "at " << i;
        }
    }
};

TEST_P(DeviceIDCopyTest, ZeroFilledCopyKeepsAtMost63Characters)
{
    const std::string text(GetParam().length, '7');
    stream::CopyTextZeroFilled(m_field, text);
    ExpectHolds(std::string_view(text).substr(0, 63));
}

TEST_P(DeviceIDCopyTest, TerminatedCopyLeavesTheBytesAfterItsTerminator)
{
    const std::string text(GetParam().length, '7');
    winlayer::CopyTextTerminated(m_field, text);
    const std::size_t kept = std::min<std::size_t>(text.size(), sizeof m_field - 1);
    EXPECT_EQ(std::string_view(m_field, kept), std::string_view(text).substr(0, kept));
    EXPECT_EQ(m_field[kept], '\0');
    for (std::size_t i = kept + 1; i < sizeof m_field; ++i) {
        EXPECT_EQ(m_field[i], kStale) << "at " << i;
    }
}

TEST_P(DeviceIDCopyTest, CopyIfFitsRefusesALongerTextAndLeavesTheField)
{
    const std::string text(GetParam().length, '7');
    EXPECT_EQ(stream::CopyTextIfFits(m_field, text), GetParam().fits);
    if (GetParam().fits) {
        ExpectHolds(text);
    } else {
        EXPECT_EQ(std::string_view(m_field, sizeof m_field), std::string(sizeof m_field, kStale));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DeviceIDCopyTest,
                         ::testing::Values(CopyCase{"Empty", 0, true}, CopyCase{"Fits", 4, true},
                                           CopyCase{"Exactly63", 63, true}, CopyCase{"Exactly64", 64, false},
                                           CopyCase{"Longer", 100, false}),
                         CaseName);

TEST(DeviceIDTextTest, FieldTextEndsAtTheTerminatorOrTheFieldsEnd)
{
    struct {
        DeviceID_t field;
        char after[8];  // what an unbounded read would run into
    } held{};
    std::memset(&held, 'x', sizeof held);
    EXPECT_EQ(stream::FieldText(held.field), std::string(64, 'x'));

    held.field[4] = '\0';
    EXPECT_EQ(stream::FieldText(held.field), "xxxx");
}

TEST(DeviceIDTextTest, CopyOfAnUnterminatedFieldIsCutAndTerminated)
{
    DeviceID_t source;
    std::memset(source, '5', sizeof source);
    DeviceID_t copy;
    stream::CopyTextZeroFilled(copy, stream::FieldText(source));
    EXPECT_EQ(std::string(copy), std::string(63, '5'));
}

TEST(DeviceIDTextTest, OnlyAProvidedIDCounts)
{
    // A dialled number fills the ID field too, but names no device.
    MvEventDeviceID_t device{};
    stream::CopyTextZeroFilled(device.device_id, "201");
    for (const MvDeviceIDStatus_t status :
         {MV_ID_NOT_KNOWN, MV_ID_RESTRICTED, MV_ID_NOT_REQUIRED, MV_ID_NOT_SPECIFIED, MV_ID_NUMBER_DIALED}) {
        device.id_status = status;
        EXPECT_FALSE(stream::IsProvided(device)) << "status " << static_cast<int>(status);
    }
    device.id_status = MV_ID_PROVIDED;
    EXPECT_TRUE(stream::IsProvided(device));
}

}  // namespace
