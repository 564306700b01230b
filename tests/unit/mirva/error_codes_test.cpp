// CSTA error category and reason to the library's error code.
#include <gtest/gtest.h>

#include "error_codes.h"

namespace mirva::test {
namespace {

// Feeds pairs of category and reason texts to cstaErrorCode and compares the codes. A known pair
// gives its own code, an unknown reason falls back to its category's generic code, and an unknown
// category gives MV_ERR_UNSPECIFIED.
struct ErrorCase {
    const char* category;
    const char* reason;
    MvErrorCode_t expected;
};

TEST(CstaErrorCode, MapsEveryCategoryAndFallsBackToItsGenericCode)
{
    // "brandNewReason" under "operation" shows the fallback to MV_ERR_OPERATION. The reason for
    // the beginning of a message is accepted in two spellings, with one n or two, and both must
    // give the same code.
    const ErrorCase cases[] = {
        {"operation", "generic", MV_ERR_OPERATION},
        {"operation", "invalidConnectionID", MV_ERR_OP_INVALID_CONNECTION_ID},
        {"operation", "mediaIncompatible", MV_ERR_OP_MEDIA_INCOMPATIBLE},
        {"operation", "brandNewReason", MV_ERR_OPERATION},
        {"security", "timeStampViolated", MV_ERR_SEC_TIME_STAMP_VIOLATED},
        {"stateIncompatibility", "invalidObjectState", MV_ERR_ST_INVALID_OBJECT_STATE},
        {"stateIncompatibility", "beginingOfMessage", MV_ERR_ST_BEGINNING_OF_MESSAGE},
        {"stateIncompatibility", "beginningOfMessage", MV_ERR_ST_BEGINNING_OF_MESSAGE},
        {"systemResourceAvailability", "conferenceMemberLimitExceeded", MV_ERR_SYS_CONFERENCE_MEMBER_LIMIT_EXCEEDED},
        {"subscribedResourceAvailability", "outstandingRequestLimitExceeded",
         MV_ERR_SUB_OUTSTANDING_REQUEST_LIMIT_EXCEEDED},
        {"performanceManagement", "performanceLimitExceeded", MV_ERR_PERF_PERFORMANCE_LIMIT_EXCEEDED},
        {"privateData", "anything", MV_ERR_PRIVATE_DATA},
        {"unspecified", "", MV_ERR_UNSPECIFIED},
        {"noSuchCategory", "generic", MV_ERR_UNSPECIFIED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cstaErrorCode(c.category, c.reason), c.expected) << c.category << "/" << c.reason;
    }
}

}  // namespace
}  // namespace mirva::test
