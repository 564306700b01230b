// The output line of each event that acsGetEventPoll hands out.
#pragma once

#include "output_line.h"

#include <mirva/mirva.h>

#include <string_view>

namespace mirva_tool {

// A monitor event at `monitorDevice` (the device whose monitor reported it):
//   event delivered monitor=201 call=3 device=201 alerting=201 calling=202 ...
// Devices the event does not name are left out; a status other than a
// device ID is shown in parentheses, "(restricted)".
OutputLine describeMonitorEvent(const MvMonitorEvent_t& event, std::uint16_t eventType, std::string_view monitorDevice);

// A confirmation of the request `request` ("answer", "monitor", ...):
//   confirmed call invoke=4 call=7 device=201
//   failed hold invoke=5 error=MV_ERR_ST_NO_ACTIVE_CALL code=2203
OutputLine describeCallConfirmation(const MvCallConfirmation_t& confirmation, std::uint16_t eventType,
                                    std::string_view request);

// The stream's own events: "stream open ...", "stream failed error=... code=...".
OutputLine describeStreamEvent(const CSTAEvent_t& event);

// A request the library refused at once: refused hold error=MV_E_BAD_ARGUMENT code=-3
OutputLine describeRefusal(std::string_view request, RetCode_t result);

}  // namespace mirva_tool
