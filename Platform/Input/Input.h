#pragma once
// Keys, mouse and touches as the frame loop sees them. What is queued (by the window layer, a
// test or an input script) is seen during the whole frame after it was queued: the Input stage of
// each frame turns what was queued since the last one into this frame's state. Main thread.
#include <string>
#include <vector>

#include "Platform/Math/Vector.h"

namespace Platform {

enum class KeyCode {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    A = 97,
    C = 99,
    V = 118,
    X = 120,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Home = 278,
    End = 279,
};

// How the platform's text composition (an input method's unfinished text) is used.
enum class IMECompositionMode { Auto = 0, On = 1, Off = 2 };

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // since the touch's previous frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // At most this many touches at once; a new finger beyond them is ignored.
    static constexpr int kMaxTouches = 10;

    // True during the frame whose Input stage took a queued press of the key.
    static bool GetKeyDown(KeyCode key);
    // A press (from the window layer or a test), seen in the next frame.
    static void QueueKeyDown(KeyCode key);

    // Mouse buttons 0 (left), 1 (right), 2 (middle): pressed or released in this frame, or held.
    // A press and a release queued for one frame give both a down and an up.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool GetMouseButton(int button);
    // In screen pixels, origin at the bottom left (z is 0).
    static Vec3 mousePosition();
    static void QueueMousePosition(const Vec2& position);
    static void QueueMouseButton(int button, bool down);

    // This frame's touches in the order their fingers came down. A touch lives from its Began
    // frame to its Ended or Canceled frame; in frames without news it is Stationary.
    static int touchCount();
    static Touch GetTouch(int index);
    // A finger's news for the next frame: Began for a new finger id, then Moved, Stationary,
    // Ended or Canceled. News for a finger that is not down (or a second Began) is ignored.
    static void QueueTouch(int fingerId, TouchPhase phase, const Vec2& position);

    // Whether the device has a touch screen (set by the platform layer or a test).
    static bool touchSupported();
    static void touchSupported(bool value);

    // The text clipboard; in memory, as the headless build has no system clipboard.
    static std::u16string clipboard();
    static void clipboard(std::u16string value);

    // The input method's unfinished text, its mode and where its window goes (screen pixels).
    static const std::u16string& compositionString();
    static void SetCompositionString(std::u16string value);
    static IMECompositionMode imeCompositionMode();
    static void imeCompositionMode(IMECompositionMode mode);
    static Vec2 compositionCursorPos();
    static void compositionCursorPos(const Vec2& position);

    // Drops queued and current input, the text input state and the running input scripts (test
    // isolation).
    static void Reset();
};

}  // namespace Platform
