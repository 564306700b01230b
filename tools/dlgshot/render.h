#pragma once

#include <framework/types.h>

#include <QImage>

#include <optional>

// Runs the dialog template `id` offscreen and returns its picture with a
// plain caption bar; nothing when no template has that ID.
std::optional<QImage> RenderDialog(UINT id);
