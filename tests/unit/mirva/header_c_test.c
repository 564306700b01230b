/* mirva.h must be usable from plain C on its own; this file is built with
 * -std=c11 -Wpedantic -Werror and checks the layout facts the library's
 * users rely on. */
#include <mirva/mirva.h>

#include <stddef.h>

_Static_assert(sizeof(DeviceID_t) == 64, "a device ID holds 63 characters and a zero");
_Static_assert(sizeof(ServerID_t) == 49 && sizeof(LoginID_t) == 49 && sizeof(Passwd_t) == 49, "49-byte texts");
_Static_assert(sizeof(AppName_t) == 21 && sizeof(Version_t) == 21, "21-byte texts");
_Static_assert(sizeof(InvokeID_t) == sizeof(void*), "invoke IDs are pointer-sized");
_Static_assert(sizeof(ACSHandle_t) == 4, "handles are 32-bit");
_Static_assert(offsetof(CSTAEvent_t, header) == 0, "the header comes first");
_Static_assert(sizeof(MvEventHeader_t) == 8, "handle, class and type");
_Static_assert(MV_ERR_OP_INVALID_CONNECTION_ID == MV_ERR_OPERATION + 12, "category base plus reason index");

int main(void)
{
    CSTAEvent_t event = {0};
    RetCode_t (*calls[])(ACSHandle_t, const PrivateData_t*) = {acsAbortStream};
    event.header.event_class = MV_CLASS_MONITOR_EVENT;
    event.body.monitor_event.u.conferenced.conf_connections.entries = NULL;
    (void)calls;
    return event.header.event_class == 4 ? 0 : 1;
}
