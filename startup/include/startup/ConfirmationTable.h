// The answers to call-control requests that each console accepts without a
// word: exactly the answers to the requests it can send.
#pragma once

#include <mirva/mirva.h>

#include <array>
#include <cstdint>

// Pellinor: answer, clear, conference, hold, make call, retrieve, transfer.
inline constexpr std::array<uint16_t, 7> kMultiCallAnswers = {
    MV_CONF_ANSWER_CALL, MV_CONF_CLEAR_CONNECTION, MV_CONF_CONFERENCE_CALL, MV_CONF_HOLD_CALL,
    MV_CONF_MAKE_CALL,   MV_CONF_RETRIEVE_CALL,    MV_CONF_TRANSFER_CALL,
};

// Wexmoor: clear and make call.
inline constexpr std::array<uint16_t, 2> kSingleCallAnswers = {
    MV_CONF_CLEAR_CONNECTION,
    MV_CONF_MAKE_CALL,
};
