// The windows that asked for the user's attention (CWnd::FlashWindow), kept
// for the test seams: the window system's answer cannot be read back.
#pragma once

class QWidget;

namespace framework::detail {

void NoteAttentionRequest(const QWidget& window);
int AttentionRequestsFor(const QWidget& window);

}  // namespace framework::detail
