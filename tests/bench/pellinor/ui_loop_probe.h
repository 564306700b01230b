// What the benchmark watches on the UI thread: how long its loop goes
// without turning, and how often a widget is painted.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>

namespace pellinor::bench {

// A 1 ms timer on the loop: its longest interval is the loop's longest
// stall. `onTick` runs at every turn, for the caller's own checks.
class LoopProbe final : public QObject {
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const std::chrono::nanoseconds now{m_clock.nsecsElapsed()};
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            if (onTick) {
                onTick();
            }
        });
    }

    void Start()
    {
        m_clock.start();
        m_last = {};
        m_longest = {};
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    std::chrono::nanoseconds Longest() const { return m_longest; }

    std::function<void()> onTick;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::chrono::nanoseconds m_last{};
    std::chrono::nanoseconds m_longest{};
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : m_widget(widget) { m_widget.installEventFilter(this); }
    ~PaintCounter() override { m_widget.removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
        }
        return false;
    }

private:
    QWidget& m_widget;
    int m_paints = 0;
};

}  // namespace pellinor::bench
