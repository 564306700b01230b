#include <framework/message_pump.h>

#include <winlayer/winlayer.h>

#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include <atomic>

namespace framework {

// Lives on the UI thread. A wake-up from any thread posts one event; timers
// of the window layer are mirrored by one precise Qt timer.
class MessagePump::Dispatcher final : public QObject {
public:
    Dispatcher()
    {
        winlayer::SetWakeUpHook([this] {
            if (!m_pending.exchange(true)) {
                QCoreApplication::postEvent(this, new QEvent(WakeEvent()));
            }
        });
        Dispatch();
    }

    ~Dispatcher() override { winlayer::SetWakeUpHook({}); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == WakeEvent()) {
            Dispatch();
            return true;
        }
        return QObject::event(event);
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == m_timer.timerId()) {
            m_timer.stop();
            Dispatch();
        }
    }

private:
    static QEvent::Type WakeEvent()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    void Dispatch()
    {
        m_pending = false;  // before dispatching: a post from a handler wakes us again
        // Armed before as well as after: a handler that runs a nested loop
        // must still see the other timers fire.
        Rearm();
        winlayer::DispatchPending();
        Rearm();
    }

    void Rearm()
    {
        if (const auto next = winlayer::TimeUntilNextTimer()) {
            m_timer.start(static_cast<int>(std::min<long long>(next->count(), 24LL * 3600 * 1000)), Qt::PreciseTimer,
                          this);
        } else {
            m_timer.stop();
        }
    }

    std::atomic<bool> m_pending{false};
    QBasicTimer m_timer;
};

}  // namespace framework

// Every Qt program of the project creates a pump, so this object file is in
// all of them. Under LeakSanitizer: fontconfig keeps its caches for the
// life of the process, which the leak check would otherwise report. The
// name is the sanitizer runtime's hook, reserved as it is.
extern "C" const char* __lsan_default_suppressions()  // NOLINT(bugprone-reserved-identifier)
{
    return "leak:libfontconfig.so\n";
}

namespace framework {

MessagePump::MessagePump() : m_dispatcher(std::make_unique<Dispatcher>()) {}

MessagePump::~MessagePump() = default;

}  // namespace framework
