#pragma once
// Key events for text editing: each press with the UTF-16 unit it typed (0 for none) and the
// modifiers held. Queued by the window layer, a test or an input script; the Input stage makes
// them the frame's events, which the focused text field reads with PopEvent. Main thread.
#include <string>

#include "Platform/Input/Input.h"

namespace Platform {

enum class EventType { KeyDown = 0, KeyUp = 1, Used = 12 };

struct EventModifiers {
    static constexpr unsigned None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8;
};

class Event {
public:
    EventType type = EventType::KeyDown;
    KeyCode keyCode = KeyCode::None;
    char16_t character = 0;
    unsigned modifiers = EventModifiers::None;

    bool shift() const { return (modifiers & EventModifiers::Shift) != 0; }
    bool control() const { return (modifiers & EventModifiers::Control) != 0; }
    bool alt() const { return (modifiers & EventModifiers::Alt) != 0; }
    bool command() const { return (modifiers & EventModifiers::Command) != 0; }
    // Marks the event handled.
    void Use() { type = EventType::Used; }

    // For the next frame.
    static void Queue(const Event& e);
    // One key-down per unit of the text, without modifiers (typing in tests and scripts).
    static void QueueTyping(std::u16string_view text);
    // The next of this frame's events into *out; false when none are left.
    static bool PopEvent(Event& out);
};

}  // namespace Platform
