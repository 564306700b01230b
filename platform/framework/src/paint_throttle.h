// Paces a widget's painting while what it shows keeps changing.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace framework::detail {

// Lets a widget paint at most once per frame interval while changes keep
// coming. The first change after a quiet interval paints as usual; later
// ones within the interval leave the widget's updates off, and the end of
// the interval turns them back on, which paints the widget whole with the
// state of that moment. An interval without changes ends the pacing.
class PaintThrottle final : public QObject {
public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    explicit PaintThrottle(QWidget& widget) : m_widget(widget)
    {
        m_interval.setSingleShot(true);
        m_interval.setTimerType(Qt::PreciseTimer);
        m_interval.setInterval(kFrameInterval);
        connect(&m_interval, &QTimer::timeout, this, [this] { EndInterval(); });
    }

    // To be called on every change of what the widget shows.
    void Changed()
    {
        if (!m_interval.isActive()) {
            m_interval.start();
        } else if (!m_deferred) {
            m_deferred = true;
            m_widget.setUpdatesEnabled(false);
        }
    }

private:
    void EndInterval()
    {
        if (m_deferred) {
            m_deferred = false;
            m_widget.setUpdatesEnabled(true);  // schedules one paint of the whole widget
            m_interval.start();
        }
    }

    QWidget& m_widget;
    QTimer m_interval;
    bool m_deferred = false;
};

}  // namespace framework::detail
