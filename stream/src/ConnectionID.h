// Connections in the call table: compared and copied by their call ID,
// device ID text and device ID type.
#pragma once

#include <mirva/mirva.h>
#include <stream/DeviceIDText.h>

namespace stream::detail {

// The same connection: call ID, then device ID text (whole and
// case-sensitive), then device ID type.
inline bool SameConnection(const ConnectionID_t& first, const ConnectionID_t& second)
{
    return first.call_id == second.call_id && FieldText(first.device_id) == FieldText(second.device_id) &&
           first.device_id_type == second.device_id_type;
}

inline void CopyConnection(ConnectionID_t& destination, const ConnectionID_t& source)
{
    destination.call_id = source.call_id;
    CopyTextZeroFilled(destination.device_id, FieldText(source.device_id));
    destination.device_id_type = source.device_id_type;
}

}  // namespace stream::detail
