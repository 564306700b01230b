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

std::span<const std::string_view> EventFrames::frameFor(std::string_view crossRef, std::string_view ns)
{
    const View& view = viewFor(crossRef, ns);
    if (view.body.empty()) {
        return {};
    }
    if (view.idLength == 0 || !spliceable(crossRef)) {
        whole_ = csta_mapping::frame(csta_mapping::kEventInvokeId, csta_mapping::event(crossRef, event_), ns);
        if (whole_.empty()) {
            return {};
        }
        pieces_[0] = whole_;
        return std::span<const std::string_view>(pieces_.data(), 1);
    }
    const std::string_view body = view.body;
    const std::size_t length = body.size() - view.idLength + crossRef.size();
    header_ = mv::csta::encodeFrameHeader(length + mv::csta::kFrameHeaderSize, csta_mapping::kEventInvokeId);
    pieces_ = {std::string_view(header_.data(), header_.size()), body.substr(0, view.idBegin), crossRef,
               body.substr(view.idBegin + view.idLength)};
    return pieces_;
}

}  // namespace halvern
