/*
 * Translates the category and reason names of a negative response into one numeric error code. A
 * constant table pairs each category with a base code and a list of reasons, and a reason's
 * position in its list is added to the base. The lookup settles the category first, because the
 * same reason name can occur in more than one.
 */
#include "error_codes.h"

#include <array>
#include <span>

namespace mirva {
namespace {

struct Category {
    std::string_view name;
    MvErrorCode_t base;
    // Only a view: the arrays below are constants with static storage, so they outlive it.
    std::span<const std::string_view> reasons;  // index 0 is "generic"
};

// Reasons in the order of their codes in mirva.h; only ever appended.
constexpr std::array<std::string_view, 27> kOperation = {
    "generic",
    "requestIncompatibleWithObject",
    "valueOutOfRange",
    "objectNotKnown",
    "invalidCallingDevice",
    "invalidCalledDevice",
    "invalidForwardingDestination",
    "privilegeViolationOnSpecifiedDevice",
    "privilegeViolationOnCalledDevice",
    "privilegeViolationOnCallingDevice",
    "invalidCallID",
    "invalidDeviceID",
    "invalidConnectionID",
    "invalidDestination",
    "invalidFeature",
    "invalidAllocationState",
    "invalidCrossRefID",
    "invalidObjectType",
    "securityViolation",
    "invalidCSTAApplicationCorrelator",
    "invalidAccountCode",
    "invalidAuthorisationCode",
    "requestIncompatibleWithCallingDevice",
    "requestIncompatibleWithCalledDevice",
    "invalidMessageIdentifier",
    "messageIdentifierRequired",
    "mediaIncompatible",
};
constexpr std::array<std::string_view, 4> kSecurity = {"generic", "sequenceNumberViolated", "timeStampViolated",
                                                       "securityInfoViolated"};
// Position is the code's offset: noCallToAnswer is at index 7 and gives
// MV_ERR_STATE_INCOMPATIBILITY + 7. invalidConnectionID is at index 2 here but at 12 in
// kOperation.
constexpr std::array<std::string_view, 15> kState = {
    "generic",         "invalidObjectState",  "invalidConnectionID", "noActiveCall",     "noHeldCall",
    "noCallToClear",   "noConnectionToClear", "noCallToAnswer",      "noCallToComplete", "notAbleToPlay",
    "notAbleToResume", "endOfMessage",        "beginingOfMessage",   "messageSuspended", "incorrectMessageState"};
constexpr std::array<std::string_view, 8> kSystem = {"generic",
                                                     "serviceBusy",
                                                     "resourceBusy",
                                                     "resourceOutOfService",
                                                     "networkBusy",
                                                     "networkOutOfService",
                                                     "overallMonitorLimitExceeded",
                                                     "conferenceMemberLimitExceeded"};
// The stated size must grow with the list. A size larger than the list would add empty names at
// the end, and an empty reason would then match one of them.
constexpr std::array<std::string_view, 4> kSubscribed = {"generic", "objectMonitorLimitExceeded", "trunkLimitExceeded",
                                                         "outstandingRequestLimitExceeded"};
constexpr std::array<std::string_view, 2> kPerformance = {"generic", "performanceLimitExceeded"};
// Shared by the categories that have no reasons of their own, so each of their answers is the base
// code.
constexpr std::array<std::string_view, 1> kGenericOnly = {"generic"};

constexpr std::array<Category, 8> kCategories = {{
    {"operation", MV_ERR_OPERATION, kOperation},
    {"security", MV_ERR_SECURITY, kSecurity},
    {"stateIncompatibility", MV_ERR_STATE_INCOMPATIBILITY, kState},
    {"systemResourceAvailability", MV_ERR_SYSTEM_RESOURCE, kSystem},
    {"subscribedResourceAvailability", MV_ERR_SUBSCRIBED_RESOURCE, kSubscribed},
    {"performanceManagement", MV_ERR_PERFORMANCE_MANAGEMENT, kPerformance},
    {"privateData", MV_ERR_PRIVATE_DATA, kGenericOnly},
    {"unspecified", MV_ERR_UNSPECIFIED, kGenericOnly},
}};

}  // namespace

MvErrorCode_t cstaErrorCode(std::string_view category, std::string_view reason)
{
    for (const auto& entry : kCategories) {
        if (entry.name != category) {
            continue;
        }
        for (std::size_t i = 0; i < entry.reasons.size(); ++i) {
            if (entry.reasons[i] == reason) {
                // Index 0 is "generic", so that reason gives the base code itself.
                return entry.base + static_cast<MvErrorCode_t>(i);
            }
        }
        // Also accept ECMA-269's spelling of the one misspelt reason.
        if (category == "stateIncompatibility" && reason == "beginningOfMessage") {
            return MV_ERR_ST_BEGINNING_OF_MESSAGE;
        }
        // The category matched but the reason did not, so the search ends here without trying
        // other categories.
        return entry.base;
    }
    return MV_ERR_UNSPECIFIED;
}

}  // namespace mirva
