/*
 * Gives names to the CSTA errors the program reports, so that callers pick a function and the
 * category and reason strings are spelled in one place.
 */
#pragma once

#include <string>

namespace halvern {

// A CSTA error: the category element and the reason inside it, as they
// appear in CSTAErrorCode.
struct CstaError {
    std::string category;
    std::string reason;
    // Compares both strings, which matters because neither identifies an error alone:
    // notPermitted() and generic() share the reason "generic" under different categories.
    bool operator==(const CstaError&) const = default;
};

namespace errors {
inline CstaError invalidConnection() { return {"operation", "invalidConnectionID"}; }
inline CstaError invalidCallingDevice() { return {"operation", "invalidCallingDevice"}; }
inline CstaError invalidCalledDevice() { return {"operation", "invalidCalledDevice"}; }
inline CstaError invalidDevice() { return {"operation", "invalidDeviceID"}; }
inline CstaError invalidCrossRef() { return {"operation", "invalidCrossRefID"}; }
// Differs from incorrectState() in the reason only; the two are distinct values and do not compare
// equal.
inline CstaError invalidState() { return {"stateIncompatibility", "invalidObjectState"}; }
inline CstaError incorrectState() { return {"stateIncompatibility", "incorrectObjectState"}; }
inline CstaError notPermitted() { return {"security", "generic"}; }
inline CstaError generic() { return {"operation", "generic"}; }
// Shares its category with conferenceFull(), so only the reason tells them apart.
inline CstaError tooManyCalls() { return {"systemResourceAvailability", "resourceBusy"}; }
inline CstaError conferenceFull() { return {"systemResourceAvailability", "conferenceMemberLimitExceeded"}; }
inline CstaError monitorLimit() { return {"subscribedResourceAvailability", "objectMonitorLimitExceeded"}; }
inline CstaError outstandingLimit() { return {"performanceManagement", "performanceLimitExceeded"}; }
}  // namespace errors

}  // namespace halvern
