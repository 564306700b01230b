#include "frame_encoding.h"

namespace mirva {

std::optional<std::string> EncodeFrame(csta::InvokeId invoke_id, const csta::Message& message)
{
    std::string frame;
    if (!csta::encodeFrame(invoke_id, message, frame)) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace mirva
