// Feeds bytes as a server would send them through the library's receive
// path: frames, monitor events read into views and built in place (other
// messages decoded into structs), the receive queue with a too-small
// buffer first. Checks that every record fits the size it reports, that
// list entries lie inside the caller's buffer, and that every connection
// maps back to the wire connection it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <csta/csta.hpp>
#include <csta/event_view.hpp>

#include "event_image.h"
#include "record_builder.h"

namespace {

namespace csta = ::mv::csta;

// Does not depend on NDEBUG as assert does, so the checks also hold in optimized builds.
void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Takes a wire connection to a record and back. A party the builder cannot put into a record has
// nothing to compare and is passed over.
void checkRoundTrip(mirva::RecordBuilder& builder, const csta::ConnectionID& wire)
{
    ConnectionID_t record;
    std::memset(&record, 0, sizeof record);
    if (!builder.toRecord(wire, record)) {
        return;
    }
    check(std::memchr(record.device_id, '\0', sizeof record.device_id) != nullptr);
    // A call_id of 0 means the wire connection had no call identifier; there is then no call to
    // map back, so the check ends here.
    if (record.call_id == 0) {
        check(!wire.callID);
        return;
    }
    const auto back = builder.toWire(record);
    check(back.has_value());
    check(back->callID == wire.callID);
    // The record holds the device as text in a fixed field, so a missing device and an empty one
    // look alike there and count as equal.
    check(back->deviceID.value_or("") == wire.deviceID.value_or(""));
}

// Makes an owning copy, member by member, with absent parts left absent, so that the party can be
// compared after the event has been built.
csta::ConnectionID copied(const csta::ConnectionView& view)
{
    csta::ConnectionID wire;
    if (view.callID) {
        wire.callID.emplace(*view.callID);
    }
    if (view.deviceID) {
        wire.deviceID.emplace(*view.deviceID);
    }
    wire.dynamic = view.dynamic;
    return wire;
}

// Passes one image through the queue as a caller would: a first poll that is too small, then one
// with the size it reported. The record is polled out again before the return, so records do not
// pile up in the queue.
void deliver(mirva::EventQueue& queue, mirva::EventImage image)
{
    // Read before the push, which moves the image away.
    const auto size = image.size();
    check(size >= sizeof(CSTAEvent_t) && size <= mirva::EventImage::kMaxSize);
    queue.push(std::move(image), false);
    std::uint16_t small = 64;
    std::uint16_t count = 0;
    // Eight 64-bit words are the 64 bytes announced in `small`; the element type also gives the
    // buffer the alignment of a record.
    std::vector<std::uint64_t> probe(8);
    check(queue.poll(probe.data(), &small, &count) == MV_E_BUFFER_TOO_SMALL);
    // The failed poll has to report the size needed and leave the record in the queue, as the
    // second poll fetches it.
    check(small == size);
    // Rounds up to whole words: a size of 100 gives 13 words, or 104 bytes. The poll is still told
    // the exact size, so needing even one byte more would show.
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    std::uint16_t exact = small;
    check(queue.poll(buffer.data(), &exact, &count) == MV_OK);
    const auto* event = reinterpret_cast<const CSTAEvent_t*>(buffer.data());
    // The body is a union, so the class and type decide which list may be read; other records have
    // none and the pointer stays null.
    const MvConnectionList_t* list = nullptr;
    if (event->header.event_class == MV_CLASS_MONITOR_EVENT && event->header.event_type == MV_EV_CONFERENCED) {
        list = &event->body.monitor_event.u.conferenced.conf_connections;
    } else if (event->header.event_class == MV_CLASS_MONITOR_EVENT && event->header.event_type == MV_EV_TRANSFERRED) {
        list = &event->body.monitor_event.u.transferred.transferred_connections;
    } else if (event->header.event_type == MV_CONF_CONFERENCE_CALL) {
        list = &event->body.call_confirmation.u.conference_call.connections;
    } else if (event->header.event_type == MV_CONF_TRANSFER_CALL) {
        list = &event->body.call_confirmation.u.transfer_call.connections;
    }
    if (list != nullptr && list->count > 0) {
        const auto* begin = reinterpret_cast<const char*>(buffer.data());
        const auto* first = reinterpret_cast<const char*>(list->entries);
        const auto* last = reinterpret_cast<const char*>(list->entries + list->count);
        // The entries must start right behind the fixed part of this very buffer. A pointer still
        // leading into the image or the queue would fail here.
        check(first == begin + sizeof(CSTAEvent_t));
        // `last` is one past the final entry, so it may equal the end of the record.
        check(last <= begin + size);
        for (int i = 0; i < list->count; ++i) {
            check(std::memchr(list->entries[i].party.device_id, '\0', sizeof(DeviceID_t)) != nullptr);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The identifiers, the builder and the queue live for the whole input, so later frames meet
    // the connections that earlier ones brought in.
    mirva::StreamIds ids;
    mirva::RecordBuilder builder(ids, 1);
    mirva::EventQueue queue(4);
    csta::FrameDecoder decoder;
    csta::EventView event;
    csta::DecodedFrame decoded;
    mirva::EventImage image;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (auto frame = decoder.next(input)) {
        const auto content = csta::readFrame(*frame, event, decoded);
        // A frame that cannot be read is skipped, and the frames behind it are still tried.
        if (!content) {
            continue;
        }
        if (*content == csta::FrameContent::event) {
            // The parties as the switch named them, to map back below.
            std::vector<csta::ConnectionID> parties{copied(event.subject)};
            for (const auto& item : event.connections) {
                parties.push_back(copied(item.newConnection));
            }
            if (builder.monitorEvent(event, image) == mirva::BuildError::none) {
                deliver(queue, std::move(image));
            }
            // Done whether or not the event could be built, since each party has to map back on
            // its own.
            for (const auto& party : parties) {
                checkRoundTrip(builder, party);
            }
            continue;
        }
        const auto& message = decoded.message;
        if (const auto* stop = std::get_if<csta::MonitorStop>(&message)) {
            if (auto ended = builder.monitorEnded(stop->monitorCrossRefID); ended.image) {
                deliver(queue, std::move(*ended.image));
            }
        }
        // Tries each confirmation type on whatever message came, so mismatched pairs are covered
        // too; a pair that yields no image is passed over.
        for (std::uint16_t type :
             {MV_CONF_MONITOR, MV_CONF_MAKE_CALL, MV_CONF_CONFERENCE_CALL, MV_CONF_TRANSFER_CALL}) {
            auto confirmation = builder.callConfirmation(7, type, message);
            if (confirmation.image) {
                deliver(queue, std::move(*confirmation.image));
            }
        }
        if (const auto* made = std::get_if<csta::MakeCallResponse>(&message)) {
            checkRoundTrip(builder, made->callingDevice);
        }
    }
    return 0;
}
