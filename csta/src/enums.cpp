/*
 * Maps the protocol's enumerations to their XML names and back. For each enumeration one table is
 * built at compile time, holding the names by enumerator value and an index sorted by name. The
 * public toString and fromString overloads only pick the table by argument type; toString then
 * indexes directly, while fromString does a binary search. The names in a table must follow the
 * order of the enumerators, so a change on one side needs the same change on the other.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "csta/enums.hpp"

namespace mv::csta {
namespace {

// Names indexed by enumerator value; an empty name marks `other`, which has none.
template <class E, std::size_t N>
struct NameTable {
    std::array<std::string_view, N> names;
    // Indices sorted by name, for lookups.
    std::array<std::size_t, N> byName{};

    constexpr explicit NameTable(std::array<std::string_view, N> values) : names(values)
    {
        for (std::size_t i = 0; i < N; ++i) {
            byName[i] = i;
        }
        // Sorts indices, not names, so names keeps its enumerator order for toString. For
        // LocalConnectionState byName becomes {2, 3, 6, 4, 1, 0, 5}: alerting, connected, fail,
        // hold, initiated, null, queued.
        std::sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    }

    // A value beyond the table gives the same empty view as `other`; a negative one would too,
    // because the cast turns it into a huge index. The views point at string literals, so callers
    // may keep them.
    [[nodiscard]] constexpr std::string_view toString(E value) const noexcept
    {
        const auto index = static_cast<std::size_t>(value);
        return index < N ? names[index] : std::string_view{};
    }

    // Matches exactly, with case and spaces counting, and leaves value untouched when it returns
    // false, so the caller chooses the fallback.
    constexpr bool fromString(std::string_view text, E& value) const noexcept
    {
        // Without this test empty text would match an unnamed slot, which sorts first, and be
        // reported as a recognised name.
        if (text.empty()) {
            return false;
        }
        // Finds the first name not less than text. For "hold" that is position 3 of byName, which
        // holds 4, and enumerator 4 is the result; for "held" it is the same position, and the
        // comparison below rejects it.
        const auto it = std::lower_bound(byName.begin(), byName.end(), text,
                                         [&](std::size_t index, std::string_view key) { return names[index] < key; });
        if (it == byName.end() || names[*it] != text) {
            return false;
        }
        value = static_cast<E>(*it);
        return true;
    }
};

// N follows from the number of names passed, so a table cannot have slots left over; E has to be
// given explicitly because no argument reveals it.
template <class E, class... Names>
constexpr auto makeTable(Names... names)
{
    return NameTable<E, sizeof...(Names)>(std::array<std::string_view, sizeof...(Names)>{names...});
}

constexpr auto kLocalConnectionStateNames =
    makeTable<LocalConnectionState>("null", "initiated", "alerting", "connected", "hold", "queued", "fail");
// Catches a name added or dropped, since that moves the last one off its index: without "hold",
// fail would still be 6, past a table of six, and give an empty name. Two swapped names in the
// middle would pass, so their order has to be checked by eye.
static_assert(kLocalConnectionStateNames.toString(LocalConnectionState::fail) == "fail");

constexpr auto kSystemStatusValueNames =
    makeTable<SystemStatusValue>("normal", "initializing", "messagesLost", "disabled", "overloadImminent",
                                 "overloadReached", "overloadRelieved", "enabled", "partiallyDisabled");
static_assert(kSystemStatusValueNames.toString(SystemStatusValue::partiallyDisabled) == "partiallyDisabled");

constexpr auto kMonitorTypeNames = makeTable<MonitorType>("call", "device");
static_assert(kMonitorTypeNames.toString(MonitorType::device) == "device");

constexpr auto kErrorCategoryNames =
    makeTable<ErrorCategory>("operation", "security", "stateIncompatibility", "systemResourceAvailability",
                             "subscribedResourceAvailability", "performanceManagement", "privateData", "unspecified");
static_assert(kErrorCategoryNames.toString(ErrorCategory::unspecified) == "unspecified");

// The empty first entry takes index 0, so "generic" belongs to the enumerator with value 1.
// Dropping it would shift the names after it by one.
constexpr auto kErrorReasonNames = makeTable<ErrorReason>(
    "", "generic", "requestIncompatibleWithObject", "valueOutOfRange", "objectNotKnown", "invalidCallingDevice",
    "invalidCalledDevice", "invalidForwardingDestination", "privilegeViolationOnSpecifiedDevice",
    "privilegeViolationOnCalledDevice", "privilegeViolationOnCallingDevice", "invalidCallID", "invalidDeviceID",
    "invalidConnectionID", "invalidDestination", "invalidFeature", "invalidAllocationState", "invalidCrossRefID",
    "invalidObjectType", "securityViolation", "invalidAccountCode", "invalidAuthorisationCode",
    "requestIncompatibleWithCallingDevice", "requestIncompatibleWithCalledDevice", "invalidMessageID",
    "messageIDRequired", "mediaIncompatible", "invalidObjectState", "noActiveCall", "noHeldCall", "noCallToClear",
    "noConnectionToClear", "noCallToAnswer", "noCallToComplete", "serviceBusy", "resourceBusy", "resourceOutOfService",
    "networkBusy", "networkOutOfService", "overallMonitorLimitExceeded", "conferenceMemberLimitExceeded",
    "objectMonitorLimitExceeded", "externalTrunkLimitExceeded", "outstandingRequestsLimitExceeded",
    "performanceLimitExceeded", "sequenceNumberViolated", "timeStampViolated", "pACViolated", "sealViolated");
static_assert(kErrorReasonNames.toString(ErrorReason::sealViolated) == "sealViolated");

// Capitals sort before small letters, so in byName "noSpeechDetected" comes ahead of "normal",
// though here it follows. Names can therefore stand in enumerator order without regard to the
// search.
constexpr auto kEventCauseNames = makeTable<EventCause>(
    "", "aCDBusy", "aCDForward", "aCDSaturated", "activeParticipation", "alertTimeExpired", "alternate", "autoWork",
    "blocked", "busy", "callBack", "callCancelled", "callForward", "callForwardBusy", "callForwardImmediate",
    "callForwardNoAnswer", "callNotAnswered", "callPickup", "campOn", "campOnTrunks", "characterCountReached",
    "conference", "conferenceCall", "consultation", "destDetected", "destNotObtainable", "destOutOfOrder",
    "distributed", "distributionDelay", "doNotDisturb", "dTMFDigitDetected", "durationExceeded", "endOfMessageDetected",
    "enteringDistribution", "forcedPause", "forcedTransition", "incompatibleDestination", "intrude",
    "invalidAccountCode", "invalidNumberFormat", "joinCall", "keyOperation", "keyOperationInUse", "lockout",
    "maintenance", "makeCall", "makePredictiveCall", "messageDurationExceeded", "messageSizeExceeded",
    "multipleAlerting", "multipleQueuing", "networkCongestion", "networkDialling", "networkNotObtainable",
    "networkOutOfOrder", "networkSignal", "newCall", "nextMessage", "noAnswer", "noAvailableAgents", "normal",
    "normalClearing", "noSpeechDetected", "numberChanged", "numberUnallocated", "overflow", "override", "park",
    "queueCleared", "recall", "redirected", "remainsInQueue", "reorderTone", "reserved", "resourcesNotAvailable",
    "selectedTrunkBusy", "silentParticipation", "singleStepConference", "singleStepTransfer", "speechDetected",
    "suspend", "switchingFunctionTerminated", "terminationCharacterReceived", "timeout", "transfer", "trunksBusy");
static_assert(kEventCauseNames.toString(EventCause::trunksBusy) == "trunksBusy");

constexpr auto kSessionErrorNames =
    makeTable<SessionError>("", "invalidApplicationInfo", "nonSupportedApplicationContext",
                            "requestedProtocolVersionNotSupported", "sessionLimitReached");
static_assert(kSessionErrorNames.toString(SessionError::sessionLimitReached) == "sessionLimitReached");

// Only "normal" can be read here; other text makes fromString return false.
constexpr auto kSessionEndReasonNames = makeTable<SessionEndReason>("", "normal");
static_assert(kSessionEndReasonNames.toString(SessionEndReason::normal) == "normal");

}  // namespace

std::string_view toString(LocalConnectionState value) noexcept { return kLocalConnectionStateNames.toString(value); }

bool fromString(std::string_view text, LocalConnectionState& value) noexcept
{
    return kLocalConnectionStateNames.fromString(text, value);
}

std::string_view toString(SystemStatusValue value) noexcept { return kSystemStatusValueNames.toString(value); }

bool fromString(std::string_view text, SystemStatusValue& value) noexcept
{
    return kSystemStatusValueNames.fromString(text, value);
}

std::string_view toString(MonitorType value) noexcept { return kMonitorTypeNames.toString(value); }

bool fromString(std::string_view text, MonitorType& value) noexcept
{
    return kMonitorTypeNames.fromString(text, value);
}

std::string_view toString(ErrorCategory value) noexcept { return kErrorCategoryNames.toString(value); }

bool fromString(std::string_view text, ErrorCategory& value) noexcept
{
    return kErrorCategoryNames.fromString(text, value);
}

std::string_view toString(ErrorReason value) noexcept { return kErrorReasonNames.toString(value); }

bool fromString(std::string_view text, ErrorReason& value) noexcept
{
    return kErrorReasonNames.fromString(text, value);
}

std::string_view toString(EventCause value) noexcept { return kEventCauseNames.toString(value); }

// An unknown cause returns false without touching value; readField then sets `other` itself.
bool fromString(std::string_view text, EventCause& value) noexcept { return kEventCauseNames.fromString(text, value); }

std::string_view toString(SessionError value) noexcept { return kSessionErrorNames.toString(value); }

bool fromString(std::string_view text, SessionError& value) noexcept
{
    return kSessionErrorNames.fromString(text, value);
}

std::string_view toString(SessionEndReason value) noexcept { return kSessionEndReasonNames.toString(value); }

bool fromString(std::string_view text, SessionEndReason& value) noexcept
{
    return kSessionEndReasonNames.fromString(text, value);
}

}  // namespace mv::csta
