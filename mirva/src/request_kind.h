// What a request asks for, and the confirmation it expects.
#pragma once

#include <cstdint>

#include <csta/message.hpp>

namespace mirva {

namespace csta = ::mv::csta;

enum class RequestKind : std::uint8_t {
    Monitor,
    MakeCall,
    ClearConnection,
    AnswerCall,
    HoldCall,
    RetrieveCall,
    ConferenceCall,
    TransferCall,
    // the library's own
    StartSession,
    ResetTimer,
    SystemRegister,
    Probe,  // SystemStatus on a trusted link: is the switch still there?
};

// The library's own requests: their answers reach no application, they do
// not count against the send queue and they never time out.
bool IsLibraryRequest(RequestKind kind);

// The confirmation event type (MV_CONF_*) of an application's request; 0
// for the library's own.
std::uint16_t ConfirmationType(RequestKind kind);

// Whether `message` is the positive response that a request of `kind` expects.
bool Answers(RequestKind kind, const csta::Message& message);

}  // namespace mirva
