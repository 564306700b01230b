/*
 * Turns the shared codec's success flag and output string into one optional, so callers never see
 * a refused frame.
 */
#include "frame_encoding.h"

namespace mirva {

std::optional<std::string> encodeFrame(csta::InvokeId invokeId, const csta::Message& message, csta::Edition edition)
{
    std::string frame;
    csta::EncodeOptions options;
    options.edition = edition;
    if (!csta::encodeFrame(invokeId, message, frame, options)) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace mirva
