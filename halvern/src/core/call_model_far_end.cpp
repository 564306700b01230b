// CallModel: the simulated ends of calls. Robot phones and the far ends
// behind trunks alert, answer and hang up on their configured timers;
// phoneAction presses a device's buttons for its user.

#include "call_model.h"

#include <chrono>

namespace halvern {

// ---------------------------------------------------------------- robots and far ends

void CallModel::schedule(std::optional<Seconds> delay, void (CallModel::*step)(std::uint64_t), std::uint64_t serial)
{
    // No configured delay means the step does not happen at all, so a phone without an answer time
    // rings until something else acts on it.
    if (!delay) {
        return;
    }
    // Fractions of a second survive down to the millisecond and the rest is cut off: 1.5 becomes
    // 1500 ms, 0.0004 becomes 0 ms.
    const auto ms = std::chrono::milliseconds(static_cast<long long>(delay->count() * 1000.0));
    // The timer carries the serial and not a Party pointer, because parties live in vectors and
    // may have moved or gone by the time it fires. It also captures this, so the model must
    // outlive its pending timers.
    scheduler_.after(ms, [this, step, serial] {
        (this->*step)(serial);
        // No request is waiting for a response here, so the events the step staged are sent at
        // once. Without this they would wait for some later flush.
        flush();
    });
}

// Goes from serial to call id, then to the call, then scans its parties. A party moved by a
// conference or transfer is still found, since adoptParties maps its old serial to the new call.
// On nullptr, party is left untouched, so callers test the call first.
CallModel::Call* CallModel::callOfSerial(std::uint64_t serial, Party*& party)
{
    auto it = serialToCall_.find(serial);
    if (it == serialToCall_.end()) {
        return nullptr;
    }
    auto c = calls_.find(it->second);
    if (c == calls_.end()) {
        return nullptr;
    }
    for (Party& p : c->second.parties) {
        if (p.serial == serial) {
            party = &p;
            return &c->second;
        }
    }
    return nullptr;
}

void CallModel::farEndAlert(std::uint64_t serial)
{
    Party* far = nullptr;
    Call* call = callOfSerial(serial, far);
    // A late timer may find the party gone or already past initiated; then nothing happens.
    if (!call || far->state != LocalState::initiated) {
        return;
    }
    far->state = LocalState::alerting;
    notify(*call, baseEvent(EventType::delivered, *call, *far, "newCall"));
    // For an external party deviceId is the trunk, not the dialled number, so it finds the far
    // end's settings.
    if (const TrunkConfig* t = config_.findTrunk(far->deviceId)) {
        schedule(t->farEnd.answerAfter, &CallModel::farEndAnswer, serial);
    }
}

void CallModel::farEndAnswer(std::uint64_t serial)
{
    Party* far = nullptr;
    Call* call = callOfSerial(serial, far);
    // Only a party still alerting is answered. The result is dropped because no requester is there
    // to receive it.
    if (call && far->state == LocalState::alerting) {
        answer(*call, *far);
    }
}

void CallModel::robotAnswer(std::uint64_t serial)
{
    Party* p = nullptr;
    Call* call = callOfSerial(serial, p);
    if (call && p->state == LocalState::alerting) {
        answer(*call, *p);
    }
}

void CallModel::robotClear(std::uint64_t serial)
{
    Party* p = nullptr;
    Call* call = callOfSerial(serial, p);
    // Unlike the answering steps this has no state test: a party put on hold after answering is
    // cleared as well.
    if (call) {
        clear(*call, *p);
    }
}

// The hang-up delay counts from the answer, not from the start of the call. Trunk far ends and
// phones share robotClear but read their delays from different settings.
void CallModel::afterAnswered(const Party& party)
{
    if (party.external) {
        if (const TrunkConfig* t = config_.findTrunk(party.deviceId)) {
            schedule(t->farEnd.hangUpAfter, &CallModel::robotClear, party.serial);
        }
    } else if (const PhoneConfig* cfg = config_.findPhone(party.deviceId)) {
        schedule(cfg->hangUpAfter, &CallModel::robotClear, party.serial);
    }
}

// ---------------------------------------------------------------- acting as a phone

Outcome<Done> CallModel::phoneAction(std::string_view deviceId, PhoneAction action)
{
    if (!isDevice(deviceId)) {
        return errors::invalidDevice();
    }
    auto it = deviceCalls_.find(std::string(deviceId));
    std::vector<std::pair<Call*, Party*>> mine;
    if (it != deviceCalls_.end()) {
        for (std::uint64_t id : it->second) {
            // at() throws on an unknown id, so deviceCalls_ must not list a call that has left
            // calls_.
            Call& c = calls_.at(id);
            if (Party* p = findParty(c, deviceId)) {
                mine.emplace_back(&c, p);
            }
        }
    }
    // With several connections in one state, the first in the device's list wins. No match gives a
    // null pair, which must be tested before use.
    auto first = [&](LocalState s) -> std::pair<Call*, Party*> {
        for (auto& cp : mine) {
            if (cp.second->state == s) {
                return cp;
            }
        }
        return {nullptr, nullptr};
    };
    auto ref = [](const std::pair<Call*, Party*>& cp) { return ConnectionRef{cp.first->idText, cp.second->deviceId}; };
    switch (action) {
        case PhoneAction::answer: {
            auto cp = first(LocalState::alerting);
            if (!cp.first) {
                return errors::invalidState();
            }
            return answer(*cp.first, *cp.second);
        }
        case PhoneAction::hangUp:
            // The order sets the priority: with one connected and one alerting call, the first
            // press clears the connected one and leaves the other ringing.
            for (LocalState s : {LocalState::connected, LocalState::alerting, LocalState::initiated, LocalState::hold,
                                 LocalState::fail}) {
                auto cp = first(s);
                if (cp.first) {
                    return clear(*cp.first, *cp.second);
                }
            }
            return errors::invalidState();
        case PhoneAction::hold: {
            auto cp = first(LocalState::connected);
            if (!cp.first) {
                return errors::invalidState();
            }
            return holdCall(ref(cp));
        }
        case PhoneAction::retrieve: {
            auto cp = first(LocalState::hold);
            if (!cp.first) {
                return errors::invalidState();
            }
            return retrieveCall(ref(cp));
        }
        case PhoneAction::conference:
        case PhoneAction::transfer: {
            // A join needs one held and one connected call at this device; having only one of them
            // is invalidState.
            auto h = first(LocalState::hold);
            auto a = first(LocalState::connected);
            if (!h.first || !a.first) {
                return errors::invalidState();
            }
            auto r = action == PhoneAction::conference ? conferenceCall(ref(h), ref(a)) : transferCall(ref(h), ref(a));
            if (!r) {
                return *r.error;
            }
            return Done{};
        }
    }
    return errors::generic();
}

}  // namespace halvern
