// Connects the window layer to the Qt event loop: posted messages and
// timers are delivered by whatever Qt loop runs, nested ones included.
#pragma once

#include <memory>

namespace framework {

class MessagePump {
public:
    // Needs a QCoreApplication; one pump per program.
    MessagePump();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

private:
    class Dispatcher;
    std::unique_ptr<Dispatcher> m_dispatcher;
};

}  // namespace framework
