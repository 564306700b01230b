#pragma once

#include "csta/event_fields.hpp"

// The codec's internals name the event description from their own namespace.
namespace mv::csta::detail {

using csta::EventField;
using csta::EventShape;
using csta::eventShape;
using csta::FieldKind;
using csta::kEventShapes;
using csta::Role;

}  // namespace mv::csta::detail
