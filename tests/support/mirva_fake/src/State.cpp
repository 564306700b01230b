/*
 * Holds the state behind a fake client library: a log of calls, scripted return codes, waiting
 * events and window registrations, all in one object shared by the process. NextResult chooses a
 * return code, and Finish logs the call and then runs the hook. Events for all handles wait in one
 * list in arrival order. QueueEvent adds to it and may announce the event through Notify, and
 * PollEvent hands out the oldest one for its handle. Because the object outlives a single test,
 * Reset has to run between tests that must not see each other's state.
 */
#include <mirva_fake/Fake.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace mirva_fake {

// The switch has no default label, so a compiler that checks enum switches can point out an
// enumerator added without a name. A value outside the list falls through to "?".
std::string_view NameOf(Function function)
{
    switch (function) {
        case Function::acsEnumServerNames: return "acsEnumServerNames";
        case Function::acsQueryAuthInfo: return "acsQueryAuthInfo";
        case Function::acsOpenStream: return "acsOpenStream";
        case Function::acsAbortStream: return "acsAbortStream";
        case Function::acsEventNotify: return "acsEventNotify";
        case Function::acsGetEventPoll: return "acsGetEventPoll";
        case Function::cstaMonitorDevice: return "cstaMonitorDevice";
        case Function::cstaMakeCall: return "cstaMakeCall";
        case Function::cstaClearConnection: return "cstaClearConnection";
        case Function::cstaAnswerCall: return "cstaAnswerCall";
        case Function::cstaHoldCall: return "cstaHoldCall";
        case Function::cstaRetrieveCall: return "cstaRetrieveCall";
        case Function::cstaConferenceCall: return "cstaConferenceCall";
        case Function::cstaTransferCall: return "cstaTransferCall";
    }
    return "?";
}

// Built on the first call and returned by reference, so a change made by one caller is seen by all
// others.
State& Fake()
{
    static State state;
    return state;
}

// Kept outside State, so Reset leaves the poster in place. It is null until someone assigns
// through the reference, and Notify then posts nothing.
MvWindowPoster_t& WindowPoster()
{
    static MvWindowPoster_t poster = nullptr;
    return poster;
}

// Assigning a fresh State also drops the hook, the scripted results and polls, the registrations
// and the waiting events. A reference obtained from Last does not survive this.
void State::Reset() { *this = State{}; }

std::vector<Call> State::CallsTo(Function function) const
{
    std::vector<Call> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [function](const Call& call) { return call.function == function; });
    return found;
}

std::size_t State::CountOf(Function function) const
{
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [function](const Call& call) { return call.function == function; }));
}

// Searches from the back, so the newest matching call wins. With no match it throws, which makes
// ConfirmOpenStream and ConfirmMonitor fail at once when the request was never made. The reference
// points into the log; copy the Call to keep it.
const Call& State::Last(Function function) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->function == function) {
            return *it;
        }
    }
    throw std::logic_error("no call to " + std::string(NameOf(function)));
}

// Without polls the result does not depend on how often the code under test asked for events.
std::vector<std::string> State::Sequence(bool withPolls) const
{
    std::vector<std::string> names;
    for (const Call& call : calls) {
        if (withPolls || call.function != Function::acsGetEventPoll) {
            names.emplace_back(NameOf(call.function));
        }
    }
    return names;
}

// Stays in force for each later call until it is overwritten or Reset; results from QueueResult go
// first.
void State::SetResult(Function function, RetCode_t result) { m_results[function] = result; }

void State::QueueResult(Function function, RetCode_t result) { m_queuedResults[function].push_back(result); }

// After SetResult(f, X) and QueueResult of A and B for f, successive calls give A, B, X, X. With
// neither set, the caller's natural result comes back.
RetCode_t State::NextResult(Function function, RetCode_t natural)
{
    auto queued = m_queuedResults.find(function);
    // A used-up queue stays in the map, so finding the key is not enough; front() needs the check
    // for empty.
    if (queued != m_queuedResults.end() && !queued->second.empty()) {
        const RetCode_t result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    auto sticky = m_results.find(function);
    return sticky != m_results.end() ? sticky->second : natural;
}

RetCode_t State::Finish(Call call, RetCode_t result)
{
    call.result = result;
    // Logged before the hook runs, so a hook that uses CountOf or Last already finds this call,
    // with its result filled in.
    calls.push_back(call);
    if (onCall) {
        // A copy: the hook may make further calls that grow `calls`.
        const std::function<void(const Call&)> hook = onCall;
        // Passes the local call and not the log's element, which the hook's own calls could move.
        hook(call);
    }
    return result;
}

// An event that names a handle goes to that stream; handle 0 means the stream opened last.
void State::QueueEvent(Event event)
{
    // Read before the move below, since the moved event may no longer hold its record.
    const ACSHandle_t own = event.Record().header.acs_handle;
    QueueEvent(std::move(event), own != 0 ? own : lastOpened);
}

void State::QueueEvent(Event event, ACSHandle_t handle)
{
    // Counted before the push, so 0 means this event is the first one waiting. Three events queued
    // without a poll give one notification, or three with notifyAll.
    const std::size_t before = Waiting(handle);
    event.WithHandle(handle);
    m_events.push_back(Queued{handle, std::move(event)});
    auto registration = registrations.find(handle);
    if (autoNotify && registration != registrations.end() && (registration->second.notifyAll || before == 0)) {
        Notify(handle);
    }
}

std::size_t State::Waiting(ACSHandle_t handle) const
{
    return static_cast<std::size_t>(
        std::count_if(m_events.begin(), m_events.end(), [handle](const Queued& q) { return q.handle == handle; }));
}

std::size_t State::Waiting() const { return m_events.size(); }

void State::ConfirmOpenStream()
{
    const Call& open = Last(Function::acsOpenStream);
    QueueEvent(OpenStreamConf(open.invokeID));
}

void State::ConfirmMonitor(CSTAMonitorCrossRefID_t monitorXref)
{
    const Call& monitor = Last(Function::cstaMonitorDevice);
    // Uses the handle of the monitor request itself, so the answer reaches the right stream even
    // if another was opened since.
    QueueEvent(MonitorConf(monitor.invokeID, monitorXref), monitor.handle);
}

// Each entry serves one PollEvent, whatever its handle, and takes precedence over SetResult and
// QueueResult, which are not used up meanwhile.
void State::ScriptPoll(mirva_fake::Poll poll) { m_polls.push_back(poll); }

bool State::Notify(ACSHandle_t handle)
{
    auto registration = registrations.find(handle);
    if (registration == registrations.end() || registration->second.hwnd == nullptr || WindowPoster() == nullptr) {
        return false;
    }
    // Counts posted messages only, and before the poster runs, so a poster that reads the counter
    // sees its own message included.
    ++notificationsPosted;
    WindowPoster()(registration->second.hwnd, registration->second.message, 0, static_cast<intptr_t>(handle));
    return true;
}

// A null window removes the registration. Otherwise a new one replaces the old, and events already
// waiting are announced with a single message, however many there are.
void State::Register(ACSHandle_t handle, const Registration& registration)
{
    if (registration.hwnd == nullptr) {
        registrations.erase(handle);
        return;
    }
    registrations[handle] = registration;
    // Events that wait already would otherwise never be announced.
    if (autoNotify && Waiting(handle) > 0) {
        Notify(handle);
    }
}

// Leaves the call log and the scripted results and polls alone, so a test can still inspect and
// steer what follows.
void State::Abort(ACSHandle_t handle)
{
    std::erase_if(m_events, [handle](const Queued& q) { return q.handle == handle; });
    registrations.erase(handle);
}

// On entry `size` is the buffer's capacity. An event of 120 bytes polled with 100 gives
// MV_E_BUFFER_TOO_SMALL, sets `size` to 120 and stays queued; a second poll with 120 delivers it.
RetCode_t State::PollEvent(ACSHandle_t handle, void* buffer, uint16_t* size, uint16_t* count)
{
    auto first =
        std::find_if(m_events.begin(), m_events.end(), [handle](const Queued& q) { return q.handle == handle; });
    const bool found = first != m_events.end();
    // Dereferences `first`, so call it only when an event was found. The size is capped to fit 16
    // bits: 70000 bytes would be reported as 65535.
    auto neededSize = [&] { return static_cast<uint16_t>(std::min<std::size_t>(first->event.Size(), UINT16_MAX)); };
    // Erasing invalidates `first`, so nothing may use it after delivery. A scripted MV_OK with no
    // event waiting leaves the buffer untouched.
    auto deliver = [&] {
        if (found) {
            first->event.CopyTo(buffer, *size);
            m_events.erase(first);
        }
    };

    mirva_fake::Poll poll;
    if (!m_polls.empty()) {
        poll = m_polls.front();
        m_polls.pop_front();
    } else {
        // Natural behaviour, unless SetResult/QueueResult say otherwise.
        const RetCode_t natural = !found ? MV_E_NO_EVENT : first->event.Size() > *size ? MV_E_BUFFER_TOO_SMALL : MV_OK;
        poll.result = NextResult(Function::acsGetEventPoll, natural);
    }

    if (poll.result == MV_OK) {
        // Has to come before the count is taken, so that `count` tells how many events remain
        // after this one.
        deliver();
        *count = poll.count.value_or(static_cast<uint16_t>(Waiting(handle)));
    } else if (poll.result == MV_E_BUFFER_TOO_SMALL) {
        *size = poll.size.value_or(found ? neededSize() : *size);
    } else if (poll.result == MV_E_NO_EVENT && !poll.count) {
        *count = 0;
    }
    if (poll.count) {
        *count = *poll.count;
    }
    return poll.result;
}

}  // namespace mirva_fake
