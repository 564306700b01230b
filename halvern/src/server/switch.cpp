/*
 * Keeps the registries that sessions share and carries call events from the call model to the
 * sessions monitoring a device. An event enters through deliver(), waits in a queue while a hold
 * is on, and goes out through dispatch(), which walks the device's list of monitors. Monitors live
 * in one map by ID, and each device's list points into it, so adding and removing must keep both
 * in step. Because a session can end in the middle of a send, removal leaves a hole in the list,
 * and tidy() closes holes once no event is going out. Sessions are held weakly, so an owner is
 * locked before use.
 */
#include "switch.h"

#include "event_frames.h"
#include "log.h"
#include "session.h"

#include <sodium.h>

#include <algorithm>

namespace halvern {
namespace {

constexpr std::size_t kMaxHeldEvents = 200000;
constexpr std::size_t kMaxTrackedFailures = 10000;
// Monitors of an ended session taken out per loop turn: about a millisecond.
constexpr std::size_t kRetireBatch = 2048;
constexpr std::chrono::seconds kRefusalLogWindow{10};

}  // namespace

// The throttle's name lookup keeps a reference to `config`, as config_ does, so the configuration
// must outlive the switch.
Switch::Switch(const Config& config, Scheduler& scheduler, PasswordChecker& passwords)
    : config_(config), scheduler_(scheduler), passwords_(passwords), model_(config, scheduler, *this),
      throttle_([&config](std::string_view name) { return config.findUser(name) != nullptr; }, kMaxTrackedFailures),
      loginRefusalLog_(1, kRefusalLogWindow)
{}

Switch::~Switch()
{
    if (retireTimer_ != 0) {
        scheduler_.cancel(retireTimer_);
    }
}

std::string Switch::newSessionId()
{
    // A counter keeps IDs unique; the random part keeps them unguessable.
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    // Two digits per byte and the terminating null: 8 random bytes need 17 characters. The first
    // ID is thus "1-" followed by 16 hex digits.
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return std::to_string(nextSession_++) + "-" + hex;
}

// The session must have its ID by now, since the ID is the key under which sessionEnded() later
// removes it.
void Switch::sessionStarted(const std::shared_ptr<Session>& session) { sessions_[session->id()] = session; }

bool Switch::hasRoomForSessionOf(std::string_view user) const
{
    // Counted afresh from the live sessions, so no per-user tally has to be kept in step. With a
    // limit of 2, a user with one session gets true and a user with two gets false.
    std::size_t count = 0;
    for (const auto& entry : sessions_) {
        if (auto s = entry.second.lock(); s && s->user() == user) {
            ++count;
        }
    }
    return count < config_.limits.maxSessionsPerUser;
}

// The session leaves the registry at once, but its monitors are handed over to be retired in
// batches. The first batch runs right here unless a timer is already pending, in which case the
// new monitors queue behind the earlier ones.
void Switch::sessionEnded(Session& session)
{
    sessions_.erase(session.id());
    if (session.monitorCount() == 0) {
        return;
    }
    retiring_.push_back(session.takeMonitors());
    if (retireTimer_ == 0) {
        retireMonitors();
    }
}

void Switch::retireMonitors()
{
    retireTimer_ = 0;
    // The budget spans sessions: what one ended session leaves over goes to the next in the queue.
    // A session with 5000 monitors takes three turns, of 2048, 2048 and 904.
    std::size_t budget = kRetireBatch;
    while (budget > 0 && !retiring_.empty()) {
        auto& batch = retiring_.front();
        for (; budget > 0 && !batch.empty(); --budget) {
            auto node = batch.extract(batch.begin());  // freed as it goes, not all at the end
            // The monitor may already be gone, for instance through removeDevice(), so an unknown
            // ID is passed over.
            if (auto it = monitors_.find(node.key()); it != monitors_.end()) {
                erase(it);
            }
        }
        if (batch.empty()) {
            retiring_.pop_front();
        }
    }
    if (!retiring_.empty()) {
        retireTimer_ = scheduler_.after(std::chrono::milliseconds(0), [this] { retireMonitors(); });
    }
}

std::shared_ptr<Session> Switch::findSession(std::string_view id) const
{
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.lock();
}

std::string Switch::addMonitor(Session& session, const std::string& device)
{
    std::string crossRef = std::to_string(nextMonitor_++);
    DeviceMonitors& list = deviceMonitors_[device];
    // The slot is the list's size before the push, which is the index the entry is about to get.
    // erase() relies on it to find the entry without a search.
    auto [it, added] = monitors_.try_emplace(crossRef, Monitor{device, session.weak_from_this(), list.entries.size()});
    list.entries.push_back(&*it);
    return crossRef;
}

std::shared_ptr<Session> Switch::removeMonitor(std::string_view crossRef)
{
    auto it = monitors_.find(crossRef);
    if (it == monitors_.end()) {
        return nullptr;
    }
    // The owner is taken before erase() destroys the entry that holds it.
    std::shared_ptr<Session> owner = it->second.owner.lock();
    erase(it);
    return owner;
}

void Switch::erase(MonitorMap::iterator monitor)
{
    // Looked up first, because the device's name is part of the monitor that is erased below. The
    // slot is nulled before the monitor is freed, so the list never points at a dead entry.
    auto device = deviceMonitors_.find(monitor->second.device);
    if (device != deviceMonitors_.end()) {
        device->second.entries[monitor->second.slot] = nullptr;
        ++device->second.holes;
    }
    monitors_.erase(monitor);
    if (device == deviceMonitors_.end()) {
        return;
    }
    // While any event is going out, closing holes could shift entries under the loop in
    // dispatch(), so the device is only noted, once, for tidying afterwards.
    if (dispatching_ > 0) {
        if (!device->second.untidied) {
            untidied_.push_back(device->first);
        }
        device->second.untidied = true;
        return;
    }
    tidy(device);
}

void Switch::tidy(DeviceMap::iterator device)
{
    DeviceMonitors& list = device->second;
    list.untidied = false;
    if (list.holes == list.entries.size()) {
        deviceMonitors_.erase(device);
        return;
    }
    // Compacting waits until holes outnumber live entries, which spreads its cost over many
    // removals. Of 10 entries, 5 holes are left alone; the sixth shrinks the list to 4.
    if (list.holes * 2 <= list.entries.size()) {
        return;
    }
    std::size_t slot = 0;
    // Entries move down in place and keep their order. The write position never passes the read
    // position, and each moved monitor learns its new slot, or a later erase() would null the
    // wrong one.
    for (MonitorEntry* entry : list.entries) {
        if (entry == nullptr) {
            continue;
        }
        entry->second.slot = slot;
        list.entries[slot++] = entry;
    }
    list.entries.resize(slot);
    list.holes = 0;
}

bool Switch::ownsMonitor(const Session& session, std::string_view crossRef) const
{
    auto it = monitors_.find(crossRef);
    return it != monitors_.end() && it->second.owner.lock().get() == &session;
}

Outcome<Done> Switch::removeDevice(const std::string& device)
{
    auto r = model_.removeDevice(device);
    if (r.error) {
        return r;
    }
    // Flushed while the monitors still stand, so that an event it delivers can still find them.
    model_.flush();
    // The IDs are copied first, since removeMonitor() punches holes in the list being read and may
    // drop it altogether.
    std::vector<std::string> crossRefs;
    if (auto it = deviceMonitors_.find(device); it != deviceMonitors_.end()) {
        for (const MonitorEntry* entry : it->second.entries) {
            if (entry != nullptr) {
                crossRefs.push_back(entry->first);
            }
        }
    }
    for (const std::string& crossRef : crossRefs) {
        if (auto owner = removeMonitor(crossRef)) {
            owner->monitorEndedByServer(crossRef);
        }
    }
    log(LogLevel::info, "device ", device, " removed; ", crossRefs.size(), " monitor(s) ended");
    return r;
}

// One failure is kept per service: a second call before the first is taken replaces it.
void Switch::failNext(csta_mapping::Service service, CstaError error) { pendingFailures_[service] = std::move(error); }

// Taking the failure also removes it, so one injected error spoils a single request and the next
// one runs normally.
std::optional<CstaError> Switch::takeFailure(csta_mapping::Service service)
{
    auto it = pendingFailures_.find(service);
    if (it == pendingFailures_.end()) {
        return std::nullopt;
    }
    CstaError e = std::move(it->second);
    pendingFailures_.erase(it);
    return e;
}

// A new hold replaces the running one, counting from now rather than adding to it. A duration of
// zero or less ends the hold and sends what is queued.
void Switch::holdEvents(std::chrono::milliseconds duration)
{
    if (holdTimer_) {
        scheduler_.cancel(holdTimer_);
    }
    holding_ = duration.count() > 0;
    holdTimer_ = 0;
    if (!holding_) {
        releaseHeldEvents();
        return;
    }
    holdTimer_ = scheduler_.after(duration, [this] {
        holdTimer_ = 0;
        holding_ = false;
        releaseHeldEvents();
    });
}

void Switch::releaseHeldEvents()
{
    // The event leaves the queue before it is dispatched, and holding_ is read anew each time, so
    // a hold begun during a send keeps the rest queued.
    while (!heldEvents_.empty() && !holding_) {
        auto [device, event] = std::move(heldEvents_.front());
        heldEvents_.pop_front();
        dispatch(device, event);
    }
}

void Switch::broadcastSystemStatus(mv::csta::SystemStatusValue status, const Session* except)
{
    // Strong references are collected before anything is sent, so a session that ends during its
    // send cannot alter the map while it is being walked.
    std::vector<std::shared_ptr<Session>> targets;
    for (const auto& [id, weak] : sessions_) {
        if (auto s = weak.lock(); s && s.get() != except) {
            targets.push_back(s);
        }
    }
    log(LogLevel::info, "SystemStatus ", mv::csta::toString(status), " sent to ", targets.size(), " session(s)");
    for (auto& s : targets) {
        s->sendSystemStatus(status);
    }
}

admin::StatusReport Switch::status() const
{
    admin::StatusReport r;
    for (const auto& [id, weak] : sessions_) {
        if (auto s = weak.lock()) {
            r.sessions.push_back({s->id(), s->user(), s->peer(), s->monitorCount()});
        }
    }
    for (const auto& [crossRef, m] : monitors_) {
        if (auto owner = m.owner.lock(); owner && findSession(owner->id())) {  // not those of ended sessions
            r.monitors.push_back({crossRef, m.device, owner->id()});
        }
    }
    // IDs are decimal counters without leading zeros, so ordering by length and then by text gives
    // numeric order: "9" comes before "10".
    std::sort(r.monitors.begin(), r.monitors.end(), [](const auto& a, const auto& b) {
        return a.crossRef.size() != b.crossRef.size() ? a.crossRef.size() < b.crossRef.size() : a.crossRef < b.crossRef;
    });
    for (const CallSnapshot& c : model_.snapshot()) {
        admin::StatusReport::Call info;
        info.callId = c.callId;
        for (const auto& p : c.parties) {
            info.parties.push_back(
                {p.deviceId, p.shown.provided() ? p.shown.id : std::string(), std::string(toString(p.state))});
        }
        r.calls.push_back(std::move(info));
    }
    return r;
}

bool Switch::watches(std::string_view deviceId) const
{
    auto it = deviceMonitors_.find(deviceId);
    // During a dispatch a list may consist of holes alone and still be in the map, so its presence
    // is not enough.
    return it != deviceMonitors_.end() && it->second.holes < it->second.entries.size();
}

void Switch::deliver(std::string_view deviceId, const CallEvent& event)
{
    if (holding_) {
        // At the limit the newest event is dropped and those already queued stay. Held events are
        // matched to monitors on release, so a monitor added during the hold receives them too.
        if (heldEvents_.size() >= kMaxHeldEvents) {
            log(LogLevel::warning, "held events limit reached; event dropped");
            return;
        }
        heldEvents_.emplace_back(std::string(deviceId), event);
        return;
    }
    dispatch(deviceId, event);
}

void Switch::dispatch(std::string_view deviceId, const CallEvent& event)
{
    auto it = deviceMonitors_.find(deviceId);
    if (it == deviceMonitors_.end()) {
        return;
    }
    // A session may end while events go out (output limit) and take its
    // monitors with it: they leave holes, and the list keeps its shape and
    // its place in the map until the event has gone to every monitor.
    const DeviceMonitors& list = it->second;
    // Fixed before the first send, so a monitor added meanwhile does not get this event. Entries
    // are reached by index because such an addition may reallocate the vector.
    const std::size_t count = list.entries.size();
    EventFrames frames(event);
    std::string crossRef;
    ++dispatching_;
    for (std::size_t i = 0; i < count; ++i) {
        const MonitorEntry* entry = list.entries[i];
        if (entry == nullptr) {
            continue;
        }
        auto owner = entry->second.owner.lock();
        if (!owner) {
            continue;
        }
        crossRef = entry->first;  // the monitor may end during the send
        owner->sendEvent(crossRef, frames);
    }
    // Sends can nest, hence a counter: the outermost dispatch alone tidies, when no loop is left
    // reading a list.
    if (--dispatching_ == 0 && !untidied_.empty()) {
        for (const std::string& device : untidied_) {
            if (auto d = deviceMonitors_.find(device); d != deviceMonitors_.end()) {
                tidy(d);
            }
        }
        untidied_.clear();
    }
}

}  // namespace halvern
