#pragma once
// Input scripts: one line of input events per frame, played into Input from the frame a script
// is started. Lines (UTF-8, '\n' or "\r\n"):
//
//   # a comment            not a frame
//   (empty)                a frame with no events
//   mouse 640 360; press 0 events of one frame, separated by ';'
//
// Events: "mouse X Y" (the pointer moves to pixel X, Y), "press B" and "release B" (mouse
// button 0, 1 or 2), "touch ID began|moved|stationary|ended|canceled X Y", "type TEXT" (the
// rest of the event, UTF-8 without ';': one key event per UTF-16 unit, Platform/Input/Event.h),
// "key backspace|tab|return|escape|space" (a key press with its key event). Numbers are
// decimal; positions are not checked here (the pointer layer drops positions that are not
// finite). Each line's events are queued in the order written, in the Input stage of its frame.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Input/Input.h"

namespace Platform {

class InputScript {
public:
    // The largest script file read.
    static constexpr size_t kMaxBytes = 1 << 20;

    struct Event {
        enum Kind { Mouse, Press, Release, Touch, Type, Key } kind = Mouse;
        int id = 0;  // the button, the finger, or the key code
        TouchPhase phase = TouchPhase::Began;
        Vec2 position;
        std::u16string text;  // Type
    };

    // Nothing, with "line N: ..." in *error, for an unknown event or a malformed line.
    static std::optional<InputScript> Parse(std::string_view text, std::string* error);
    // Parse of a file of at most kMaxBytes; the error names the file.
    static std::optional<InputScript> Load(const std::filesystem::path& file, std::string* error);

    // A script kept under a name (the player's --input NAME=FILE); a name taken is refused.
    static bool Register(const std::string& name, InputScript script, std::string* error);
    static bool IsRegistered(std::string_view name);
    // Plays the named script from the next frame's Input stage; false for an unknown name.
    // Starting it again restarts it.
    static bool Start(std::string_view name);
    // Whether the named script has frames left to play.
    static bool IsPlaying(std::string_view name);
    // Drops registered and running scripts (test isolation; Input::Reset does it too).
    static void Reset();

    size_t frameCount() const { return frames_.size(); }
    const std::vector<Event>& frame(size_t index) const { return frames_[index]; }

private:
    std::vector<std::vector<Event>> frames_;
};

}  // namespace Platform
