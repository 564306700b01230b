/*
 * Turns one call event into wire frames for many monitors while running the XML encoder as rarely
 * as it can. frameFor() gets the namespace's cached encoding from encodingFor(), then either sets
 * the monitor's ID between two slices of it or has encode() write the event whole again. The
 * pieces it returns point into members and into the caller's crossRef, so that string must outlive
 * their use.
 */
#include "event_frames.h"

#include "csta_mapping.h"

#include <csta/csta.hpp>
#include <csta/event_encoding.hpp>

namespace halvern {
namespace {

constexpr std::string_view kOpen = "<monitorCrossRefID>";
constexpr std::string_view kClose = "</monitorCrossRefID>";

// An ID that goes into the XML text unchanged: anything else (never one the
// switch makes) is encoded whole, escaping and all.
bool spliceable(std::string_view crossRef)
{
    return !crossRef.empty() && crossRef.find_first_of("<>&\"'\r\n\t") == std::string_view::npos;
}

}  // namespace

EventFrames::EventFrames(const CallEvent& event) { csta_mapping::viewEvent(event, event_); }

std::string EventFrames::encode(std::string_view crossRef, std::string_view ns)
{
    event_.monitorCrossRefID = crossRef;
    mv::csta::EncodeOptions options;
    if (ns == mv::csta::kCstaNamespaceEd3) {
        options.edition = mv::csta::Edition::ed3;
    }
    std::string frame;
    if (!mv::csta::encodeEventFrame(mv::csta::kEventInvokeId, event_, frame, options)) {
        // Callers take an empty string as failure, so whatever the encoder had already written is
        // discarded.
        frame.clear();
    }
    return frame;
}

const EventFrames::Encoding& EventFrames::encodingFor(std::string_view crossRef, std::string_view ns)
{
    for (const Encoding& encoding : encodings_) {
        if (encoding.ns == ns) {
            return encoding;
        }
    }
    Encoding encoding;
    encoding.ns = std::string(ns);
    encoding.frame = encode(crossRef, ns);
    if (encoding.frame.size() > mv::csta::kFrameHeaderSize) {
        const std::string_view body = std::string_view(encoding.frame).substr(mv::csta::kFrameHeaderSize);
        // The cross-reference ID is the event's first element; find it as
        // the encoder wrote it, with this monitor's ID inside.
        std::string element(kOpen);
        element.append(crossRef).append(kClose);
        const std::size_t at = body.find(element);
        // A second opening tag further on would leave the ID's place in doubt; idLength then stays
        // 0 and this namespace is encoded whole for each monitor.
        if (at != std::string_view::npos && spliceable(crossRef) &&
            body.find(kOpen, at + element.size()) == std::string_view::npos) {
            encoding.idBegin = at + kOpen.size();
            encoding.idLength = crossRef.size();
        }
    }
    // A failed encoding is kept too, with an empty frame, so later monitors in this namespace get
    // nothing without another try.
    encodings_.push_back(std::move(encoding));
    return encodings_.back();
}

std::span<const std::string_view> EventFrames::frameFor(std::string_view crossRef, std::string_view ns)
{
    const Encoding& encoding = encodingFor(crossRef, ns);
    if (encoding.frame.empty()) {
        return {};
    }
    if (encoding.idLength == 0 || !spliceable(crossRef)) {
        whole_ = encode(crossRef, ns);
        if (whole_.empty()) {
            return {};
        }
        pieces_[0] = whole_;
        return std::span<const std::string_view>(pieces_.data(), 1);
    }
    const std::string_view body = std::string_view(encoding.frame).substr(mv::csta::kFrameHeaderSize);
    // The header must state this monitor's length, not the first one's: a 500-byte body holding
    // the ID "17" becomes 500 - 2 + 4 = 502 bytes for "1024".
    const std::size_t length = body.size() - encoding.idLength + crossRef.size();
    header_ = mv::csta::encodeFrameHeader(length + mv::csta::kFrameHeaderSize, mv::csta::kEventInvokeId);
    pieces_ = {std::string_view(header_.data(), header_.size()), body.substr(0, encoding.idBegin), crossRef,
               body.substr(encoding.idBegin + encoding.idLength)};
    return pieces_;
}

}  // namespace halvern
