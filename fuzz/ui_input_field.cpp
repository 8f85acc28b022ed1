// Editing operations from typed, pasted and keyboard text on one input field: the first byte
// picks the desktop or the phone path, then each operation is one byte and its arguments
// (appends, keys with modifiers, keyboard replacements, set text, caret moves, limits, content
// types). After each step both positions must lie within the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OrvaneBridge/KivInputField.h"
#include "Platform/App/Application.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Routine.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;

namespace {

// Plays a byte string as a script of editing operations on one input field and aborts if a
// selection position leaves the text. The scene is built once and kept across inputs, so each run
// first drops focus and the keyboard, then sets platform, text, caret and limit before it focuses
// the field again. The reader yields zeros once the bytes run out, so a truncated operation still
// executes.
struct Harness {
    Ref<SceneObject> canvas;
    Ref<KivInputField> field;
    Harness() {
        Log::SetEnabled(false);
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        auto o = SceneObject::Create("field", canvas);
        o->AddComponent<RectTransform>()->sizeDelta = {120, 30};
        o->AddComponent<CanvasRenderer>();
        auto t = SceneObject::Create("Text", o);
        t->AddComponent<RectTransform>()->sizeDelta = {120, 30};
        t->AddComponent<CanvasRenderer>();
        auto text = t->AddComponent<Text>();
        field = o->AddComponent<KivInputField>();
        field->m_TextComponent = text;
        RoutineScheduler::TickEndOfFrame();
    }
};

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The low byte needs its own statement because the operands of | have no fixed evaluation
    // order. Bytes 0x41 0x00 give 'A', and a lone last byte gets a high byte of 0.
    char16_t unit() {
        const uint8_t lo = byte();
        return static_cast<char16_t>(lo | (byte() << 8));
    }
    // n is only an upper limit: with n = 5 and three bytes left, two units come back.
    std::u16string units(size_t n) {
        std::u16string s;
        for (size_t i = 0; i < n && more(); ++i) s.push_back(unit());
        return s;
    }
};

const KeyCode kKeys[] = {KeyCode::Backspace, KeyCode::Delete,    KeyCode::Home,       KeyCode::End,
                         KeyCode::A,         KeyCode::C,         KeyCode::V,          KeyCode::X,
                         KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::UpArrow,   KeyCode::DownArrow,
                         KeyCode::Return,    KeyCode::Escape,    KeyCode::KeypadEnter, KeyCode::None};

// The composition string's length is taken off first because only m_Text is measured. A position
// equal to the length is the caret after the last character, so "abc" allows 0 to 3.
void Check(const KivInputField& f) {
    const int len = static_cast<int>(f.m_Text.size());
    const int anchor = f.selectionAnchorPosition() - static_cast<int>(Input::compositionString().size());
    const int focus = f.selectionFocusPosition() - static_cast<int>(Input::compositionString().size());
    if (anchor < 0 || anchor > len || focus < 0 || focus > len) std::abort();
}

void Focus(KivInputField& f) {
    if (f.isFocused()) return;
    f.ActivateInputField();
    f.LateUpdate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness scene;
    KivInputField& f = *scene.field;
    if (size == 0) return 0;
    Reader in{data, size};
    const bool phone = (in.byte() & 1) != 0;
    // Focus returns early on a focused field, so focus left by an earlier input has to go first
    // for the field to be activated under the platform chosen here.
    f.DeactivateInputField();
    KivInputField::m_Keyboard = nullptr;
    Application::platform(phone ? RuntimePlatform::Android : RuntimePlatform::LinuxPlayer);
    f.m_Text.clear();
    f.caretPosition(0);
    f.characterLimit(0);
    f.contentType(KivInputField::ContentType::Standard);
    f.ShieldEmoji = true;
    Focus(f);
    while (in.more()) {
        switch (in.byte() % 10) {
            case 0: f.Append(in.units(in.byte() % 32)); break;
            case 1: f.Append(in.unit()); break;
            case 2: {
                Event e;
                e.keyCode = kKeys[in.byte() % std::size(kKeys)];
                e.modifiers = in.byte() & 15;
                e.character = in.unit();
                f.ProcessEvent(e);
                break;
            }
            case 3:
                // Without a keyboard no argument bytes are consumed, and the next byte is read as
                // an operation.
                if (KivInputField::m_Keyboard) KivInputField::m_Keyboard->text(in.units(in.byte()));
                f.LateUpdate();
                break;
            case 4: f.text(in.units(in.byte())); break;
            // The signed cast also tries carets before the start: 0xFF asks for -1.
            case 5: f.caretPosition(static_cast<int8_t>(in.byte())); break;
            // Limits run from -2 to 21, so zero and negative ones are covered too.
            case 6: f.characterLimit(static_cast<int>(in.byte() % 24) - 2); break;
            case 7: f.contentType(static_cast<KivInputField::ContentType>(in.byte() % 10)); break;
            case 8: f.lineType(static_cast<KivInputField::LineType>(in.byte() % 3)); break;
            case 9: f.ShieldEmoji = !f.ShieldEmoji; break;
        }
        Check(f);
        // An operation may end the focus. Restoring it lets the next one act on a focused field,
        // and the second check covers what activation does to the positions.
        if (!f.isFocused()) Focus(f);
        Check(f);
    }
    return 0;
}
