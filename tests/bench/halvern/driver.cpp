/*
 * Plays telephone load against a running switch from one thread and one io_context, and counts
 * what comes back. Set-up blocks: watcher links log in and start one monitor per device, then a
 * separate driver link logs in and the devices are split into pairs. After that a one-millisecond
 * tick starts calls on free pairs, answers on the driver link trigger the next request of their
 * call, and events on the watcher links are credited to the same call. A pair is reused once its
 * events and its clearing answer are both in, whichever comes last.
 */
#include "driver.h"

#include "pipelined_link.h"

#include <asio/steady_timer.hpp>

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace halvern::load {
namespace {

namespace csta = mv::csta;
using Clock = std::chrono::steady_clock;

// Invoke IDs of MonitorStart at set-up, and how many may be outstanding.
constexpr std::uint32_t kFirstSetupInvoke = 2;
constexpr std::uint32_t kLastSetupInvoke = 9000;
// Stays below the 8999 set-up IDs, so an ID cannot repeat within a batch even when the counter
// wraps. The first full batch takes 2 to 8001; the second starts at 8002, passes 9000 and goes on
// from 2.
constexpr std::size_t kSetupBatch = 8000;
// Every lifecycle ends after this many events at the monitors of both ends.
constexpr int kEventsPerLifecycle = 9;

// Two phones that call each other, one lifecycle at a time.
struct Pair {
    // Phone a calls phone b; call stays empty until the MakeCall answer names it.
    std::string a, b, call;
    int events = 0;
    // Set by the ClearConnection answer. It arrives on another socket than the events, so neither
    // the ninth event nor this answer alone proves the lifecycle over.
    bool cleared = false;
};

// The step of a lifecycle a request of the driver link belongs to.
enum class Step { makeCall, answerCall, clearConnection };

struct Pending {
    std::size_t pair;
    Step step;
};

using SentAt = std::unordered_map<std::string, Clock::time_point>;

// Good for one run, since run() moves the figures out. It keeps references to the settings and the
// switch, so both must outlive it.
class LoadRun {
public:
    LoadRun(const LoadSettings& settings, const LaunchedSwitch& sw) : settings_(settings), switch_(sw)
    {
        // The numbers must match the phone range the launcher configures: 10000 devices give
        // 100000 to 109999 in both places.
        for (int i = 0; i < settings.devices; ++i) {
            ids_.push_back(std::to_string(100000 + i));
        }
    }

    LoadFigures run();

private:
    std::uint16_t port() const { return switch_.port(); }
    void startMonitors();
    void preparePairs();
    std::uint32_t nextInvoke();
    void onAnswer(std::uint32_t invokeId, csta::Message& message);
    void onEvent(std::uint32_t invokeId, csta::Message& message);
    std::string noteEvent(const csta::Message& event, Clock::time_point now);
    void finishIfDone(std::size_t pair);
    void tick();

    const LoadSettings& settings_;
    const LaunchedSwitch& switch_;
    LoadFigures figures_;
    // Declared ahead of the timer and the links built on it, so that it is destroyed after them.
    asio::io_context io_;
    asio::steady_timer pacer_{io_};
    Clock::time_point begin_;
    Clock::time_point end_;
    std::vector<std::string> ids_;

    std::vector<std::unique_ptr<PipelinedLink>> watchers_;
    std::unordered_map<std::string, std::string> crossRefDevice_;
    std::unique_ptr<PipelinedLink> driver_;

    std::vector<Pair> pairs_;
    std::deque<std::size_t> freePairs_;
    // Index into pairs_ by call ID, present from the MakeCall answer until the lifecycle
    // completes.
    std::unordered_map<std::string, std::size_t> pairOfCall_;
    // Watchers read other sockets: events may come before the MakeCall answer.
    std::unordered_map<std::string, int> earlyEvents_;
    std::unordered_map<std::uint32_t, Pending> pending_;
    // makeSent_ is keyed by the calling phone, because no call ID exists yet when MakeCall goes
    // out; the other two are keyed by call ID.
    SentAt makeSent_, answerSent_, clearSent_;
    std::uint32_t invoke_ = 1;
};

// Each watcher session monitors its share of the devices, in batches of
// pipelined MonitorStart requests.
void LoadRun::startMonitors()
{
    const int sessions = settings_.sessions;
    const int devices = settings_.devices;
    const auto t0 = Clock::now();
    for (int s = 0; s < sessions; ++s) {
        auto link = std::make_unique<PipelinedLink>(io_, port());
        login(*link, switch_.password());
        std::map<std::uint32_t, std::string> byInvoke;
        std::uint32_t invoke = kFirstSetupInvoke;
        // Striding deals the devices out evenly: with 3 sessions and 10 devices, session 0 takes
        // indexes 0, 3, 6 and 9, session 1 takes 1, 4 and 7.
        for (int i = s; i < devices; i += sessions) {
            const std::string& device = ids_[static_cast<std::size_t>(i)];
            byInvoke[invoke] = device;
            link->send(invoke, csta::MonitorStart{device, std::nullopt, csta::MonitorType::device});
            invoke = invoke >= kLastSetupInvoke ? kFirstSetupInvoke : invoke + 1;
            // The second condition is true on this session's last device and sends off a batch
            // that is not full.
            if (byInvoke.size() == kSetupBatch || i + sessions >= devices) {
                link->flushBlocking();
                // Reads one answer per request sent. An answer of another type adds no entry here
                // and so shows up in the count after the loop.
                link->readAnswers(byInvoke.size(), [&](std::uint32_t id, csta::Message& m) {
                    if (auto* r = std::get_if<csta::MonitorStartResponse>(&m)) {
                        crossRefDevice_[r->monitorCrossRefID] = byInvoke[id];
                    }
                });
                byInvoke.clear();
            }
        }
        watchers_.push_back(std::move(link));
    }
    figures_.setupSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (crossRefDevice_.size() != static_cast<std::size_t>(devices)) {
        throw std::runtime_error("only " + std::to_string(crossRefDevice_.size()) + " monitors started");
    }
}

void LoadRun::preparePairs()
{
    // With an odd number of devices the last one is monitored but takes part in no call.
    for (std::size_t i = 0; i + 1 < ids_.size(); i += 2) {
        pairs_.push_back({ids_[i], ids_[i + 1], {}, 0, false});
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        freePairs_.push_back(i);
    }
}

std::uint32_t LoadRun::nextInvoke()
{
    // IDs run from 1 to 9998 and start over. One still awaiting its answer is skipped, as reusing
    // it would overwrite the entry that ties the answer to its pair.
    do {
        invoke_ = invoke_ % 9998 + 1;
    } while (pending_.count(invoke_));
    return invoke_;
}

void LoadRun::finishIfDone(std::size_t p)
{
    Pair& pair = pairs_[p];
    if (pair.events >= kEventsPerLifecycle && pair.cleared) {
        ++figures_.completed;
        // Must come before the reset below, which empties pair.call.
        pairOfCall_.erase(pair.call);
        pair = {pair.a, pair.b, {}, 0, false};
        freePairs_.push_back(p);
    }
}

// An answer on the driver link moves its lifecycle to the next step.
void LoadRun::onAnswer(std::uint32_t invokeId, csta::Message& message)
{
    auto it = pending_.find(invokeId);
    if (it == pending_.end()) {
        return;
    }
    // Copied because the erase destroys the entry, while the pair and step are still needed.
    const Pending pending = it->second;
    pending_.erase(it);
    Pair& pair = pairs_[pending.pair];
    // A refused request is followed by no other, and its pair stays out of freePairs_ for the rest
    // of the run.
    if (std::holds_alternative<csta::CSTAErrorCode>(message)) {
        ++figures_.refused;
        return;
    }
    switch (pending.step) {
        case Step::makeCall: {
            pair.call = std::get<csta::MakeCallResponse>(message).callingDevice.callID.value_or("");
            pairOfCall_[pair.call] = pending.pair;
            // Credits events that overtook this answer: if two were parked under the call ID, the
            // pair starts at 2 and needs seven more.
            if (auto early = earlyEvents_.find(pair.call); early != earlyEvents_.end()) {
                pair.events += early->second;
                earlyEvents_.erase(early);
            }
            const auto id = nextInvoke();
            pending_[id] = {pending.pair, Step::answerCall};
            answerSent_[pair.call] = Clock::now();
            driver_->send(id, csta::AnswerCall{{pair.call, pair.b, false}});
            break;
        }
        case Step::answerCall: {
            const auto id = nextInvoke();
            pending_[id] = {pending.pair, Step::clearConnection};
            clearSent_[pair.call] = Clock::now();
            driver_->send(id, csta::ClearConnection{{pair.call, pair.a, false}});
            break;
        }
        case Step::clearConnection:
            pair.cleared = true;
            finishIfDone(pending.pair);
            break;
    }
}

// Takes the latency sample `sent` holds under `key`, if any.
void takeLatency(SentAt& sent, const std::string& key, Clock::time_point now, LatencySample& latency)
{
    if (auto s = sent.find(key); s != sent.end()) {
        latency.add(now - s->second);
        // Erasing leaves one sample per request. Both phones are monitored, so when the second end
        // reports the same step nothing is found and nothing is added.
        sent.erase(s);
    }
}

// The call an event is about (empty for events the run does not count);
// the first event after a request ends that request's latency.
std::string LoadRun::noteEvent(const csta::Message& event, Clock::time_point now)
{
    return std::visit(
        [&](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, csta::ServiceInitiatedEvent>) {
                // The cross reference leads back to the monitored phone, the key under which the
                // MakeCall time was stored.
                const auto device = crossRefDevice_.find(e.monitorCrossRefID);
                if (device != crossRefDevice_.end()) {
                    takeLatency(makeSent_, device->second, now, figures_.latency);
                }
                return e.initiatedConnection.callID.value_or("");
            } else if constexpr (std::is_same_v<T, csta::EstablishedEvent>) {
                std::string call = e.establishedConnection.callID.value_or("");
                takeLatency(answerSent_, call, now, figures_.latency);
                return call;
            } else if constexpr (std::is_same_v<T, csta::ConnectionClearedEvent>) {
                std::string call = e.droppedConnection.callID.value_or("");
                takeLatency(clearSent_, call, now, figures_.latency);
                return call;
            } else if constexpr (std::is_same_v<T, csta::OriginatedEvent>) {
                return e.originatedConnection.callID.value_or("");
            } else if constexpr (std::is_same_v<T, csta::DeliveredEvent>) {
                return e.connection.callID.value_or("");
            } else if constexpr (std::is_same_v<T, csta::CallClearedEvent>) {
                return e.clearedCall.callID.value_or("");
            } else {
                return {};
            }
        },
        event);
}

void LoadRun::onEvent(std::uint32_t invokeId, csta::Message& message)
{
    if (invokeId != csta::kEventInvokeId) {
        return;
    }
    // Counts events of kinds that noteEvent answers with an empty string too, so the total can
    // exceed nine per lifecycle.
    ++figures_.events;
    const std::string call = noteEvent(message, Clock::now());
    if (auto p = pairOfCall_.find(call); p != pairOfCall_.end()) {
        // Copied out, since finishIfDone may erase the map entry p points to.
        const std::size_t pair = p->second;
        ++pairs_[pair].events;
        finishIfDone(pair);
    } else if (!call.empty()) {
        ++earlyEvents_[call];
    }
}

// Every millisecond: starts the lifecycles due by now on free pairs and
// samples the switch's memory; stops the run at its end.
void LoadRun::tick()
{
    const auto now = Clock::now();
    if (now >= end_) {
        // Makes run() return at once; calls still under way stay counted as started but not as
        // completed.
        io_.stop();
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - begin_).count();
    if (figures_.rssMid < 0 && elapsed >= settings_.seconds / 2) {
        figures_.rssMid = switch_.rssKiB();
    }
    // Spreads the samples evenly: in a 10 second run with ten samples, the first is taken at the
    // start and the second just after 1 s.
    if (static_cast<double>(figures_.rssSamples.size()) < elapsed / settings_.seconds * kRssSamples) {
        figures_.rssSamples.push_back(switch_.rssKiB());
    }
    // Works from the total due rather than a number per tick, so late ticks catch up: at 2000 per
    // second, 20 are due after 10 ms, and if 18 have started, two more go out. Without free pairs
    // the rest stay due for later ticks.
    while (static_cast<double>(figures_.started) < elapsed * settings_.rate && !freePairs_.empty()) {
        const std::size_t p = freePairs_.front();
        freePairs_.pop_front();
        const auto id = nextInvoke();
        pending_[id] = {p, Step::makeCall};
        makeSent_[pairs_[p].a] = Clock::now();
        driver_->send(id, csta::MakeCall{pairs_[p].a, pairs_[p].b});
        ++figures_.started;
    }
    pacer_.expires_after(std::chrono::milliseconds(1));
    pacer_.async_wait([this](std::error_code ec) {
        if (!ec) {
            tick();
        }
    });
}

LoadFigures LoadRun::run()
{
    // Monitors come before any call, because a call whose first events went unreported would not
    // reach nine.
    startMonitors();
    figures_.rssMonitored = switch_.rssKiB();

    driver_ = std::make_unique<PipelinedLink>(io_, port());
    login(*driver_, switch_.password());
    preparePairs();
    driver_->onMessage = [this](std::uint32_t id, csta::Message& m) { onAnswer(id, m); };
    for (auto& watcher : watchers_) {
        watcher->onMessage = [this](std::uint32_t id, csta::Message& m) { onEvent(id, m); };
        watcher->start();
    }
    driver_->start();

    begin_ = Clock::now();
    end_ = begin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.seconds));
    tick();
    io_.run();
    figures_.rssEnd = switch_.rssKiB();
    return std::move(figures_);
}

}  // namespace

LoadFigures runLoad(const LoadSettings& settings, const LaunchedSwitch& sw) { return LoadRun(settings, sw).run(); }

}  // namespace halvern::load
