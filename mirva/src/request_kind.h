// What a request asks for, and the confirmation it expects.
#pragma once

#include <cstdint>

#include <csta/message.hpp>

namespace mirva {

namespace csta = ::mv::csta;

enum class RequestKind : std::uint8_t {
    monitor,
    makeCall,
    clearConnection,
    answerCall,
    holdCall,
    retrieveCall,
    conferenceCall,
    transferCall,
    // the library's own
    startSession,
    resetTimer,
    systemRegister,
    probe,  // SystemStatus on a trusted link: is the switch still there?
};

// The library's own requests: their answers reach no application, they do
// not count against the send queue and they never time out.
bool isLibraryRequest(RequestKind kind);

// The confirmation event type (MV_CONF_*) of an application's request; 0
// for the library's own.
std::uint16_t confirmationType(RequestKind kind);

// Whether `message` is the positive response that a request of `kind` expects.
bool answers(RequestKind kind, const csta::Message& message);

}  // namespace mirva
