// CallModel: the connection a request names when it leaves out a part.

#include "call_model.h"

namespace halvern {

Outcome<ConnectionRef> CallModel::resolveConnection(const PartialConnection& named,
                                                    const DevicePermission& permitted) const
{
    if (named.dynamicDevice)
        return errors::invalidConnection();
    if (named.deviceId) {
        if (!permitted(*named.deviceId))
            return errors::notPermitted();
        if (named.callId)
            return ConnectionRef{*named.callId, *named.deviceId};
        const std::vector<const Call*> calls = callsAt(*named.deviceId);
        if (calls.size() != 1)
            return errors::invalidConnection();
        return ConnectionRef{calls.front()->idText, *named.deviceId};
    }
    if (!named.callId)
        return errors::invalidConnection();
    const Call* call = findCall(*named.callId);
    if (!call)
        return errors::invalidConnection();
    // Only the caller's own devices count, so a call ID alone never reaches
    // another user's connection, nor tells whether that user is in the call.
    std::optional<std::string> mine;
    for (const std::string& device : involved(*call)) {
        if (!permitted(device))
            continue;
        if (mine)
            return errors::invalidConnection();
        mine = device;
    }
    if (!mine)
        return errors::invalidConnection();
    return ConnectionRef{call->idText, *mine};
}

}  // namespace halvern
