#pragma once

#include <ostream>

#include <csta/identifiers.hpp>
#include <csta/message.hpp>

// Readable failure messages for the codec's value types. They stay in the
// codec's namespace, where the test framework looks them up.
namespace mv::csta {

inline void PrintTo(const ConnectionID& id, std::ostream* out)
{
    *out << "{callID " << id.callID.value_or("(none)") << ", " << (id.dynamic ? "dynamicID " : "deviceID ")
         << id.deviceID.value_or("(none)") << "}";
}

inline void PrintTo(const EventDevice& device, std::ostream* out)
{
    *out << "{form " << static_cast<int>(device.form) << ", id " << device.id << "}";
}

inline void PrintTo(const Message& message, std::ostream* out) { *out << messageName(message); }

}  // namespace mv::csta
