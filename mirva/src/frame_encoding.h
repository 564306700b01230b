// Encoding a message into a whole frame (header and XML document) with the
// shared CSTA codec.
#pragma once

#include <optional>
#include <string>

#include <csta/csta.hpp>

namespace mirva {
namespace csta = ::mv::csta;

// The whole frame for a message, or nothing when the codec refuses a field
// (a text too long, bytes that are not UTF-8 or not allowed in XML).
// CSTA messages are written in the namespace of `edition`.
std::optional<std::string> encodeFrame(csta::InvokeId invokeId, const csta::Message& message,
                                       csta::Edition edition = csta::Edition::ed4);

}  // namespace mirva
