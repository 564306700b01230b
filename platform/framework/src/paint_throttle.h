// Paces the painting of a window while what a widget in it shows keeps
// changing.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace framework::detail {

// Lets the window of a widget be painted at most once per frame interval
// while the widget's changes keep coming. The first change after a quiet
// interval is painted as usual. Within the interval the window's update
// requests are held back, with everything that needs painting still marked,
// and the end of the interval sends one, which paints all of it with the
// state of that moment. An interval without changes ends the pacing. Only
// the window's own painting waits: a grab of any widget paints at once.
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

    ~PaintThrottle() override
    {
        if (m_window != nullptr) {
            m_window->removeEventFilter(this);
            if (m_heldBack) {
                m_window->update();  // the paint held back still happens, through Qt's own request
            }
        }
    }

    PaintThrottle(const PaintThrottle&) = delete;
    PaintThrottle& operator=(const PaintThrottle&) = delete;

    // To be called on every change of what the widget shows.
    void Changed()
    {
        if (!m_interval.isActive()) {
            m_interval.start();
            return;
        }
        QWidget* window = m_widget.window();
        if (window != m_window) {
            if (m_window != nullptr) {
                m_window->removeEventFilter(this);
            }
            m_window = window;
            m_window->installEventFilter(this);
        }
        m_pacing = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_pacing && watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_heldBack = true;
            return true;
        }
        return false;
    }

private:
    void EndInterval()
    {
        if (!m_pacing) {
            return;
        }
        m_pacing = false;
        if (m_heldBack && m_window != nullptr) {
            m_heldBack = false;
            // Sent, not posted: the window's painting keeps its place in
            // the loop's order.
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(m_window, &request);
        }
        m_interval.start();
    }

    QWidget& m_widget;
    QPointer<QWidget> m_window;
    QTimer m_interval;
    bool m_pacing = false;    // changes came within this interval
    bool m_heldBack = false;  // the window asked to be painted meanwhile
};

}  // namespace framework::detail
