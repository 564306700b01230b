#include "event_frames.h"

#include "csta_mapping.h"

#include <csta/csta.hpp>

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

const EventFrames::View& EventFrames::viewFor(std::string_view crossRef, std::string_view ns)
{
    for (const View& view : views_) {
        if (view.ns == ns) {
            return view;
        }
    }
    View view;
    view.ns = std::string(ns);
    std::string frame =
        csta_mapping::frame(csta_mapping::kEventInvokeId, csta_mapping::event(crossRef, event_), view.ns);
    if (frame.size() > mv::csta::kFrameHeaderSize) {
        view.body = frame.substr(mv::csta::kFrameHeaderSize);
        // The cross-reference ID is the event's first element; find it as
        // the encoder wrote it, with this monitor's ID inside.
        std::string element(kOpen);
        element.append(crossRef).append(kClose);
        const std::size_t at = view.body.find(element);
        if (at != std::string::npos && spliceable(crossRef) &&
            view.body.find(kOpen, at + element.size()) == std::string::npos) {
            view.idBegin = at + kOpen.size();
            view.idLength = crossRef.size();
        }
    }
    views_.push_back(std::move(view));
    return views_.back();
}

std::string EventFrames::frameFor(std::string_view crossRef, std::string_view ns)
{
    const View& view = viewFor(crossRef, ns);
    if (view.body.empty()) {
        return {};
    }
    if (view.idLength == 0 || !spliceable(crossRef)) {
        return csta_mapping::frame(csta_mapping::kEventInvokeId, csta_mapping::event(crossRef, event_), ns);
    }
    const std::string_view body = view.body;
    const std::size_t length = body.size() - view.idLength + crossRef.size();
    const auto header = mv::csta::encodeFrameHeader(length + mv::csta::kFrameHeaderSize, csta_mapping::kEventInvokeId);
    std::string frame;
    frame.reserve(header.size() + length);
    frame.append(header.begin(), header.end());
    frame.append(body.substr(0, view.idBegin));
    frame.append(crossRef);
    frame.append(body.substr(view.idBegin + view.idLength));
    return frame;
}

}  // namespace halvern
