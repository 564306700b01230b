#pragma once

#include <framework/types.h>

#include <QIcon>

struct FrameworkIconHandle {
    QIcon icon;
};

class QWidget;

namespace framework::detail {

// Sets the big or small picture of a window's icon; returns the previous one.
HICON SetWindowIcon(QWidget& widget, HICON icon, bool big);

}  // namespace framework::detail
