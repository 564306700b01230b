/*
 * Builds the table of sample messages that the codec tests run through, one test per entry. Small
 * helpers supply connections, a login, a party list and IDs of maximum length, and sampleMessages
 * combines them with a few shared devices and causes into complete messages. The values are chosen
 * so that a codec that drops, swaps or normalises a field returns an unequal message. Each call
 * builds a new vector, so a caller can't disturb another's samples.
 */
#include "sample_messages.hpp"

namespace mv::csta::test {
namespace {

// Shorthand for the usual case where both IDs are present and the flag is false. Samples that need
// the flag set or an ID missing build a ConnectionID directly.
ConnectionID connection(std::string call, std::string device)
{
    return ConnectionID{std::move(call), std::move(device), false};
}

// The password is made to be hard to carry: markup characters, a quote, a line break and a
// non-ASCII letter. An XML parser turns a literal CR LF into a single LF, so the CR survives only
// if it is written as a character reference. The user name is also expected, in escaped form, by
// the test that checks the wire namespaces.
LoginInfo login() { return LoginInfo{"alice & bob", SecretString("p<a>ss\"w&rd\r\nü"), "MV1-2"}; }

// Three items that go from full to nearly empty: the first has all its parts, the second sets the
// flag and leaves out both optional parts, and the third has a connection with neither ID but
// fills the last part to the maximum length. Conference and transfer samples share the list, so
// each of them tests these combinations.
ConnectionList parties()
{
    return {
        ConnectionListItem{connection("C1", "201"), connection("C0", "201"), "201"},
        ConnectionListItem{ConnectionID{"C1", "dyn-7", true}, std::nullopt, std::nullopt},
        ConnectionListItem{ConnectionID{std::nullopt, std::nullopt, false}, std::nullopt, longId()},
    };
}

}  // namespace

// Exactly kMaxIdLength characters, the longest ID that is still accepted; the encoding tests show
// that one more is refused. Different fill characters give different IDs, so fields that got
// swapped compare unequal.
std::string longId(char fill) { return std::string(kMaxIdLength, fill); }

// One sample of every message: a table, read one entry at a time.
std::vector<Sample> sampleMessages()  // NOLINT(readability-function-size)
{
    // Used in many samples. Where a sample has several devices, most positions get another number,
    // so that a mix-up between them is noticed.
    const EventDevice device201 = EventDevice::known("201");
    // A form that stands without an identifier, so the text stays empty and the form alone must
    // survive the round trip.
    const EventDevice restricted{DeviceForm::restricted, {}};
    // This form does carry text, and its inner spaces must come back unchanged.
    const EventDevice dialled{DeviceForm::numberDialed, "0049 89 123"};
    const ConnectionID local = connection("4F2A", "201");
    // The same call as local seen at another device: only the device ID differs, so a decoder that
    // lost it would make the two equal.
    const ConnectionID far = connection("4F2A", "202");
    // A cause outside the known values, kept as text. The round trip passes only if the decoder
    // hands back that text instead of failing or replacing it with a default.
    const Cause oddCause = Cause::fromText("vendorSpecificCause");

    // One group lists two names and the other lists none. The empty group has to come back as a
    // group with an empty list and must not vanish. Other samples use an empty MonitorFilter and
    // no filter at all, so the codec has to keep these three cases apart.
    MonitorFilter filter;
    filter.groups.push_back({"callControl", {"delivered", "established"}});
    filter.groups.push_back({"maintenance", {}});

    // The labels become test names after characters other than letters and digits are turned into
    // underscores, so they must stay distinct after that change. Each alternative of Message needs
    // at least one entry, and the first entry must remain the session start with a login, since a
    // test takes it by position.
    return {
        {"StartApplicationSession",
         StartApplicationSession{
             "MIRVA Sample", login(), {"http://www.ecma-international.org/standards/ecma-323/csta/ed4"}, 180}},
        {"StartApplicationSession without login or duration",
         StartApplicationSession{"Bärenhöhle <app>", std::nullopt, {"v1", "v2"}, std::nullopt}},
        {"StartApplicationSessionPosResponse", StartApplicationSessionPosResponse{"S-1", "ed4", 180}},
        {"StartApplicationSessionNegResponse",
         StartApplicationSessionNegResponse{SessionError::invalidApplicationInfo}},
        {"StartApplicationSessionNegResponse with unknown error",
         StartApplicationSessionNegResponse{SessionErrorName::fromText("somethingElse")}},
        {"ResetApplicationSessionTimer", ResetApplicationSessionTimer{"S-1", 86400}},
        {"ResetApplicationSessionTimerPosResponse", ResetApplicationSessionTimerPosResponse{120}},
        {"ResetApplicationSessionTimerPosResponse without duration", ResetApplicationSessionTimerPosResponse{}},
        {"ResetApplicationSessionTimerNegResponse",
         ResetApplicationSessionTimerNegResponse{SessionErrorName::fromText("invalidSessionID")}},
        {"StopApplicationSession", StopApplicationSession{"S-1", SessionEndReason::normal}},
        {"StopApplicationSessionPosResponse", StopApplicationSessionPosResponse{}},
        {"SystemStatus", SystemStatus{SystemStatusValue::overloadImminent}},
        {"SystemStatusResponse", SystemStatusResponse{}},
        {"SystemRegister", SystemRegister{true}},
        {"SystemRegister without request types", SystemRegister{}},
        {"SystemRegisterResponse", SystemRegisterResponse{"R1"}},
        {"MonitorStart", MonitorStart{"201", filter, MonitorType::device}},
        {"MonitorStart plain", MonitorStart{longId(), std::nullopt, std::nullopt}},
        {"MonitorStart with empty filter", MonitorStart{"201", MonitorFilter{}, std::nullopt}},
        {"MonitorStartResponse", MonitorStartResponse{"X-17", filter}},
        {"MonitorStop", MonitorStop{"X-17"}},
        {"MonitorStopResponse", MonitorStopResponse{}},
        {"MakeCall", MakeCall{"201", "+49 (89) 1234"}},
        {"MakeCallResponse", MakeCallResponse{local}},
        {"ClearConnection", ClearConnection{local}},
        {"ClearConnectionResponse", ClearConnectionResponse{}},
        {"AnswerCall", AnswerCall{ConnectionID{"7", "201", true}}},
        {"AnswerCallResponse", AnswerCallResponse{}},
        {"HoldCall", HoldCall{local, false}},
        {"HoldCall without reservation", HoldCall{local, std::nullopt}},
        {"HoldCallResponse", HoldCallResponse{}},
        {"RetrieveCall", RetrieveCall{local}},
        {"RetrieveCallResponse", RetrieveCallResponse{}},
        {"ConferenceCall", ConferenceCall{local, connection("4F2B", "201")}},
        {"ConferenceCallResponse", ConferenceCallResponse{local, parties()}},
        {"ConferenceCallResponse without connections", ConferenceCallResponse{local, {}}},
        {"TransferCall", TransferCall{local, connection("4F2B", "201")}},
        {"TransferCallResponse", TransferCallResponse{far, parties()}},
        {"CSTAErrorCode", CSTAErrorCode{ErrorCategory::stateIncompatibility, ErrorReason::invalidObjectState}},
        {"CSTAErrorCode with unknown reason",
         CSTAErrorCode{ErrorCategory::privateData, ErrorReasonName::fromText("vendorReason42")}},
        {"CSTAErrorCode without reason", CSTAErrorCode{ErrorCategory::unspecified, ErrorReasonName{}}},
        {"ServiceInitiatedEvent",
         ServiceInitiatedEvent{"X-17", local, device201, LocalConnectionState::initiated, EventCause::newCall}},
        {"ServiceInitiatedEvent without device",
         ServiceInitiatedEvent{"X-17", local, std::nullopt, LocalConnectionState::initiated, EventCause::makeCall}},
        {"OriginatedEvent", OriginatedEvent{"X-17", local, device201, EventDevice::known("202"),
                                            LocalConnectionState::connected, EventCause::makeCall}},
        {"DeliveredEvent", DeliveredEvent{"X-17", connection(longId('a'), longId('b')), EventDevice::known(longId('c')),
                                          EventDevice::known(longId('d')), EventDevice::known(longId('e')), dialled,
                                          LocalConnectionState::alerting, EventCause::newCall}},
        {"NetworkReachedEvent",
         NetworkReachedEvent{"X-17", far, EventDevice::known("T1"), device201, EventDevice::known("0891234"),
                             EventDevice::notKnown(), LocalConnectionState::connected, EventCause::networkSignal}},
        {"EstablishedEvent", EstablishedEvent{"X-17", far, EventDevice::known("202"), device201,
                                              EventDevice::known("202"), EventDevice{DeviceForm::notRequired, {}},
                                              LocalConnectionState::connected, EventCause::newCall}},
        {"HeldEvent", HeldEvent{"X-17", local, device201, LocalConnectionState::hold, EventCause::normal}},
        {"RetrievedEvent", RetrievedEvent{"X-17", local, device201, LocalConnectionState::connected, oddCause}},
        {"DivertedEvent",
         DivertedEvent{"X-17", local, device201, EventDevice::known("203"), restricted, EventDevice::known("201"),
                       EventDevice{DeviceForm::notSpecified, {}}, LocalConnectionState::null, EventCause::redirected}},
        {"DivertedEvent without calling and called devices",
         DivertedEvent{"X-17", local, device201, EventDevice::known("203"), std::nullopt, std::nullopt, dialled,
                       LocalConnectionState::null, EventCause::callForward}},
        {"ConnectionClearedEvent", ConnectionClearedEvent{"X-17", far, EventDevice::known("202"),
                                                          LocalConnectionState::connected, EventCause::normalClearing}},
        {"CallClearedEvent",
         CallClearedEvent{"X-17", ConnectionID{"4F2A", std::nullopt, false}, EventCause::normalClearing}},
        {"CallClearedEvent with a blank call ID",
         CallClearedEvent{"X-17", ConnectionID{" \t", "201", false}, EventCause::normal}},
        {"ConferencedEvent",
         ConferencedEvent{"X-17", local, connection("4F2B", "201"), device201, EventDevice::known("203"), parties(),
                          LocalConnectionState::connected, EventCause::conferenceCall}},
        {"ConferencedEvent without secondary call and parties", ConferencedEvent{"X-17",
                                                                                 local,
                                                                                 std::nullopt,
                                                                                 device201,
                                                                                 EventDevice::notKnown(),
                                                                                 {},
                                                                                 LocalConnectionState::connected,
                                                                                 EventCause::conference}},
        {"TransferredEvent",
         TransferredEvent{"X-17", local, connection("4F2B", "201"), device201, EventDevice::known("203"), parties(),
                          LocalConnectionState::null, EventCause::transfer}},
        {"FailedEvent", FailedEvent{"X-17", far, EventDevice::known("202"), device201, EventDevice::known("202"),
                                    EventDevice::notKnown(), LocalConnectionState::fail, EventCause::busy}},
        {"QueuedEvent",
         QueuedEvent{"X-17", far, EventDevice::known("Q1"), device201, EventDevice::known("Q1"),
                     EventDevice::notKnown(), LocalConnectionState::queued, EventCause::noAvailableAgents}},
        {"SnapshotDevice", SnapshotDevice{"201"}},
        {"SnapshotDeviceResponse",
         SnapshotDeviceResponse{
             std::nullopt,
             {SnapshotDeviceResponseInfo{local, {LocalConnectionState::connected, LocalConnectionState::alerting}},
              SnapshotDeviceResponseInfo{connection("4F2B", "201"), {LocalConnectionState::hold}},
              SnapshotDeviceResponseInfo{ConnectionID{std::nullopt, longId(), false}, {}}}}},
        {"SnapshotDeviceResponse of an idle device", SnapshotDeviceResponse{}},
        {"SnapshotDeviceResponse with a cross reference", SnapshotDeviceResponse{"SR-1", {}}},
        {"SnapshotCall", SnapshotCall{local}},
        {"SnapshotCall by call ID only", SnapshotCall{ConnectionID{"4F2A", std::nullopt, false}}},
        {"SnapshotCallResponse",
         SnapshotCallResponse{
             std::nullopt,
             {SnapshotCallResponseInfo{device201, local, LocalConnectionState::connected},
              SnapshotCallResponseInfo{dialled, connection("4F2A", "T1"), LocalConnectionState::alerting},
              SnapshotCallResponseInfo{restricted, std::nullopt, std::nullopt}},
             device201,
             dialled}},
        {"SnapshotCallResponse with a cross reference", SnapshotCallResponse{"SR-2", {}, std::nullopt, std::nullopt}},
    };
}

}  // namespace mv::csta::test
