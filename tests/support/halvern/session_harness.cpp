/*
 * Drives a Switch and its Sessions by direct calls. Requests are encoded and handed to onFrame as
 * message bodies; what a session sends back lands in the desk's RecordingTransport, where the
 * helpers decode it. Work left with the scheduler waits until a test calls runNextTurns or
 * runTimersWithin. Call login or startLogin first, since monitor and stopMonitor need the Desk
 * they return.
 */
#include "session_harness.h"

#include "password.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvern::test {
namespace {

namespace csta = mv::csta;

std::string body(const csta::Message& message)
{
    std::string out;
    if (!csta::encode(message, out).ok()) {
        ADD_FAILURE() << "cannot encode " << csta::messageName(message);
    }
    return out;
}

// Gives nothing when the bytes yield no frame or the message will not decode; in the second case
// the invoke ID has already been set.
std::optional<csta::Message> decodeOne(std::string_view frame, csta::InvokeId* invokeId = nullptr)
{
    csta::FrameDecoder decoder;
    auto view = decoder.next(frame);
    if (!view) {
        return std::nullopt;
    }
    if (invokeId != nullptr) {
        *invokeId = view->invokeId;
    }
    auto decoded = csta::decodeFrame(*view);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded->message);
}

Config harnessConfig(std::string_view extraServerSettings)
{
    // Hashed once per process and shared by later harnesses, which saves repeating the work.
    static const std::string hash = hashPassword("p", HashCost::minimal);
    return parseConfig("[server]\n" + std::string(extraServerSettings) +
                       "\n[[user]]\nname = \"u\"\npassword_hash = \"" + hash +
                       "\"\ndevices = [\"200-299\", \"10000-99999\"]\n"
                       "[dial_plan]\ninternal = [\"200-299\", \"10000-99999\"]\n");
}

}  // namespace

Scheduler::TimerId QueueingScheduler::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    // IDs start at 1 and grow, so the map's order is the order of queueing.
    tasks_.emplace(++next_, Task{delay, std::move(work)});
    return next_;
}

void QueueingScheduler::cancel(TimerId id) { tasks_.erase(id); }

void QueueingScheduler::runNextTurns(const std::function<void()>& turn)
{
    // Searches from the start each round, because the work just run may have added or cancelled
    // tasks. The lowest ID, queued first, runs first.
    for (;;) {
        auto due =
            std::find_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t.second.delay.count() == 0; });
        if (due == tasks_.end()) {
            return;
        }
        // Taken out of the map before it runs, so that the work can queue or cancel freely, even
        // its own ID.
        auto work = std::move(due->second.work);
        tasks_.erase(due);
        work();
        if (turn) {
            turn();
        }
    }
}

void QueueingScheduler::runTimersWithin(std::chrono::milliseconds upTo)
{
    // IDs are collected first, so work queued meanwhile is left out. They run in order of
    // queueing, not of delay: with 500 ms queued before 100 ms and upTo at 1 s, the 500 ms one
    // runs first. Tasks without delay count too, and those left keep their full delay.
    std::vector<TimerId> due;
    for (const auto& [id, task] : tasks_) {
        if (task.delay <= upTo) {
            due.push_back(id);
        }
    }
    for (TimerId id : due) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) {
            continue;  // cancelled by work run before it
        }
        auto work = std::move(it->second.work);
        tasks_.erase(it);
        work();
    }
}

void InlinePasswordChecker::check(PasswordCheck request)
{
    // The verdict is given before check returns, so it needs no turn of the scheduler.
    request.done(verifyPassword(request.hash, request.password) ? PasswordVerdict::match : PasswordVerdict::mismatch);
}

void RecordingTransport::send(std::span<const std::string_view> pieces)
{
    std::string frame;
    for (const std::string_view piece : pieces) {
        frame.append(piece);
    }
    // Counted only while stalled and not reduced later, so queuedBytes keeps climbing.
    if (stalled) {
        queued_ += frame.size();
    }
    if (keepFrames) {
        frames.push_back(std::move(frame));
    }
}

std::vector<std::string> RecordingTransport::deliveredCrossRefs() const
{
    std::vector<std::string> ids;
    for (const std::string& f : frames) {
        csta::InvokeId invokeId = 0;
        auto message = decodeOne(f, &invokeId);
        if (!message || invokeId != csta::kEventInvokeId) {
            continue;
        }
        if (const auto* e = std::get_if<csta::DeliveredEvent>(&*message)) {
            ids.push_back(e->monitorCrossRefID);
        }
    }
    return ids;
}

SessionHarness::SessionHarness(std::string_view extraServerSettings)
    : config_(harnessConfig(extraServerSettings)), switch_(config_, scheduler_, passwords_)
{}

SessionHarness::Desk& SessionHarness::login()
{
    Desk& desk = startLogin();
    EXPECT_TRUE(desk.session->active());
    return desk;
}

SessionHarness::Desk& SessionHarness::startLogin()
{
    // Held by pointer so that the Desk references handed out stay valid as the vector grows.
    auto& desk = desks_.emplace_back(std::make_unique<Desk>());
    desk->session = std::make_shared<Session>(switch_, desk->transport, "127.0.0.1:1", listener_);
    desk->session->start();
    csta::StartApplicationSession start;
    start.applicationID = "test";
    start.login = csta::LoginInfo{"u", csta::SecretString("p"), "MV1-2"};
    start.requestedProtocolVersions = {std::string(csta::kCstaNamespace)};
    desk->session->onFrame(1, body(start));
    return *desk;
}

std::string SessionHarness::monitor(Desk& desk, const std::string& device)
{
    const bool kept = desk.transport.keepFrames;
    // The reply has to be read even on a desk that drops its frames; the flag is then put back and
    // the frames are cleared.
    desk.transport.keepFrames = true;
    desk.session->onFrame(2, body(csta::MonitorStart{device, std::nullopt, std::nullopt}));
    desk.transport.keepFrames = kept;
    if (desk.transport.frames.empty()) {
        return "(refused)";
    }
    auto message = decodeOne(desk.transport.frames.back());
    const auto* r = message ? std::get_if<csta::MonitorStartResponse>(&*message) : nullptr;
    std::string crossRef = r ? r->monitorCrossRefID : std::string("(refused)");
    if (!kept) {
        desk.transport.frames.clear();
    }
    return crossRef;
}

void SessionHarness::stopMonitor(Desk& desk, const std::string& crossRef)
{
    desk.session->onFrame(3, body(csta::MonitorStop{crossRef}));
}

void SessionHarness::ring(const std::string& device)
{
    CallEvent e;
    e.type = EventType::delivered;
    e.connection = {"7", device};
    e.device = DeviceRef::known(device);
    e.calling = DeviceRef::known("250");
    e.called = DeviceRef::known(device);
    e.local = LocalState::alerting;
    e.cause = "newCall";
    switch_.deliver(device, e);
}

std::vector<std::string> SessionHarness::monitorsInStatus() const
{
    std::vector<std::string> ids;
    for (const auto& m : switch_.status().monitors) {
        ids.push_back(m.crossRef);
    }
    return ids;
}

}  // namespace halvern::test
