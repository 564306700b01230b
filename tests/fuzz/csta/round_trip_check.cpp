/*
 * Takes a decoded message through encode() and decode() again and ends the process at the first
 * step that fails, after naming that step and the message on stderr.
 */
#include "round_trip_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <csta/codec.hpp>

namespace mv::csta::fuzz {

void checkRoundTrip(const Message& decoded)
{
    std::string xml;
    const Status encoded = encode(decoded, xml);
    if (!encoded.ok()) {
        std::fprintf(stderr, "decoded %s does not encode: %s\n", std::string(messageName(decoded)).c_str(),
                     encoded.error().description.c_str());
        std::abort();
    }
    const Result<Message> again = decode(xml);
    if (!again.ok()) {
        std::fprintf(stderr, "re-encoded %s does not decode: %s\n%s\n", std::string(messageName(decoded)).c_str(),
                     again.error().description.c_str(), xml.c_str());
        std::abort();
    }
    // Compares messages, not bytes, so input that was merely written differently from the
    // encoder's output passes.
    if (!(*again == decoded)) {
        std::fprintf(stderr, "re-encoded %s decodes differently:\n%s\n", std::string(messageName(decoded)).c_str(),
                     xml.c_str());
        std::abort();
    }
}

}  // namespace mv::csta::fuzz
