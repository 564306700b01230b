#pragma once

#include <cstdint>
#include <string_view>

#include "csta/named.hpp"

// The enumerated values of the wire. Each enumerator is spelled as its wire
// name; toString gives that name, fromString parses it exactly (after the
// surrounding white space has been trimmed) and returns false for anything else.
namespace mv::csta {

// localConnectionInfo: the state of a connection as the monitored device sees it.
enum class LocalConnectionState : std::uint8_t { null, initiated, alerting, connected, hold, queued, fail };

// systemStatus of SystemStatus: all nine values of ECMA-269.
enum class SystemStatusValue : std::uint8_t {
    normal,
    initializing,
    messagesLost,
    disabled,
    overloadImminent,
    overloadReached,
    overloadRelieved,
    enabled,
    partiallyDisabled,
};

enum class MonitorType : std::uint8_t { call, device };

// The category of a CSTAErrorCode: the name of its only child element.
enum class ErrorCategory : std::uint8_t {
    operation,
    security,
    stateIncompatibility,
    systemResourceAvailability,
    subscribedResourceAvailability,
    performanceManagement,
    privateData,
    unspecified
};

// Reasons inside a CSTAErrorCode category. Reasons not listed here arrive
// as ErrorReason::other with their text kept (see Named).
enum class ErrorReason : std::uint16_t {
    other,
    generic,
    // operation
    requestIncompatibleWithObject,
    valueOutOfRange,
    objectNotKnown,
    invalidCallingDevice,
    invalidCalledDevice,
    invalidForwardingDestination,
    privilegeViolationOnSpecifiedDevice,
    privilegeViolationOnCalledDevice,
    privilegeViolationOnCallingDevice,
    invalidCallID,
    invalidDeviceID,
    invalidConnectionID,
    invalidDestination,
    invalidFeature,
    invalidAllocationState,
    invalidCrossRefID,
    invalidObjectType,
    securityViolation,
    invalidAccountCode,
    invalidAuthorisationCode,
    requestIncompatibleWithCallingDevice,
    requestIncompatibleWithCalledDevice,
    invalidMessageID,
    messageIDRequired,
    mediaIncompatible,
    // stateIncompatibility
    invalidObjectState,
    noActiveCall,
    noHeldCall,
    noCallToClear,
    noConnectionToClear,
    noCallToAnswer,
    noCallToComplete,
    // systemResourceAvailability
    serviceBusy,
    resourceBusy,
    resourceOutOfService,
    networkBusy,
    networkOutOfService,
    overallMonitorLimitExceeded,
    conferenceMemberLimitExceeded,
    // subscribedResourceAvailability
    objectMonitorLimitExceeded,
    externalTrunkLimitExceeded,
    outstandingRequestsLimitExceeded,
    // performanceManagement
    performanceLimitExceeded,
    // security
    sequenceNumberViolated,
    timeStampViolated,
    pACViolated,
    sealViolated,
};

// ECMA-269 event causes. Causes not listed here arrive as EventCause::other
// with their text kept.
enum class EventCause : std::uint16_t {
    other,
    aCDBusy,
    aCDForward,
    aCDSaturated,
    activeParticipation,
    alertTimeExpired,
    alternate,
    autoWork,
    blocked,
    busy,
    callBack,
    callCancelled,
    callForward,
    callForwardBusy,
    callForwardImmediate,
    callForwardNoAnswer,
    callNotAnswered,
    callPickup,
    campOn,
    campOnTrunks,
    characterCountReached,
    conference,
    conferenceCall,
    consultation,
    destDetected,
    destNotObtainable,
    destOutOfOrder,
    distributed,
    distributionDelay,
    doNotDisturb,
    dTMFDigitDetected,
    durationExceeded,
    endOfMessageDetected,
    enteringDistribution,
    forcedPause,
    forcedTransition,
    incompatibleDestination,
    intrude,
    invalidAccountCode,
    invalidNumberFormat,
    joinCall,
    keyOperation,
    keyOperationInUse,
    lockout,
    maintenance,
    makeCall,
    makePredictiveCall,
    messageDurationExceeded,
    messageSizeExceeded,
    multipleAlerting,
    multipleQueuing,
    networkCongestion,
    networkDialling,
    networkNotObtainable,
    networkOutOfOrder,
    networkSignal,
    newCall,
    nextMessage,
    noAnswer,
    noAvailableAgents,
    normal,
    normalClearing,
    noSpeechDetected,
    numberChanged,
    numberUnallocated,
    overflow,
    override,
    park,
    queueCleared,
    recall,
    redirected,
    remainsInQueue,
    reorderTone,
    reserved,
    resourcesNotAvailable,
    selectedTrunkBusy,
    silentParticipation,
    singleStepConference,
    singleStepTransfer,
    speechDetected,
    suspend,
    switchingFunctionTerminated,
    terminationCharacterReceived,
    timeout,
    transfer,
    trunksBusy,
};

// definedError of a negative session response.
enum class SessionError : std::uint8_t {
    other,
    invalidApplicationInfo,
    nonSupportedApplicationContext,
    requestedProtocolVersionNotSupported,
    sessionLimitReached,
};

// definedEndReason of StopApplicationSession.
enum class SessionEndReason : std::uint8_t { other, normal };

using Cause = Named<EventCause>;
using ErrorReasonName = Named<ErrorReason>;
using SessionErrorName = Named<SessionError>;
using SessionEndReasonName = Named<SessionEndReason>;

std::string_view toString(LocalConnectionState value) noexcept;
std::string_view toString(SystemStatusValue value) noexcept;
std::string_view toString(MonitorType value) noexcept;
std::string_view toString(ErrorCategory value) noexcept;
std::string_view toString(ErrorReason value) noexcept;
std::string_view toString(EventCause value) noexcept;
std::string_view toString(SessionError value) noexcept;
std::string_view toString(SessionEndReason value) noexcept;

bool fromString(std::string_view text, LocalConnectionState& value) noexcept;
bool fromString(std::string_view text, SystemStatusValue& value) noexcept;
bool fromString(std::string_view text, MonitorType& value) noexcept;
bool fromString(std::string_view text, ErrorCategory& value) noexcept;
bool fromString(std::string_view text, ErrorReason& value) noexcept;
bool fromString(std::string_view text, EventCause& value) noexcept;
bool fromString(std::string_view text, SessionError& value) noexcept;
bool fromString(std::string_view text, SessionEndReason& value) noexcept;

}  // namespace mv::csta
