// A console with a hook that runs inside the console's own loop right
// after the frame's start (the server dialog and the hand-over).
#pragma once

#include <framework/types.h>

#include <functional>
#include <utility>

namespace startup::test {

// A console whose OnTimer (the frame's start) is followed by `m_afterStart`,
// still inside the console's loop: the test's view of a running console.
template <class TConsole>
class CHookedConsole : public TConsole {
public:
    using TConsole::TConsole;

    std::function<void(TConsole&)> m_afterStart;

protected:
    void OnTimer(UINT_PTR nIDEvent) override
    {
        TConsole::OnTimer(nIDEvent);
        if (m_afterStart) {
            auto hook = std::move(m_afterStart);
            m_afterStart = nullptr;
            hook(*this);
        }
    }
};

}  // namespace startup::test
