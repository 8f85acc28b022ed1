#pragma once
// Key presses as the frame loop sees them. A queued press is seen by GetKeyDown during the
// whole frame after it was queued: the Input stage of each frame turns the presses queued
// since the last one into this frame's and forgets the previous frame's. Main thread.
namespace Platform {

enum class KeyCode { None = 0, Tab = 9, Return = 13, Escape = 27, Space = 32 };

class Input {
public:
    // True during the frame whose Input stage took a queued press of the key.
    static bool GetKeyDown(KeyCode key);
    // A press (from the window layer or a test), seen in the next frame.
    static void QueueKeyDown(KeyCode key);
    // Drops queued and current presses (test isolation).
    static void Reset();
};

}  // namespace Platform
