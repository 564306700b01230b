// Pictures of dialogs for the documentation and for review. Qt's offscreen
// platform draws no window decorations, so a grabbed dialog gets a plain
// caption bar and border drawn from its template.
#pragma once

#include <framework/dialog_template.h>

#include <QIcon>
#include <QImage>

namespace framework {

// `client` (the dialog's grabbed widget) framed by a border and, when the
// template has WS_CAPTION, a caption bar with the template's caption; with
// WS_SYSMENU also `icon` (when not null) and a close box.
QImage WithCaptionBar(const QImage& client, const DialogTemplate& dialogTemplate, const QIcon& icon);

}  // namespace framework
