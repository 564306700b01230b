#include "frame_encoding.h"

namespace mirva {

std::optional<std::string> EncodeFrame(csta::InvokeId invoke_id, const csta::Message& message, csta::Edition edition)
{
    std::string frame;
    csta::EncodeOptions options;
    options.edition = edition;
    if (!csta::encodeFrame(invoke_id, message, frame, options)) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace mirva
