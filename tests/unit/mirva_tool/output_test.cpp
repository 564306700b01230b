// What mirva prints: the words and JSON of one line, the events' fields and
// the names of the codes.

#include "error_names.h"
#include "event_text.h"
#include "output_line.h"

#include "set_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <string>

namespace mirva_tool::test {
namespace {

// Checks the tool's printed lines, from single values up to whole events. An OutputLine gathers
// named fields in order and renders them as text or as JSON, and the describe functions fill such
// lines from the library's records. The tests build those records by hand and compare the complete
// text, so the order of the fields and the leaving out of unknown ones are checked as well.
TEST(OutputLine, TextQuotesOnlyWhatNeedsItAndShowsNoRawControlBytes)
{
    struct Case {
        std::string value;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"201", "201", R"("201")"},
        {"", R"("")", R"("")"},
        {"MIRVA 1.0", R"("MIRVA 1.0")", R"("MIRVA 1.0")"},
        {"a=b", R"("a=b")", R"("a=b")"},
        {R"(say "hi")", R"("say \"hi\"")", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")", R"("back\\slash")"},
        {"\x1b[2Jwiped", R"("\x1b[2Jwiped")", R"("\u001b[2Jwiped")"},
        {"line\nbreak", R"("line\x0abreak")", R"("line\u000abreak")"},
        {"caf\xc3\xa9", R"("caf\xc3\xa9")", "\"caf\xc3\xa9\""},  // UTF-8 passes in JSON only
    };
    for (const Case& c : cases) {
        OutputLine line("event", "delivered");
        // The number behind the text shows that an escaped value ends where it should and that the
        // next field still follows.
        line.text("device", c.value).number("call", 3);
        EXPECT_EQ(line.render(Format::text), "event delivered device=" + c.text + " call=3") << c.value;
        // The number stands without quotes in JSON, unlike the device, even when the device
        // consists of digits alone.
        EXPECT_EQ(line.render(Format::json),
                  R"({"kind":"event","name":"delivered","device":)" + c.json + R"(,"call":3})")
            << c.value;
    }
}

TEST(CodeNames, EveryKindOfCodeHasItsHeaderName)
{
    EXPECT_EQ(codeName(MV_OK), "MV_OK");
    EXPECT_EQ(codeName(MV_E_BAD_ARGUMENT), "MV_E_BAD_ARGUMENT");
    EXPECT_EQ(codeName(MV_E_NO_DESCRIPTOR), "MV_E_NO_DESCRIPTOR");
    EXPECT_EQ(codeName(MV_ERR_LOGIN_REFUSED), "MV_ERR_LOGIN_REFUSED");
    EXPECT_EQ(codeName(MV_ERR_OP_MEDIA_INCOMPATIBLE), "MV_ERR_OP_MEDIA_INCOMPATIBLE");
    EXPECT_EQ(codeName(MV_ERR_UNSPECIFIED), "MV_ERR_UNSPECIFIED");
    // A code without a name must still give a printable word, for negative return codes as well as
    // for positive error codes.
    EXPECT_EQ(codeName(-99), "unknown");
    EXPECT_EQ(codeName(2099), "unknown");
}

// Sets the status along with the text, because the output goes by the status: a restricted device
// is shown as (restricted), and one that is not known is left out.
MvEventDeviceID_t provided(const char* id)
{
    MvEventDeviceID_t device{};
    setText(device.device_id, id);
    device.id_status = MV_ID_PROVIDED;
    return device;
}

TEST(EventText, ADeliveredEventShowsItsCallDevicesStateAndCause)
{
    MvMonitorEvent_t event{};
    event.monitor_xref = 1;
    // The fields lie in a union, and the event type is passed separately to describeMonitorEvent.
    // The type given there has to match the member filled here.
    auto& d = event.u.delivered;
    d.connection.call_id = 7;
    setText(d.connection.device_id, "201");
    d.alerting_device = provided("201");
    d.calling_device = provided("0301234567");
    d.called_device.id_status = MV_ID_RESTRICTED;
    // This device has no counterpart in the expected line: a status of not known drops the field
    // altogether.
    d.last_redirection_device.id_status = MV_ID_NOT_KNOWN;
    d.local_state = MV_CS_ALERTING;
    d.cause = MV_CAUSE_NEW_CALL;
    EXPECT_EQ(describeMonitorEvent(event, MV_EV_DELIVERED, "201").render(Format::text),
              "event delivered monitor=201 call=7 device=201 alerting=201 calling=0301234567 called=(restricted) "
              "state=alerting cause=new-call");
}

TEST(EventText, AConferenceListsItsPartiesAndAnUnknownTypeItsNumber)
{
    MvConnectionListEntry_t parties[2]{};
    parties[0].party.call_id = 9;
    setText(parties[0].party.device_id, "201");
    parties[1].party.call_id = 9;
    setText(parties[1].party.device_id, "202");
    MvMonitorEvent_t event{};
    auto& c = event.u.conferenced;
    c.primary_old_call.call_id = 7;
    c.secondary_old_call.call_id = 8;
    c.conferencing_device = provided("201");
    c.added_party = provided("202");
    // The list points to the local array above, which therefore has to live until the line is
    // rendered. The count of 2 gives two party-call and party pairs at the end.
    c.conf_connections = {2, parties};
    c.local_state = MV_CS_CONNECTED;
    // No cause leaves the word out, so the expected line ends with the state.
    c.cause = MV_CAUSE_NONE;
    EXPECT_EQ(describeMonitorEvent(event, MV_EV_CONFERENCED, "201").render(Format::text),
              "event conferenced monitor=201 call=7 other-call=8 by=201 added=202 party-call=9 party=201 "
              "party-call=9 party=202 state=connected");
    // The same event with a type that has no name: none of the conference fields are printed, just
    // the monitored device and the number.
    EXPECT_EQ(describeMonitorEvent(event, 999, "201").render(Format::text), "event unknown monitor=201 type=999");
}

TEST(EventText, ConfirmationsAndFailuresNameTheRequest)
{
    MvCallConfirmation_t confirmation{};
    confirmation.invoke_id = 4;
    confirmation.u.make_call.new_call.call_id = 2;
    setText(confirmation.u.make_call.new_call.device_id, "201");
    EXPECT_EQ(describeCallConfirmation(confirmation, MV_CONF_MAKE_CALL, "call").render(Format::text),
              "confirmed call invoke=4 call=2 device=201");
    // Writing the failure reuses the union that held the new call. The invoke ID lies outside it
    // and stays 4, which is why the failed line can still show it.
    confirmation.u.failure.error = MV_ERR_ST_NO_ACTIVE_CALL;
    EXPECT_EQ(describeCallConfirmation(confirmation, MV_CONF_CALL_FAILURE, "hold").render(Format::text),
              "failed hold invoke=4 error=MV_ERR_ST_NO_ACTIVE_CALL code=2203");
    // A refusal is built from the command word and the return code alone, so the line has no
    // invoke number to show.
    EXPECT_EQ(describeRefusal("clear", MV_E_SEND_QUEUE_FULL).render(Format::text),
              "refused clear error=MV_E_SEND_QUEUE_FULL code=-5");
}

}  // namespace
}  // namespace mirva_tool::test
