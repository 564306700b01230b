// Message maps: a typed table per class that binds window messages and
// control notifications to member handlers. A message no entry matches goes
// to the base class's map, and from the root map to the default handling.
//
//   const MessageMap& CStreamWnd::GetMessageMap() const
//   {
//       static const MessageMapOf<CStreamWnd, CWnd> map{
//           OnMessage<WM_STREAM_NOTIFY>(&CStreamWnd::OnStreamNotify),
//       };
//       return map;
//   }
#pragma once

#include <framework/types.h>

#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

class CCmdTarget;

// What every map offers to the object that dispatches through it.
class MessageMap {
public:
    virtual ~MessageMap() = default;
    // True when an entry of this map or of a base map handled the message.
    virtual bool Dispatch(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const = 0;
};

// Everything that has a message map: windows and the application.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The message-map accessor: a class with a map of its own overrides it.
    virtual const MessageMap& GetMessageMap() const;
};

namespace framework::detail {

// The four handler shapes, as written by the class whose map it is (U).
template <class U>
struct MessageSpec {
    LRESULT (U::*handler)(WPARAM, LPARAM);
    UINT message;
};
template <class U>
struct CommandSpec {
    void (U::*handler)();
    int id;
    WORD code;
    bool anyCommandCode;
};
template <class U>
struct NotifySpec {
    void (U::*handler)(NMHDR*, LRESULT*);
    int id;
    UINT code;
};
template <class U>
struct TimerSpec {
    void (U::*handler)(UINT_PTR);
};

}  // namespace framework::detail

// One row of the map of class T. Built from the helpers below; a handler
// inherited from a base class of T is accepted as well.
template <class T>
class MessageMapEntry {
public:
    template <class U>
    requires std::is_base_of_v<U, T> MessageMapEntry(framework::detail::MessageSpec<U> s)
        : m_message(s.message), m_handler(MessageHandler{s.handler})
    {}  // NOLINT
    template <class U>
    requires std::is_base_of_v<U, T> MessageMapEntry(framework::detail::CommandSpec<U> s)  // NOLINT
        : m_message(WM_COMMAND), m_id(s.id), m_code(s.code), m_anyCommandCode(s.anyCommandCode),
          m_handler(CommandHandler{s.handler})
    {}
    template <class U>
    requires std::is_base_of_v<U, T> MessageMapEntry(framework::detail::NotifySpec<U> s)
        : m_message(WM_NOTIFY), m_id(s.id), m_code(s.code), m_handler(NotifyHandler{s.handler})
    {}  // NOLINT
    template <class U>
    requires std::is_base_of_v<U, T> MessageMapEntry(framework::detail::TimerSpec<U> s)
        : m_message(WM_TIMER), m_handler(TimerHandler{s.handler})
    {}  // NOLINT

    bool Matches(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        if (message != m_message) {
            return false;
        }
        if (std::holds_alternative<CommandHandler>(m_handler)) {
            const WORD code = HIWORD(wParam);
            return LOWORD(wParam) == static_cast<WORD>(m_id) && (code == m_code || (m_anyCommandCode && code <= 1));
        }
        if (std::holds_alternative<NotifyHandler>(m_handler)) {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            return header != nullptr && header->code == m_code && header->idFrom == static_cast<UINT_PTR>(m_id);
        }
        return true;
    }

    // The handler may delete the window: nothing of `self` is touched afterwards.
    LRESULT Invoke(T& self, WPARAM wParam, LPARAM lParam) const
    {
        if (const auto* h = std::get_if<MessageHandler>(&m_handler)) {
            return (self.*(*h))(wParam, lParam);
        }
        if (const auto* h = std::get_if<CommandHandler>(&m_handler)) {
            (self.*(*h))();
            return 0;
        }
        if (const auto* h = std::get_if<NotifyHandler>(&m_handler)) {
            LRESULT result = 0;
            (self.*(*h))(reinterpret_cast<NMHDR*>(lParam), &result);
            return result;
        }
        (self.*std::get<TimerHandler>(m_handler))(static_cast<UINT_PTR>(wParam));
        return 0;
    }

private:
    using MessageHandler = LRESULT (T::*)(WPARAM, LPARAM);
    using CommandHandler = void (T::*)();
    using NotifyHandler = void (T::*)(NMHDR*, LRESULT*);
    using TimerHandler = void (T::*)(UINT_PTR);

    UINT m_message = 0;
    int m_id = 0;
    UINT m_code = 0;
    bool m_anyCommandCode = false;
    std::variant<MessageHandler, CommandHandler, NotifyHandler, TimerHandler> m_handler;
};

// The map of class T, whose direct base class is Base (void for the root).
template <class T, class Base>
class MessageMapOf final : public MessageMap {
public:
    MessageMapOf(std::initializer_list<MessageMapEntry<T>> entries) : m_entries(entries) {}

    bool Dispatch(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const override
    {
        T& self = static_cast<T&>(target);
        for (const MessageMapEntry<T>& entry : m_entries) {
            if (entry.Matches(message, wParam, lParam)) {
                result = entry.Invoke(self, wParam, lParam);
                return true;
            }
        }
        if constexpr (std::is_void_v<Base>) {
            return false;
        } else {
            // Qualified call: the base class's own map, not this one again.
            return self.Base::GetMessageMap().Dispatch(target, message, wParam, lParam, result);
        }
    }

private:
    std::vector<MessageMapEntry<T>> m_entries;
};

// A window message: handler LRESULT OnX(WPARAM, LPARAM).
template <UINT Message, class U>
framework::detail::MessageSpec<U> OnMessage(LRESULT (U::*handler)(WPARAM, LPARAM))
{
    return {handler, Message};
}

// A command by ID (a button click, a posted WM_COMMAND): handler void OnX().
template <class U>
framework::detail::CommandSpec<U> OnCommand(int id, void (U::*handler)())
{
    return {handler, id, 0, true};
}

// Control notifications by control ID: handler void OnX().
template <class U>
framework::detail::CommandSpec<U> OnBnClicked(int id, void (U::*handler)())
{
    return {handler, id, BN_CLICKED, false};
}
template <class U>
framework::detail::CommandSpec<U> OnEnChange(int id, void (U::*handler)())
{
    return {handler, id, EN_CHANGE, false};
}
template <class U>
framework::detail::CommandSpec<U> OnCbnSelChange(int id, void (U::*handler)())
{
    return {handler, id, CBN_SELCHANGE, false};
}

// A WM_NOTIFY code from a control: handler void OnX(NMHDR*, LRESULT*).
template <UINT Code, class U>
framework::detail::NotifySpec<U> OnNotify(int id, void (U::*handler)(NMHDR*, LRESULT*))
{
    return {handler, id, Code};
}

// WM_TIMER: handler void OnTimer(UINT_PTR id).
template <class U>
framework::detail::TimerSpec<U> OnWmTimer(void (U::*handler)(UINT_PTR))
{
    return {handler};
}
