#include "request_kind.h"

#include <variant>

#include <mirva/mirva.h>

namespace mirva {

bool IsLibraryRequest(RequestKind kind)
{
    return kind == RequestKind::StartSession || kind == RequestKind::ResetTimer ||
           kind == RequestKind::SystemRegister || kind == RequestKind::Probe;
}

std::uint16_t ConfirmationType(RequestKind kind)
{
    switch (kind) {
        case RequestKind::Monitor: return MV_CONF_MONITOR;
        case RequestKind::MakeCall: return MV_CONF_MAKE_CALL;
        case RequestKind::ClearConnection: return MV_CONF_CLEAR_CONNECTION;
        case RequestKind::AnswerCall: return MV_CONF_ANSWER_CALL;
        case RequestKind::HoldCall: return MV_CONF_HOLD_CALL;
        case RequestKind::RetrieveCall: return MV_CONF_RETRIEVE_CALL;
        case RequestKind::ConferenceCall: return MV_CONF_CONFERENCE_CALL;
        case RequestKind::TransferCall: return MV_CONF_TRANSFER_CALL;
        default: return 0;
    }
}

bool Answers(RequestKind kind, const csta::Message& message)
{
    switch (kind) {
        case RequestKind::Monitor: return std::holds_alternative<csta::MonitorStartResponse>(message);
        case RequestKind::MakeCall: return std::holds_alternative<csta::MakeCallResponse>(message);
        case RequestKind::ClearConnection: return std::holds_alternative<csta::ClearConnectionResponse>(message);
        case RequestKind::AnswerCall: return std::holds_alternative<csta::AnswerCallResponse>(message);
        case RequestKind::HoldCall: return std::holds_alternative<csta::HoldCallResponse>(message);
        case RequestKind::RetrieveCall: return std::holds_alternative<csta::RetrieveCallResponse>(message);
        case RequestKind::ConferenceCall: return std::holds_alternative<csta::ConferenceCallResponse>(message);
        case RequestKind::TransferCall: return std::holds_alternative<csta::TransferCallResponse>(message);
        default: return false;
    }
}

}  // namespace mirva
