// Session: the admin extension's operations (halvernctl's commands). Only
// a session of an admin user may use them.

#include "session.h"

#include "log.h"
#include "overloaded.h"
#include "switch.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvern {
namespace {

// Carries out admin requests that arrive on a client session. A request passes one admin check,
// then std::visit picks the handler for its type, which validates the fields, acts through the
// switch or its call model, and writes one answer: a refusal, a plain acknowledgement or a result.
// Order matters in the handlers: an action that can fail runs before the answer, while work that
// may send further frames or end a link comes after it. Phone action names are turned into enum
// values first, by exact, case-sensitive match, and an unlisted name gives an empty optional.
std::optional<PhoneAction> phoneActionFromName(std::string_view name)
{
    if (name == "answer") {
        return PhoneAction::answer;
    }
    if (name == "hangup") {
        return PhoneAction::hangUp;
    }
    if (name == "hold") {
        return PhoneAction::hold;
    }
    if (name == "retrieve") {
        return PhoneAction::retrieve;
    }
    if (name == "conference") {
        return PhoneAction::conference;
    }
    if (name == "transfer") {
        return PhoneAction::transfer;
    }
    return std::nullopt;
}

}  // namespace

// The admin check stands before the dispatch, so it covers every operation, the read-only status
// query included. A handler added to the visit needs no check of its own.
void Session::onAdmin(std::uint32_t invokeId, const admin::Request& request)
{
    const std::string_view operation = admin::operationName(request);
    if (!admin_) {
        // Logged directly as a warning rather than through logRefusal, so these attempts do not
        // draw on the session's refusal budget and are not skipped when it runs out.
        log(LogLevel::warning, "session ", id_, " (user '", user_, "'): admin operation ", operation, " refused");
        reply(invokeId, csta_mapping::errorResponse(errors::notPermitted()));
        return;
    }
    // Logs and answers a refusal but does not leave the handler; each caller must return. It
    // yields void, so "return adminRefuse(...)" does both in one statement and keeps the handlers'
    // return types equal, as std::visit requires.
    auto adminRefuse = [&](const CstaError& e, std::string_view what) {
        logRefusal("admin ", operation, " ", what, " refused: ", e.category, "/", e.reason);
        reply(invokeId, csta_mapping::errorResponse(e));
    };
    // Acknowledges by echoing the operation's name. Call it at most once per request, and not
    // after adminRefuse, or the peer gets two answers for one invoke ID.
    auto done = [&] { replyRaw(invokeId, admin::encode(admin::Response{admin::Done{std::string(operation)}})); };
    CallModel& model = switch_.model();
    std::visit(Overloaded{
                   [&](const admin::Status&) { replyRaw(invokeId, admin::encode(admin::Response{switch_.status()})); },
                   [&](const admin::PhoneAction& m) {
                       auto action = phoneActionFromName(m.action);
                       if (!action) {
                           return adminRefuse({"operation", "valueOutOfRange"}, m.action);
                       }
                       auto r = model.phoneAction(m.device, *action);
                       if (r.error) {
                           return adminRefuse(*r.error, m.action + " at " + m.device);
                       }
                       done();
                       // Flushing after the answer lets the client read the result of its request
                       // before anything the flush sends out. A refused action returns earlier and
                       // does not flush.
                       model.flush();
                   },
                   [&](const admin::IncomingCall& m) {
                       auto r = model.incomingCall(m.trunk, m.from, m.to);
                       if (r.error) {
                           return adminRefuse(*r.error, "from " + m.from + " to " + m.to);
                       }
                       replyRaw(invokeId, admin::encode(admin::Response{admin::IncomingCallResult{r.value}}));
                       model.flush();
                   },
                   [&](const admin::EndSession& m) {
                       auto target = switch_.findSession(m.sessionId);
                       if (!target) {
                           return adminRefuse({"operation", "objectNotKnown"}, m.sessionId);
                       }
                       log(LogLevel::info, "session ", id_, ": admin ends session ", m.sessionId,
                           m.abrupt ? " abruptly" : "");
                       // Acknowledge before ending the target: if an admin names its own session,
                       // the link could no longer carry the answer afterwards.
                       done();
                       target->endByServer(m.abrupt, "ended by an admin");
                   },
                   [&](const admin::EndMonitor& m) {
                       // Taking the monitor out of the switch also yields the session that owned
                       // it, which is told only after the admin has its answer. No owner means the
                       // cross-reference is unknown.
                       auto owner = switch_.removeMonitor(m.crossRef);
                       if (!owner) {
                           return adminRefuse(errors::invalidCrossRef(), m.crossRef);
                       }
                       done();
                       owner->monitorEndedByServer(m.crossRef);
                   },
                   [&](const admin::FailNext& m) {
                       auto service = csta_mapping::serviceFromName(m.service);
                       // The parsed category only proves that the name is valid; the error is
                       // passed on as received. A bad category is refused under the service's name
                       // in the log, just like a bad service.
                       mv::csta::ErrorCategory category{};
                       if (!service || !mv::csta::fromString(m.error.category, category)) {
                           return adminRefuse({"operation", "valueOutOfRange"}, m.service);
                       }
                       switch_.failNext(*service, m.error);
                       done();
                   },
                   [&](const admin::SetSystemStatus& m) {
                       mv::csta::SystemStatusValue value{};
                       if (!mv::csta::fromString(m.status, value)) {
                           return adminRefuse({"operation", "valueOutOfRange"}, m.status);
                       }
                       done();
                       switch_.broadcastSystemStatus(value, this);
                   },
                   [&](const admin::RemoveDevice& m) {
                       auto r = switch_.removeDevice(m.device);
                       if (r.error) {
                           return adminRefuse(*r.error, m.device);
                       }
                       done();
                   },
                   [&](const admin::HoldEvents& m) {
                       // Both ends are allowed: 0 and 600000 (ten minutes) pass, -1 and 600001 are
                       // refused.
                       if (m.milliseconds < 0 || m.milliseconds > 600000) {
                           return adminRefuse({"operation", "valueOutOfRange"}, std::to_string(m.milliseconds));
                       }
                       done();
                       switch_.holdEvents(std::chrono::milliseconds(m.milliseconds));
                   },
               },
               request);
}

}  // namespace halvern
