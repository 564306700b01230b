#pragma once

// CallModel::notify's template, for the call model's own source files only:
// each of them stages events with a per-device customisation.

#include "call_model.h"

#include <string>
#include <utility>
#include <vector>

namespace halvern {

template <typename Customise>
void CallModel::notify(const Call& call, const CallEvent& base, const std::vector<std::string>& devices,
                       Customise&& customise)
{
    for (const std::string& device : devices) {
        if (!sink_.watches(device)) {
            continue;
        }
        CallEvent e = base;
        e.local = stateAt(call, device);
        customise(e, device);
        staged_.emplace_back(device, std::move(e));
    }
}

}  // namespace halvern
