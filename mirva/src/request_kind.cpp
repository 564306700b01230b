/*
 * Classifies request kinds and ties each application kind to its confirmation event type and to
 * the response that answers it. The library's own kinds take the defaults: type 0 and no matching
 * response. The request table also relies on isLibraryRequest to leave these kinds out of its
 * count and its deadlines.
 */
#include "request_kind.h"

#include <variant>

#include <mirva/mirva.h>

namespace mirva {

bool isLibraryRequest(RequestKind kind)
{
    return kind == RequestKind::startSession || kind == RequestKind::resetTimer ||
           kind == RequestKind::systemRegister || kind == RequestKind::probe;
}

std::uint16_t confirmationType(RequestKind kind)
{
    // An application kind added to the enum needs a case here and in answers(); otherwise it
    // silently gets 0 and matches no response.
    switch (kind) {
        case RequestKind::monitor: return MV_CONF_MONITOR;
        case RequestKind::makeCall: return MV_CONF_MAKE_CALL;
        case RequestKind::clearConnection: return MV_CONF_CLEAR_CONNECTION;
        case RequestKind::answerCall: return MV_CONF_ANSWER_CALL;
        case RequestKind::holdCall: return MV_CONF_HOLD_CALL;
        case RequestKind::retrieveCall: return MV_CONF_RETRIEVE_CALL;
        case RequestKind::conferenceCall: return MV_CONF_CONFERENCE_CALL;
        case RequestKind::transferCall: return MV_CONF_TRANSFER_CALL;
        default: return 0;
    }
}

bool answers(RequestKind kind, const csta::Message& message)
{
    // Only the alternative held is tested, not its contents: for makeCall, a MonitorStartResponse
    // gives false.
    switch (kind) {
        case RequestKind::monitor: return std::holds_alternative<csta::MonitorStartResponse>(message);
        case RequestKind::makeCall: return std::holds_alternative<csta::MakeCallResponse>(message);
        case RequestKind::clearConnection: return std::holds_alternative<csta::ClearConnectionResponse>(message);
        case RequestKind::answerCall: return std::holds_alternative<csta::AnswerCallResponse>(message);
        case RequestKind::holdCall: return std::holds_alternative<csta::HoldCallResponse>(message);
        case RequestKind::retrieveCall: return std::holds_alternative<csta::RetrieveCallResponse>(message);
        case RequestKind::conferenceCall: return std::holds_alternative<csta::ConferenceCallResponse>(message);
        case RequestKind::transferCall: return std::holds_alternative<csta::TransferCallResponse>(message);
        default: return false;
    }
}

}  // namespace mirva
