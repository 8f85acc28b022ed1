/*
 * Collects input from queue calls and scripts, and shows it to readers one frame at a time. Queue
 * calls only append to waiting lists in one shared State; a stage registered with Player on first
 * use moves them into the lists the getters read, so a frame's keys, buttons, touches and events
 * hold still until the stage runs again. Playing scripts feed the same queues at the start of that
 * stage, so their events arrive in the very frame that takes them. The text at the end is parsed
 * into frames, one per line, all or nothing.
 */
#include "Platform/Input/Input.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "Platform/Input/Event.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Utf.h"

namespace Platform {
namespace {

// Sizes the button arrays. The script parser repeats the limit as a literal 2, in its check and in
// its message, so a change here must be made there too.
constexpr int kButtons = 3;

// A touch change waiting for the stage. Changes are kept in arrival order, since what one does
// depends on those before it.
struct TouchNews {
    int fingerId;
    TouchPhase phase;
    Vec2 position;
};

// A running script, found by name in State::scripts on each frame; next is the index of the frame
// to queue at the coming stage.
struct Playing {
    std::string name;
    size_t next = 0;
};

struct State {
    // Keys pressed since the last stage, and below them the keys of the current frame. There is no
    // held state for keys, only the press.
    std::vector<KeyCode> queued;
    std::vector<KeyCode> down;

    Vec2 mouse, queuedMouse;
    bool mouseQueued = false;
    // Carries over from frame to frame, unlike the down and up flags, which the stage clears and
    // works out again.
    bool held[kButtons] = {};
    bool buttonDown[kButtons] = {}, buttonUp[kButtons] = {};
    std::vector<std::pair<int, bool>> queuedButtons;

    // The current frame's touches; an ended or canceled one stays here for one frame so that
    // readers can see it end.
    std::vector<Touch> touches;
    std::vector<TouchNews> queuedTouches;

    std::vector<Event> queuedEvents, events;
    size_t nextEvent = 0;
    // From here to compositionCursor the values bypass the stage: a setter's value is read back at
    // once.
    bool touchSupported = false;
    std::u16string clipboard, composition;
    IMECompositionMode compositionMode = IMECompositionMode::Auto;
    Vec2 compositionCursor;

    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, InputScript, std::less<>> scripts;
    std::vector<Playing> playing;
};
State& S() {
    static State s;
    return s;
}

// Queues one frame of each playing script through the public queue calls, so scripted and real
// input follow the same path. Scripts run in the order started, so with two mouse moves in one
// frame the later script's position wins.
void QueueScriptFrames() {
    auto& s = S();
    for (auto& p : s.playing) {
        auto it = s.scripts.find(p.name);
        if (it == s.scripts.end() || p.next >= it->second.frameCount()) continue;
        for (const auto& e : it->second.frame(p.next)) {
            switch (e.kind) {
                case InputScript::Event::Mouse: Input::QueueMousePosition(e.position); break;
                case InputScript::Event::Press: Input::QueueMouseButton(e.id, true); break;
                case InputScript::Event::Release: Input::QueueMouseButton(e.id, false); break;
                case InputScript::Event::Touch: Input::QueueTouch(e.id, e.phase, e.position); break;
                case InputScript::Event::Type: Event::QueueTyping(e.text); break;
                case InputScript::Event::Key: {
                    Event key;
                    key.keyCode = static_cast<KeyCode>(e.id);
                    // A key goes to both readers: GetKeyDown sees the code, PopEvent sees the
                    // event. Typed text makes events only.
                    Input::QueueKeyDown(key.keyCode);
                    Event::Queue(key);
                    break;
                }
            }
        }
        ++p.next;
    }
    // A script is dropped in the same stage that queues its last frame, so IsPlaying is already
    // false while that frame's events are being read. One without frames goes here too, having
    // queued nothing.
    std::erase_if(s.playing, [&](const Playing& p) {
        auto it = s.scripts.find(p.name);
        return it == s.scripts.end() || p.next >= it->second.frameCount();
    });
}

// Ages last frame's touches first, then applies the news in order. Done the other way round, a new
// touch would lose its Began phase before anyone read it.
void TakeTouches() {
    auto& s = S();
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    for (const auto& n : s.queuedTouches) {
        auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == n.fingerId; });
        if (n.phase == TouchPhase::Began) {
            // A second Began for a tracked finger, or one past kMaxTouches, is dropped. Later news
            // of a finger that was never taken in is dropped too, by the lookup below.
            if (it != s.touches.end() || static_cast<int>(s.touches.size()) >= Input::kMaxTouches) continue;
            s.touches.push_back({n.fingerId, n.position, {}, TouchPhase::Began});
            continue;
        }
        if (it == s.touches.end()) continue;
        // Began at (10, 10) and moved to (12, 10) within one frame reads as Began at (12, 10) with
        // no delta. An end in that same frame does replace Began, so such a tap shows only its
        // last phase.
        if (it->phase == TouchPhase::Began && n.phase != TouchPhase::Ended && n.phase != TouchPhase::Canceled) {
            it->position = n.position;  // moved within its first frame: still beginning
            continue;
        }
        // Several moves in one frame add up: from x 10 to 12 to 15 gives a delta of 2 + 3 = 5.
        it->deltaPosition = it->deltaPosition + (n.position - it->position);
        it->position = n.position;
        it->phase = n.phase;
    }
    s.queuedTouches.clear();
}

// The stage is registered on first use, so no static order between this and the frame loop.
void EnsureStage() {
    static std::once_flag once;
    std::call_once(once, [] {
        Player::AddStage(FrameStage::Input, "Input", [] {
            auto& s = S();
            // Must come before the swaps below, or script events would arrive a frame late.
            QueueScriptFrames();
            // Last frame's keys land in queued and are cleared there, so a press is seen for
            // exactly one frame.
            s.down.swap(s.queued);
            s.queued.clear();
            s.events.swap(s.queuedEvents);
            s.queuedEvents.clear();
            // Events left unread last frame are gone by now; the cursor has to go back to 0 with
            // the new list or its first events would be skipped.
            s.nextEvent = 0;
            // Without a new position the mouse stays where it was; of several queued ones only the
            // last was kept.
            if (s.mouseQueued) s.mouse = s.queuedMouse;
            s.mouseQueued = false;
            std::fill(std::begin(s.buttonDown), std::end(s.buttonDown), false);
            std::fill(std::begin(s.buttonUp), std::end(s.buttonUp), false);
            for (auto [button, down] : s.queuedButtons) {
                // Down marks a change, so a press while already held is no new one. A press and
                // release queued in one frame give down and up both true and held false, so a
                // quick click is not lost.
                if (down && !s.held[button]) s.buttonDown[button] = true;
                if (!down && (s.held[button] || s.buttonDown[button])) s.buttonUp[button] = true;
                s.held[button] = down;
            }
            s.queuedButtons.clear();
            TakeTouches();
        });
    });
}

bool ValidButton(int button) { return button >= 0 && button < kButtons; }

}  // namespace

bool Input::GetKeyDown(KeyCode key) {
    EnsureStage();
    return std::find(S().down.begin(), S().down.end(), key) != S().down.end();
}

void Input::QueueKeyDown(KeyCode key) {
    EnsureStage();
    S().queued.push_back(key);
}

bool Input::GetMouseButtonDown(int button) {
    EnsureStage();
    return ValidButton(button) && S().buttonDown[button];
}
bool Input::GetMouseButtonUp(int button) {
    EnsureStage();
    return ValidButton(button) && S().buttonUp[button];
}
bool Input::GetMouseButton(int button) {
    EnsureStage();
    return ValidButton(button) && S().held[button];
}
Vec3 Input::mousePosition() {
    EnsureStage();
    return {S().mouse.x, S().mouse.y, 0};
}
void Input::QueueMousePosition(const Vec2& position) {
    EnsureStage();
    S().queuedMouse = position;
    S().mouseQueued = true;
}
void Input::QueueMouseButton(int button, bool down) {
    EnsureStage();
    // The stage indexes its arrays with queued buttons unchecked, so others must be turned away
    // here.
    if (ValidButton(button)) S().queuedButtons.emplace_back(button, down);
}

int Input::touchCount() {
    EnsureStage();
    return static_cast<int>(S().touches.size());
}
Touch Input::GetTouch(int index) {
    EnsureStage();
    // An index out of range gives a default Touch. The order can shift between frames as ended
    // touches are removed, so follow a finger by its fingerId.
    if (index < 0 || index >= touchCount()) return {};
    return S().touches[static_cast<size_t>(index)];
}
void Input::QueueTouch(int fingerId, TouchPhase phase, const Vec2& position) {
    EnsureStage();
    S().queuedTouches.push_back({fingerId, phase, position});
}

// Clears current and waiting input and the registered scripts as well. The stage stays registered,
// as its once_flag is untouched.
void Input::Reset() {
    auto& s = S();
    s.queued.clear();
    s.down.clear();
    s.mouse = s.queuedMouse = {};
    s.mouseQueued = false;
    std::fill(std::begin(s.held), std::end(s.held), false);
    std::fill(std::begin(s.buttonDown), std::end(s.buttonDown), false);
    std::fill(std::begin(s.buttonUp), std::end(s.buttonUp), false);
    s.queuedButtons.clear();
    s.touches.clear();
    s.queuedTouches.clear();
    s.queuedEvents.clear();
    s.events.clear();
    s.nextEvent = 0;
    s.touchSupported = false;
    s.clipboard.clear();
    s.composition.clear();
    s.compositionMode = IMECompositionMode::Auto;
    s.compositionCursor = {};
    InputScript::Reset();
}

bool Input::touchSupported() { return S().touchSupported; }
void Input::touchSupported(bool value) { S().touchSupported = value; }
std::u16string Input::clipboard() { return S().clipboard; }
void Input::clipboard(std::u16string value) { S().clipboard = std::move(value); }
// Refers to the live string, so a later SetCompositionString or Reset changes what the caller
// holds.
const std::u16string& Input::compositionString() { return S().composition; }
void Input::SetCompositionString(std::u16string value) { S().composition = std::move(value); }
IMECompositionMode Input::imeCompositionMode() { return S().compositionMode; }
void Input::imeCompositionMode(IMECompositionMode mode) { S().compositionMode = mode; }
Vec2 Input::compositionCursorPos() { return S().compositionCursor; }
void Input::compositionCursorPos(const Vec2& position) { S().compositionCursor = position; }

void Event::Queue(const Event& e) {
    EnsureStage();
    S().queuedEvents.push_back(e);
}

void Event::QueueTyping(std::u16string_view text) {
    for (char16_t c : text) {
        Event e;
        e.character = c;
        Queue(e);
    }
}

// All readers share one cursor, so each event is handed out once. The caller gets a copy, and out
// is left alone when nothing remains.
bool Event::PopEvent(Event& out) {
    auto& s = S();
    if (s.nextEvent >= s.events.size()) return false;
    out = s.events[s.nextEvent++];
    return true;
}

// ---- scripts

namespace {

// Keeps empty pieces and gives at least one: "a;;b" makes three, "" makes one empty. The pieces
// are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t end = text.find(by, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Unlike Split, drops empties: runs of spaces and tabs count as one gap, so a blank part gives no
// words.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The whole word has to be used up, so "12px" fails although from_chars reads the 12.
bool Number(std::string_view word, float& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}
bool Integer(std::string_view word, int& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

// "type TEXT": the rest of the event after one space, as UTF-8; nullopt when the part is no
// typing event, an event without text when the text is no UTF-8 (why says so).
std::optional<InputScript::Event> ParseTyping(std::string_view part, std::string& why) {
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    constexpr std::string_view kWord = "type ";
    // Handled apart from ParseEvent because Words would lose the blanks inside the text. Blanks
    // after the first space are kept as typed; a ';' cannot be typed, since the line is already
    // split there.
    if (part.substr(0, kWord.size()) != kWord) return std::nullopt;
    part.remove_prefix(kWord.size());
    InputScript::Event e;
    e.kind = InputScript::Event::Type;
    if (!IsValidUtf8(part)) {
        why = "typed text is not UTF-8";
        return e;
    }
    e.text = Utf8ToUtf16(part);
    return e;
}

// Needs at least one word; Parse deals with blank parts before calling.
std::optional<InputScript::Event> ParseEvent(const std::vector<std::string_view>& w, std::string& why) {
    InputScript::Event e;
    const std::string_view kind = w[0];
    if (kind == "mouse") {
        // The count is tested first, so the words are indexed only when they exist.
        if (w.size() != 3 || !Number(w[1], e.position.x) || !Number(w[2], e.position.y)) {
            why = "\"mouse\" takes X Y";
            return std::nullopt;
        }
        e.kind = InputScript::Event::Mouse;
        return e;
    }
    if (kind == "press" || kind == "release") {
        if (w.size() != 2 || !Integer(w[1], e.id) || e.id < 0 || e.id > 2) {
            why = "\"" + std::string(kind) + "\" takes a button 0, 1 or 2";
            return std::nullopt;
        }
        e.kind = kind == "press" ? InputScript::Event::Press : InputScript::Event::Release;
        return e;
    }
    if (kind == "touch") {
        static const std::pair<std::string_view, TouchPhase> phases[] = {
            {"began", TouchPhase::Began}, {"moved", TouchPhase::Moved}, {"stationary", TouchPhase::Stationary},
            {"ended", TouchPhase::Ended}, {"canceled", TouchPhase::Canceled}};
        bool known = false;
        if (w.size() == 5)
            for (auto [name, phase] : phases)
                if (w[2] == name) known = true, e.phase = phase;
        // known can be true only with five words, which is what makes the indexing here valid.
        if (!known || !Integer(w[1], e.id) || !Number(w[3], e.position.x) || !Number(w[4], e.position.y)) {
            why = "\"touch\" takes ID began|moved|stationary|ended|canceled X Y";
            return std::nullopt;
        }
        e.kind = InputScript::Event::Touch;
        return e;
    }
    if (kind == "key") {
        static const std::pair<std::string_view, KeyCode> keys[] = {
            {"backspace", KeyCode::Backspace}, {"tab", KeyCode::Tab}, {"return", KeyCode::Return},
            {"escape", KeyCode::Escape}, {"space", KeyCode::Space}};
        bool known = false;
        // The key code travels in id as an int and is cast back when the frame is queued.
        if (w.size() == 2)
            for (auto [name, code] : keys)
                if (w[1] == name) known = true, e.id = static_cast<int>(code);
        if (!known) {
            why = "\"key\" takes backspace|tab|return|escape|space";
            return std::nullopt;
        }
        e.kind = InputScript::Event::Key;
        return e;
    }
    why = "unknown event \"" + std::string(kind) + "\"";
    return std::nullopt;
}

}  // namespace

// One bad event fails the whole script. An empty text is one frame without events, because Split
// returns one empty piece for it.
std::optional<InputScript> InputScript::Parse(std::string_view text, std::string* error) {
    InputScript script;
    auto lines = Split(text, '\n');
    if (!text.empty() && text.back() == '\n') lines.pop_back();  // the last line's end is no frame
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment takes no frame, but n still counts it, so error messages give the line as
        // numbered in the text. The '#' has to be the very first character.
        if (!line.empty() && line.front() == '#') continue;
        std::vector<Event> frame;
        for (std::string_view part : Split(line, ';')) {
            std::string typingError;
            // A typing event with bad text still comes back as a value, so the message has to be
            // checked as well.
            if (auto typed = ParseTyping(part, typingError)) {
                if (!typingError.empty()) {
                    if (error) *error = "line " + std::to_string(n + 1) + ": " + typingError;
                    return std::nullopt;
                }
                frame.push_back(std::move(*typed));
                continue;
            }
            auto words = Words(part);
            if (words.empty()) {
                // Only a line that is blank as a whole may have an empty part; "mouse 1 2;" has
                // one after the ';' and is an error.
                if (Split(line, ';').size() == 1) break;  // an empty line: a frame with no events
                if (error) *error = "line " + std::to_string(n + 1) + ": an empty event";
                return std::nullopt;
            }
            std::string why;
            auto e = ParseEvent(words, why);
            if (!e) {
                if (error) *error = "line " + std::to_string(n + 1) + ": " + why;
                return std::nullopt;
            }
            frame.push_back(*e);
        }
        script.frames_.push_back(std::move(frame));
    }
    return script;
}

std::optional<InputScript> InputScript::Load(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        if (error) *error = file.string() + ": cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxBytes) {
        if (error) *error = file.string() + ": larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    // Binary, so the bytes read match file_size; Parse strips the '\r' of Windows line ends
    // itself.
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    // Also catches a file that did not open or has become shorter since its size was taken.
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        if (error) *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::string why;
    auto script = Parse(text, &why);
    if (!script && error) *error = file.string() + ": " + why;
    return script;
}

// A name already taken keeps its first script, and the call gives false.
bool InputScript::Register(const std::string& name, InputScript script, std::string* error) {
    EnsureStage();
    if (!S().scripts.emplace(name, std::move(script)).second) {
        if (error) *error = "input script \"" + name + "\" given twice";
        return false;
    }
    return true;
}

bool InputScript::IsRegistered(std::string_view name) { return S().scripts.find(name) != S().scripts.end(); }

// Starting a script that is already playing rewinds it to frame 0 and moves it behind the others.
// Its first frame is queued at the next Input stage.
bool InputScript::Start(std::string_view name) {
    EnsureStage();
    if (!IsRegistered(name)) return false;
    auto& playing = S().playing;
    std::erase_if(playing, [&](const Playing& p) { return p.name == name; });
    playing.push_back({std::string(name), 0});
    return true;
}

bool InputScript::IsPlaying(std::string_view name) {
    return std::any_of(S().playing.begin(), S().playing.end(), [&](const Playing& p) { return p.name == name; });
}

// Events that a script has already queued stay queued; Input::Reset clears those.
void InputScript::Reset() {
    S().scripts.clear();
    S().playing.clear();
}

}  // namespace Platform
