// Text of a window, whatever widget shows it.
#pragma once

#include <framework/cstring.h>

class QWidget;
class QString;

namespace framework::detail {

CString WidgetText(const QWidget& widget);
void SetWidgetText(QWidget& widget, const CString& text);
// Whether the widget already shows exactly this text (as SetWidgetText would
// put it).
bool ShowsText(const QWidget& widget, const CString& text);

QString ToQString(const char* text);
CString FromQString(const QString& text);

}  // namespace framework::detail
