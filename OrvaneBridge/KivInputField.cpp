/*
 * Runs an editable UTF-16 text field that keeps an anchor and a focus position and shows the part
 * of the text that fits around the caret. When editing in place, Update drains key events into
 * KeyPressed, which inserts, deletes or moves; with an on-screen keyboard, LateUpdate polls the
 * keyboard's text through UpdateKeyboard and filters it again. Both paths put typed units through
 * m_OnValidateInput or, without one, Validate. UpdateLabel then lays out the text, FitWindow picks
 * the visible range, and the label receives that slice. ActivateInputField only requests an edit,
 * LateUpdate opens it, and DeactivateInputField closes it, undoes a cancelled edit and reports the
 * result.
 */
#include "OrvaneBridge/KivInputField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "OrvaneBridge/GlobalExtends.h"
#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/App/Application.h"
#include "Platform/Text/Unicode.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/TextLayout.h"

using namespace Platform;

ORVANE_REGISTER(KivInputField);

// One keyboard serves all fields, so code that reads or drops it must first make sure that this
// field is the one being edited.
std::shared_ptr<TouchScreenKeyboard> KivInputField::m_Keyboard;

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiAlnum(char16_t c) { return IsAsciiDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsSeparator(char16_t c) {
    return std::find(std::begin(KivInputField::kSeparators), std::end(KivInputField::kSeparators), c) !=
           std::end(KivInputField::kSeparators);
}
bool IsMac() {
    const RuntimePlatform p = Application::platform();
    return p == RuntimePlatform::OSXPlayer || p == RuntimePlatform::OSXEditor;
}
// With hi below lo the result is lo.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// ---- text and positions

int KivInputField::CompositionLength() { return static_cast<int>(Input::compositionString().size()); }

// During a keyboard edit the keyboard holds the newest text, and m_Text catches up only in
// UpdateKeyboard. The test for the selected object is needed because the keyboard is shared:
// without it, other fields would report this text as their own.
std::u16string KivInputField::text() const {
    if (m_Keyboard && m_Keyboard->active() && TouchScreenKeyboard::isSupported() &&
        EventSystem::currentSelectedGameObject() == gameObject()) {
        return m_Keyboard->text();
    }
    return m_Text;
}

// Stores the value as given: Validate, the character limit and ShieldEmoji are not applied here. A
// listener that sets the text the field already has stops at the first line, so it does not loop
// through the change event.
void KivInputField::text(std::u16string value) {
    if (value == text()) return;
    m_Text = std::move(value);
    if (m_Keyboard && !m_Keyboard->active()) m_Keyboard->text(m_Text);
    // The focus is clamped too, so both positions stay inside the text.
    ClampPositions();
    SendOnValueChangedAndUpdateLabel();
}

std::u16string KivInputField::TryGetTextWithEmoji() const {
    if (m_KivTextComponent && KivEmojiHandler::instance()) return KivEmojiHandler::instance()->DoEmojiTextToKivRichText(m_Text, -1);
    return m_Text;
}

// Positions lie between units, so TextLength() itself is valid and means behind the last unit.
// Call this after anything that may shorten the text and before indexing with a position.
void KivInputField::ClampPositions() {
    m_CaretPosition = Clamp(m_CaretPosition, 0, TextLength());
    m_CaretSelectPosition = Clamp(m_CaretSelectPosition, 0, TextLength());
}

void KivInputField::caretPosition(int value) {
    selectionAnchorPosition(value);
    selectionFocusPosition(value);
}

// Ignored while an input method is composing, because UpdateLabel inserts the composition at
// m_CaretPosition and a move would shift it within the text.
void KivInputField::selectionAnchorPosition(int value) {
    if (CompositionLength() != 0) return;
    m_CaretPosition = Clamp(value, 0, TextLength());
}

void KivInputField::selectionFocusPosition(int value) {
    if (CompositionLength() != 0) return;
    m_CaretSelectPosition = Clamp(value, 0, TextLength());
}

// A new rate matters at once only during an edit, hence the test of m_AllowInput.
void KivInputField::caretBlinkRate(float value) {
    if (value == m_CaretBlinkRate) return;
    m_CaretBlinkRate = value;
    if (m_AllowInput) SetCaretVisible();
}

// The setting counts only on the three platforms listed; elsewhere the answer is true whatever
// m_HideMobileInput holds.
bool KivInputField::shouldHideMobileInput() const {
    switch (Application::platform()) {
        case RuntimePlatform::Android:
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::tvOS: return m_HideMobileInput;
        default: return true;
    }
}

// ---- settings

void KivInputField::contentType(ContentType value) {
    if (value == m_ContentType) return;
    m_ContentType = value;
    using KT = TouchScreenKeyboardType;
    // Writes the fields directly rather than through their setters, since those would turn
    // m_ContentType back into Custom.
    auto preset = [&](InputType input, KT keyboard, CharacterValidation validation, bool singleLine) {
        if (singleLine) m_LineType = LineType::SingleLine;
        m_InputType = input;
        m_KeyboardType = keyboard;
        m_CharacterValidation = validation;
    };
    switch (value) {
        // Standard and Autocorrected leave the line type alone, while the other presets force a
        // single line. The setter lineType() relies on this difference.
        case ContentType::Standard: preset(InputType::Standard, KT::Default, CharacterValidation::None, false); break;
        case ContentType::Autocorrected: preset(InputType::AutoCorrect, KT::Default, CharacterValidation::None, false); break;
        case ContentType::IntegerNumber: preset(InputType::Standard, KT::NumberPad, CharacterValidation::Integer, true); break;
        case ContentType::DecimalNumber:
            preset(InputType::Standard, KT::NumbersAndPunctuation, CharacterValidation::Decimal, true);
            break;
        case ContentType::Alphanumeric:
            preset(InputType::Standard, KT::ASCIICapable, CharacterValidation::Alphanumeric, true);
            break;
        case ContentType::Name: preset(InputType::Standard, KT::Default, CharacterValidation::Name, true); break;
        case ContentType::EmailAddress:
            preset(InputType::Standard, KT::EmailAddress, CharacterValidation::EmailAddress, true);
            break;
        case ContentType::Password: preset(InputType::Password, KT::Default, CharacterValidation::None, true); break;
        case ContentType::Pin: preset(InputType::Password, KT::NumberPad, CharacterValidation::Integer, true); break;
        // Custom keeps the current settings, so it can serve as the mark for a hand-made
        // combination.
        case ContentType::Custom: break;
    }
}

void KivInputField::lineType(LineType value) {
    if (value == m_LineType) return;
    m_LineType = value;
    // Standard and Autocorrected allow any line type and so survive the change. The other presets
    // imply a single line and no longer describe the field, which makes it Custom.
    if (m_ContentType != ContentType::Standard && m_ContentType != ContentType::Autocorrected) m_ContentType = ContentType::Custom;
}

void KivInputField::inputType(InputType value) {
    if (value == m_InputType) return;
    m_InputType = value;
    m_ContentType = ContentType::Custom;
}

void KivInputField::keyboardType(TouchScreenKeyboardType value) {
    if (value == m_KeyboardType) return;
    m_KeyboardType = value;
    m_ContentType = ContentType::Custom;
}

void KivInputField::characterValidation(CharacterValidation value) {
    if (value == m_CharacterValidation) return;
    m_CharacterValidation = value;
    m_ContentType = ContentType::Custom;
}

// ---- validation and emoji

char16_t KivInputField::Validate(const std::u16string& text, int pos, char16_t ch) const {
    // Returns the unit to insert, possibly with its case changed, or 0 to reject it. The text is
    // the one before insertion and pos is the place where ch would go. A disabled field accepts
    // everything.
    if (m_CharacterValidation == CharacterValidation::None || !enabled()) return ch;
    const int len = static_cast<int>(text.size());
    // Both neighbours are clamped into the text, so at the end they are the last unit: for "ab"
    // and pos 2, atPos and next are both 'b'. An empty text acts as if a space stood there, which
    // is what makes the first letter of a name a capital.
    const char16_t atPos = len == 0 ? u' ' : text[Clamp(pos, 0, len - 1)];
    const char16_t next = len == 0 ? u'\n' : text[Clamp(pos + 1, 0, len - 1)];
    switch (m_CharacterValidation) {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            // Nothing may go in front of a leading minus. With "12" and pos 0 a '-' is accepted
            // and gives "-12"; after that, a '3' at pos 0 is rejected.
            const bool beforeDash = pos == 0 && len > 0 && text[0] == u'-';
            if (beforeDash) return 0;
            if (IsAsciiDigit(ch)) return ch;
            if (ch == u'-' && pos == 0) return ch;
            // Only one decimal point is allowed in the whole text, wherever the caret stands.
            if (ch == u'.' && m_CharacterValidation == CharacterValidation::Decimal && text.find(u'.') == std::u16string::npos) {
                return ch;
            }
            return 0;
        }
        case CharacterValidation::Alphanumeric: return IsAsciiAlnum(ch) ? ch : 0;
        case CharacterValidation::Name:
            if (Unicode::IsLetter(ch)) {
                // Typing "jOE" into an empty field gives "Joe": 'j' meets the assumed space and is
                // raised, while 'O' and 'E' follow letters and are lowered. After an apostrophe
                // the typed case is kept, so "O'B" stays as it is.
                if (atPos == u' ') return Unicode::ToUpper(ch);
                if (Unicode::IsUpper(ch) && atPos != u'\'') return Unicode::ToLower(ch);
                return ch;
            }
            if (ch == u'\'') {
                // A name holds at most one apostrophe, and it cannot stand at the start or after a
                // space.
                return atPos != u' ' && atPos != u'\'' && next != u'\'' && text.find(u'\'') == std::u16string::npos ? ch : 0;
            }
            // Blocks a leading space, a double space and a space beside an apostrophe.
            if (ch == u' ') return atPos != u' ' && atPos != u'\'' && next != u' ' && next != u'\'' ? ch : 0;
            return 0;
        case CharacterValidation::EmailAddress:
            if (IsAsciiAlnum(ch)) return ch;
            if (ch == u'@') return text.find(u'@') == std::u16string::npos ? ch : 0;
            if (kEmailSpecialCharacters.find(ch) != std::u16string_view::npos) return ch;
            if (ch == u'.') return atPos != u'.' && next != u'.' ? ch : 0;
            return 0;
        case CharacterValidation::None: break;
    }
    return ch;
}

// Judges single UTF-16 units, not whole characters. The range from 0xD800 takes in all surrogates,
// so any character above U+FFFF counts as emoji: U+20000, a Chinese character, is the pair D840
// DC00 and both halves match. Some plain symbols match too, such as the trademark sign U+2122.
bool KivInputField::IsEmojiUnit(char16_t c) {
    return (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x203C || c == 0x2049 || c == 0x205F ||
           (c >= 0x2065 && c <= 0x206F) || (c >= 0x2100 && c <= 0x214F) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2900 && c <= 0x297F) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x303D ||
           (c >= 0x3200 && c <= 0x32FF) || (c >= 0xD800 && c <= 0xF8FF) || (c >= 0xFE00 && c <= 0xFE0F);
}

bool KivInputField::HasEmoji(std::u16string_view text) { return std::any_of(text.begin(), text.end(), IsEmojiUnit); }

// Logs one warning for each unit removed, with its index in the input, so a surrogate pair gives
// two. The input itself is left unchanged.
std::u16string KivInputField::RemoveEmoji(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsEmojiUnit(text[i])) {
            out.push_back(text[i]);
            continue;
        }
        Log::Warning("Has EmojiCode  " + std::to_string(i) + "   " + Utf16ToUtf8(std::u16string_view(&text[i], 1)));
    }
    return out;
}

// ---- editing

void KivInputField::Append(const std::u16string& input) {
    // Feeds a paste through the single-unit Append, so validation and the limit apply to each unit
    // and listeners get one change event for each unit inserted.
    if (!InPlaceEditing()) return;
    if (ShieldEmoji && HasEmoji(input)) {
        RemoveEmoji(input);  // the warnings; the paste is dropped whole
        return;
    }
    for (char16_t c : input) {
        // Units below U+0020 are skipped, so line breaks and tabs in a paste do not reach the
        // text.
        if (c >= u' ') Append(c);
    }
}

void KivInputField::Append(char16_t input) {
    if (!InPlaceEditing()) return;
    const int at = caretPosition();
    // A listener replaces the built-in check instead of adding to it. Either one may change the
    // unit or return 0 to refuse it.
    if (m_OnValidateInput) {
        input = m_OnValidateInput(m_Text, at, input);
    } else if (m_CharacterValidation != CharacterValidation::None) {
        input = Validate(m_Text, at, input);
    }
    if (input == 0) return;
    Insert(input);
}

void KivInputField::Insert(char16_t c) {
    // The selection goes first, so typing replaces it and the limit below is measured without the
    // selected text.
    Delete();
    ClampPositions();
    // The second half of a pair whose first half was taken is always taken too: the limit never
    // leaves half a character in the field.
    const bool pairTail = IsLowSurrogate(c) && m_CaretPosition > 0 && IsHighSurrogate(m_Text[m_CaretPosition - 1]);
    // The test runs before the unit is added, hence >=: a text whose width already equals the
    // limit takes nothing more. UpdateKeyboard tests with > because its text already contains the
    // new units.
    if (!pairTail && m_CharacterLimit > 0 && GlobalExtends::GetUWidthLength(m_Text) >= m_CharacterLimit) return;
    m_Text.insert(m_Text.begin() + m_CaretPosition, c);
    if (ShieldEmoji && HasEmoji(m_Text)) {
        // The caret has not advanced yet, so it still stands where the refused unit went in. It
        // needs clamping because the removal covers the whole text, which may become shorter than
        // it was.
        m_Text = RemoveEmoji(m_Text);
        ClampPositions();
        return;
    }
    // Anchor and focus move together, which leaves no selection. The label is not refreshed here;
    // OnUpdateSelected does that once after its batch of keys.
    m_CaretPosition = m_CaretSelectPosition = m_CaretPosition + 1;
    SendOnValueChanged();
}

// Removes the selection and nothing else: it sends no event and redraws nothing, so callers must
// do both. The caret ends at the lower of the two positions, whichever way the selection was made.
void KivInputField::Delete() {
    ClampPositions();
    if (m_CaretPosition == m_CaretSelectPosition || m_Text.empty()) return;
    const int from = std::min(m_CaretPosition, m_CaretSelectPosition);
    const int to = std::max(m_CaretPosition, m_CaretSelectPosition);
    m_Text.erase(from, to - from);
    m_CaretPosition = m_CaretSelectPosition = from;
}

// Returns early at the start of the text, so listeners hear nothing when nothing was erased.
// ForwardSpace does the same at the end.
void KivInputField::Backspace() {
    ClampPositions();
    if (hasSelection()) {
        Delete();
    } else {
        if (m_CaretPosition <= 0) return;
        m_Text.erase(m_CaretPosition - 1, 1);
        m_CaretPosition = m_CaretSelectPosition = m_CaretPosition - 1;
    }
    SendOnValueChangedAndUpdateLabel();
}

void KivInputField::ForwardSpace() {
    ClampPositions();
    if (hasSelection()) {
        Delete();
    } else {
        if (m_CaretPosition >= TextLength()) return;
        m_Text.erase(m_CaretPosition, 1);
    }
    SendOnValueChangedAndUpdateLabel();
}

std::u16string KivInputField::SelectedString() const {
    if (!hasSelection()) return {};
    const int from = Clamp(std::min(m_CaretPosition, m_CaretSelectPosition), 0, TextLength());
    const int to = Clamp(std::max(m_CaretPosition, m_CaretSelectPosition), 0, TextLength());
    return m_Text.substr(from, to - from);
}

// The anchor goes to the end and the focus to 0, so extending with Shift works from the front: in
// "abc", Shift and Right then leave "bc" selected.
void KivInputField::SelectAll() {
    m_CaretPosition = TextLength();
    m_CaretSelectPosition = 0;
}

void KivInputField::MoveTextStart(bool shift) {
    if (shift) {
        m_CaretSelectPosition = 0;
    } else {
        m_CaretPosition = m_CaretSelectPosition = 0;
    }
    UpdateLabel();
}

void KivInputField::MoveTextEnd(bool shift) {
    if (shift) {
        m_CaretSelectPosition = TextLength();
    } else {
        m_CaretPosition = m_CaretSelectPosition = TextLength();
    }
    UpdateLabel();
}

// Returns the position just behind the next separator, or the text length when none follows. If a
// space is a separator, "ab cd" with the focus at 0 gives 3, the place before 'c'.
int KivInputField::FindtNextWordBegin() const {
    const int focus = m_CaretSelectPosition;
    if (focus + 1 >= TextLength()) return TextLength();
    for (int i = focus + 1; i < TextLength(); ++i) {
        if (IsSeparator(m_Text[i])) return i + 1;
    }
    return TextLength();
}

int KivInputField::FindtPrevWordBegin() const {
    const int focus = m_CaretSelectPosition;
    if (focus - 2 < 0) return 0;
    // Starts two units back to skip the separator directly before the focus; otherwise a caret
    // already at a word start would stay there. With a space as separator in "ab cd", focus 5 goes
    // to 3 and focus 3 goes to 0.
    for (int i = std::min(focus - 2, TextLength() - 1); i >= 0; --i) {
        if (IsSeparator(m_Text[i])) return i + 1;
    }
    return 0;
}

void KivInputField::MoveRight(bool shift, bool ctrl) {
    ClampPositions();
    // Without Shift, an arrow key only collapses the selection to its right end and does not step
    // further. MoveLeft does the same with the left end.
    if (hasSelection() && !shift) {
        m_CaretPosition = m_CaretSelectPosition = std::max(m_CaretPosition, m_CaretSelectPosition);
        return;
    }
    const int position = Clamp(ctrl ? FindtNextWordBegin() : m_CaretSelectPosition + 1, 0, TextLength());
    if (shift) {
        m_CaretSelectPosition = position;
    } else {
        m_CaretPosition = m_CaretSelectPosition = position;
    }
}

void KivInputField::MoveLeft(bool shift, bool ctrl) {
    ClampPositions();
    if (hasSelection() && !shift) {
        m_CaretPosition = m_CaretSelectPosition = std::min(m_CaretPosition, m_CaretSelectPosition);
        return;
    }
    const int position = Clamp(ctrl ? FindtPrevWordBegin() : m_CaretSelectPosition - 1, 0, TextLength());
    if (shift) {
        m_CaretSelectPosition = position;
    } else {
        m_CaretPosition = m_CaretSelectPosition = position;
    }
}

namespace {

// The line of a unit: the last line starting at or before it.
int LineOf(const TextLayout& layout, int index) {
    int line = 0;
    for (int i = 1; i < layout.lineCount(); ++i) {
        if (layout.lines()[i].startCharIdx > index) break;
        line = i;
    }
    return line;
}

// The end is exclusive: it is the first unit of the next line, or the count of visible units for
// the last line.
int LineEnd(const TextLayout& layout, int line) {
    line = Clamp(line, 0, std::max(0, layout.lineCount() - 1));
    if (line + 1 < layout.lineCount()) return layout.lines()[line + 1].startCharIdx;
    return layout.characterCountVisible();
}

int LineStart(const TextLayout& layout, int line) {
    if (layout.lineCount() == 0) return 0;
    return layout.lines()[Clamp(line, 0, layout.lineCount() - 1)].startCharIdx;
}

}  // namespace

void KivInputField::MoveUp(bool shift) {
    ClampPositions();
    if (hasSelection() && !shift) m_CaretPosition = m_CaretSelectPosition = std::min(m_CaretPosition, m_CaretSelectPosition);
    // Stays 0 when the field has one line, no layout exists yet or the caret is on the first line,
    // so Up then jumps to the start of the text.
    int position = 0;
    if (multiLine() && m_InputTextCache) {
        const TextLayout& layout = *m_InputTextCache;
        const int p = m_CaretSelectPosition;
        // The layout dates from the last UpdateLabel, while earlier keys of the same batch may
        // have changed the text. That is why the focus is checked against the layout here and the
        // result is clamped to the text below.
        if (p < layout.characterCount()) {
            const int line = LineOf(layout, p);
            if (line > 0) {
                const float x = layout.characters()[p].cursorPos.x;
                // Takes the first unit of the line above that is not left of the caret, or else
                // that line's last unit. With lines starting at 0 and 6, the caret at x 20 and
                // units above at x 0, 10 and 20, the result is 2; if all of them lie left of 20,
                // it is 5.
                const int end = LineStart(layout, line) - 1;
                position = end;
                for (int i = LineStart(layout, line - 1); i < end; ++i) {
                    if (layout.characters()[i].cursorPos.x >= x) {
                        position = i;
                        break;
                    }
                }
            }
        }
    }
    position = Clamp(position, 0, TextLength());
    if (shift) {
        m_CaretSelectPosition = position;
    } else {
        m_CaretPosition = m_CaretSelectPosition = position;
    }
}

void KivInputField::MoveDown(bool shift) {
    ClampPositions();
    if (hasSelection() && !shift) m_CaretPosition = m_CaretSelectPosition = std::max(m_CaretPosition, m_CaretSelectPosition);
    // Down on the last line, or without a usable layout, goes to the end of the text.
    int position = TextLength();
    if (multiLine() && m_InputTextCache) {
        const TextLayout& layout = *m_InputTextCache;
        const int p = m_CaretSelectPosition;
        if (p < layout.characterCount()) {
            const int line = LineOf(layout, p);
            if (line + 1 < layout.lineCount()) {
                const float x = layout.characters()[p].cursorPos.x;
                const int end = LineEnd(layout, line + 1);
                position = end;
                for (int i = LineStart(layout, line + 1); i < end && i < layout.characterCount(); ++i) {
                    if (layout.characters()[i].cursorPos.x >= x) {
                        position = i;
                        break;
                    }
                }
            }
        }
    }
    position = Clamp(position, 0, TextLength());
    if (shift) {
        m_CaretSelectPosition = position;
    } else {
        m_CaretPosition = m_CaretSelectPosition = position;
    }
}

// ---- key events

KivInputField::EditState KivInputField::KeyPressed(const Event& e) {
    // The shortcut key is Command on a Mac and Control elsewhere.
    const bool ctrl = IsMac() ? e.command() : e.control();
    const bool shift = e.shift();
    const bool ctrlOnly = ctrl && !e.alt() && !shift;
    switch (e.keyCode) {
        case KeyCode::Backspace: Backspace(); return EditState::Continue;
        case KeyCode::Delete: ForwardSpace(); return EditState::Continue;
        case KeyCode::Home: MoveTextStart(shift); return EditState::Continue;
        case KeyCode::End: MoveTextEnd(shift); return EditState::Continue;
        // Pressed without the plain shortcut, the letters A, C, V and X leave the switch and are
        // typed like any other key.
        case KeyCode::A:
            if (ctrlOnly) {
                SelectAll();
                return EditState::Continue;
            }
            break;
        case KeyCode::C:
            if (ctrlOnly) {
                // A password never reaches the clipboard; an empty string is put there instead.
                // Cutting follows the same rule but still deletes the selection.
                Input::clipboard(m_InputType == InputType::Password ? std::u16string() : SelectedString());
                return EditState::Continue;
            }
            break;
        case KeyCode::V:
            if (ctrlOnly) {
                Append(Input::clipboard());
                return EditState::Continue;
            }
            break;
        case KeyCode::X:
            if (ctrlOnly) {
                Input::clipboard(m_InputType == InputType::Password ? std::u16string() : SelectedString());
                Delete();
                SendOnValueChangedAndUpdateLabel();
                return EditState::Continue;
            }
            break;
        case KeyCode::LeftArrow: MoveLeft(shift, ctrl); return EditState::Continue;
        case KeyCode::RightArrow: MoveRight(shift, ctrl); return EditState::Continue;
        case KeyCode::UpArrow: MoveUp(shift); return EditState::Continue;
        case KeyCode::DownArrow: MoveDown(shift); return EditState::Continue;
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            // Only MultiLineNewline lets Return through to the code below, which inserts a line
            // break. In the other line types it ends the edit.
            if (m_LineType != LineType::MultiLineNewline) return EditState::Finish;
            break;
        // The flag makes DeactivateInputField put back the text from before the edit.
        case KeyCode::Escape: m_WasCanceled = true; return EditState::Finish;
        default: break;
    }
    char16_t c = e.character;
    // A single-line field swallows Tab without inserting it.
    if (!multiLine() && c == u'\t') return EditState::Continue;
    if (c == u'\r' || c == 3) c = u'\n';
    // A key without a character (0) inserts nothing.
    const bool typable = c == u'\t' || c == u'\n' ||
                         (c != 0 && c != 0x7F && m_TextComponent && m_TextComponent->font &&
                          m_TextComponent->font->HasCharacter(c));
    if (typable) Append(c);
    // While composing, a key may arrive without a character; the redraw shows the new composition,
    // which UpdateLabel merges into the displayed text.
    if (c == 0 && CompositionLength() > 0) UpdateLabel();
    return EditState::Continue;
}

// The returned state is dropped, so Return or Escape passed in here does not close the edit as it
// does in OnUpdateSelected.
void KivInputField::ProcessEvent(Event& e) { KeyPressed(e); }

void KivInputField::OnUpdateSelected() {
    if (!isFocused()) return;
    bool consumed = false;
    // Empties the event queue, discarding events that are not key presses. A finishing key stops
    // the loop, and events behind it stay queued.
    while (Event::PopEvent(m_ProcessingEvent)) {
        if (m_ProcessingEvent.type != EventType::KeyDown) continue;
        consumed = true;
        const EditState state = KeyPressed(m_ProcessingEvent);
        m_ProcessingEvent.Use();
        if (state == EditState::Finish) {
            DeactivateInputField();
            break;
        }
    }
    // One refresh covers the whole batch of keys, including Insert and the arrow moves, which do
    // not refresh the label themselves.
    if (consumed) UpdateLabel();
}

void KivInputField::Update() {
    Selectable::Update();
    if (m_AllowInput && InPlaceEditing() && EventSystem::currentSelectedGameObject() == gameObject()) OnUpdateSelected();
}

// ---- events

void KivInputField::SendOnValueChanged() { m_OnValueChange.Invoke(m_Text); }

void KivInputField::SendOnValueChangedAndUpdateLabel() {
    SendOnValueChanged();
    UpdateLabel();
}

void KivInputField::SendOnSubmit() {
    // An empty text is reported as one U+0000 unit; listeners rely on that.
    m_EndEdit.Invoke(m_Text.empty() ? std::u16string(1, u'\0') : m_Text);
}

// ---- focus

void KivInputField::ActivateInputField() {
    if (!m_TextComponent || !m_TextComponent->font || !isActiveAndEnabled() || !IsInteractable()) return;
    // The edit goes on but its keyboard was closed. It needs the current text when it reopens,
    // because text() reads from an active keyboard and would otherwise return old content.
    if (isFocused() && m_Keyboard && !m_Keyboard->active()) {
        m_Keyboard->active(true);
        m_Keyboard->text(m_Text);
    }
    // Only a request: LateUpdate opens the edit, so a caller cannot count on the focus right after
    // this call.
    m_ShouldActivateNextUpdate = true;
}

void KivInputField::ActivateInputFieldInternal() {
    // Must precede the read of text() below, which uses the keyboard's text only for the selected
    // object.
    EventSystem::SetSelectedGameObject(gameObject());
    if (TouchScreenKeyboard::isSupported()) {
        if (Input::touchSupported()) TouchScreenKeyboard::hideInput(shouldHideMobileInput());
        // Listeners get the text as it was before the next two lines may strip or clear it.
        m_OnOpenTouchScreenKeyboard.Invoke(m_Text);
        if (ShieldEmoji && HasEmoji(m_Text)) m_Text = RemoveEmoji(m_Text);
        if (MobileEmojiCompatibility && !ShieldEmoji) m_Text.clear();
        ClampPositions();
        const bool secure = m_InputType == InputType::Password;
        m_Keyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputType::AutoCorrect, multiLine(),
                                               secure, false);
    } else {
        Input::imeCompositionMode(IMECompositionMode::On);
        SelectAll();
    }
    m_AllowInput = true;
    m_OriginalText = text();
    // Without this reset, an Escape from an earlier edit would undo the new one when it ends.
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void KivInputField::DeactivateInputField() {
    if (!m_AllowInput) return;
    // Ends the hold on the highlighted look, so DoStateTransition follows the real state again.
    m_HasDoneFocusTransition = false;
    // Cleared before any listener runs: a listener that calls this method again returns at the
    // first line, and m_EndEdit fires no more than once per edit.
    m_AllowInput = false;
    if (m_TextComponent && IsInteractable()) {
        // Restored before SendOnSubmit, so that listeners of a cancelled edit receive the old
        // text.
        if (m_WasCanceled) text(m_OriginalText);
        if (m_Keyboard) {
            m_Keyboard->active(false);
            m_Keyboard = nullptr;
        }
        m_CaretPosition = m_CaretSelectPosition = 0;
        SendOnSubmit();
        Input::imeCompositionMode(IMECompositionMode::Auto);
    }
    MarkGeometryAsDirty();
}

void KivInputField::OnSelect() { ActivateInputField(); }

void KivInputField::OnDeselect() { DeactivateInputField(); }

// Once the pressed look was shown during an edit, the field looks highlighted until it ends.
void KivInputField::DoStateTransition(SelectionState state, bool instant) {
    if (m_HasDoneFocusTransition) {
        state = SelectionState::Highlighted;
    } else if (state == SelectionState::Pressed) {
        m_HasDoneFocusTransition = true;
    }
    Selectable::DoStateTransition(state, instant);
}

bool KivInputField::OnPointerClick() {
    ActivateInputField();
    return true;
}

void KivInputField::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    if (!IsInteractable() || !m_TextComponent) return;
    // The keyboard may belong to another field; while it is open, a press does not move the
    // selection here.
    if (m_Keyboard && m_Keyboard->active()) return;
    EventSystem::SetSelectedGameObject(gameObject());
}

void KivInputField::LateUpdate() {
    if (m_ShouldActivateNextUpdate) {
        m_ShouldActivateNextUpdate = false;
        // For a field that already has the focus, the request is just cleared and the keyboard is
        // polled as usual.
        if (!isFocused()) {
            ActivateInputFieldInternal();
            return;
        }
    }
    if (!isFocused() || InPlaceEditing()) return;
    UpdateKeyboard();
}

void KivInputField::UpdateKeyboard() {
    // A keyboard closed from outside ends the edit; if it was cancelled, the old text comes back.
    if (!m_Keyboard || !m_Keyboard->active()) {
        if (m_Keyboard && m_Keyboard->status() == TouchScreenKeyboard::Status::Canceled) m_WasCanceled = true;
        DeactivateInputField();
        return;
    }
    const std::u16string typed = m_Keyboard->text();
    if (m_Text != typed) {
        // Rebuilds the text unit by unit, checking each against what was accepted so far, as if
        // typed at the end. With Decimal validation "1.2.3" becomes "1.23", because the second
        // point meets a text that already has one.
        m_Text.clear();
        for (char16_t c : typed) {
            if (c == u'\r' || c == 3) c = u'\n';
            if (m_OnValidateInput) {
                c = m_OnValidateInput(m_Text, TextLength(), c);
            } else if (m_CharacterValidation != CharacterValidation::None) {
                c = Validate(m_Text, TextLength(), c);
            }
            // A line break means submit in this mode: the text before it is kept and the rest is
            // dropped.
            if (m_LineType == LineType::MultiLineSubmit && c == u'\n') {
                m_Keyboard->text(m_Text);
                ClampPositions();
                DeactivateInputField();
                return;
            }
            if (c != 0) m_Text.push_back(c);
        }
        if (ShieldEmoji && HasEmoji(m_Text)) {
            m_Text = RemoveEmoji(m_Text);
            ClampPositions();
            return;
        }
        if (m_CharacterLimit > 0 && GlobalExtends::GetUWidthLength(m_Text) > m_CharacterLimit) {
            m_Text = GlobalExtends::CutByteString(m_Text, 0, m_CharacterLimit);
            // The cut counts units: a pair cut in two leaves no half behind.
            if (!m_Text.empty() && IsHighSurrogate(m_Text.back())) m_Text.pop_back();
        }
        // The caret always goes to the end here, since the whole text was replaced.
        m_CaretPosition = m_CaretSelectPosition = TextLength();
        // Gives the filtered text back to the keyboard. Otherwise the two would still differ in
        // the next frame, and the same text would be filtered and reported again each time.
        if (m_Text != m_Keyboard->text()) m_Keyboard->text(m_Text);
        SendOnValueChangedAndUpdateLabel();
    }
    // Checked after the text was taken over, so typing that arrives together with Done is not
    // lost.
    if (m_Keyboard->status() == TouchScreenKeyboard::Status::Done || m_Keyboard->status() == TouchScreenKeyboard::Status::Canceled) {
        if (m_Keyboard->status() == TouchScreenKeyboard::Status::Canceled) m_WasCanceled = true;
        DeactivateInputField();
    }
}

// ---- lifecycle

void KivInputField::Start() {
    if (!targetGraphic) targetGraphic = gameObject()->GetComponent<Image>();
    auto self = gameObject();
    if (!m_TextComponent) {
        if (auto child = self->FindChild("Text")) m_TextComponent = child->GetComponent<Text>();
        // The KivText child is looked up only when the plain Text had to be looked up too. A field
        // with its Text already assigned needs m_KivTextComponent assigned as well.
        if (!m_KivTextComponent) {
            if (auto child = self->FindChild("KivText")) m_KivTextComponent = child->GetComponent<KivTextIncSprites>();
        }
    }
    if (m_KivTextComponent) {
        // Exactly one of the two labels should be seen. Without an emoji handler the rich one is
        // switched off; with one, the plain one becomes transparent but stays in use, as
        // UpdateLabel takes its font and layout settings.
        if (!KivEmojiHandler::instance()) {
            m_KivTextComponent->gameObject()->SetActive(false);
        } else if (m_TextComponent) {
            auto group = m_TextComponent->gameObject()->GetOrAddComponent<CanvasGroup>();
            group->blocksRaycasts = false;
            group->alpha = 0;
        }
    }
    if (!m_Placeholder) {
        if (auto child = self->FindChild("Placeholder")) m_Placeholder = child->GetComponent<Text>();
    }
    Subscribe();
    UpdateLabel();
}

void KivInputField::Subscribe() {
    // Start and OnEnable both call this, and the test keeps the callbacks from being registered
    // twice. The text object is remembered so that Unsubscribe removes them from the same object
    // even after m_TextComponent has changed.
    if (!m_TextComponent || subscribedText_ == m_TextComponent) return;
    Unsubscribe();
    subscribedText_ = m_TextComponent;
    verticesDirtyCaret_ = m_TextComponent->RegisterDirtyVerticesCallback([this] { MarkGeometryAsDirty(); });
    verticesDirtyLabel_ = m_TextComponent->RegisterDirtyVerticesCallback([this] { UpdateLabel(); });
}

// The callbacks capture this field, so they must be gone before it is; OnDisable and OnDestroy
// both see to that, and a second call finds nothing to remove.
void KivInputField::Unsubscribe() {
    if (auto* t = subscribedText_.get()) {
        t->UnregisterDirtyVerticesCallback(verticesDirtyCaret_);
        t->UnregisterDirtyVerticesCallback(verticesDirtyLabel_);
    }
    subscribedText_ = {};
    verticesDirtyCaret_ = verticesDirtyLabel_ = -1;
}

void KivInputField::OnEnable() {
    Selectable::OnEnable();
    m_DrawStart = 0;
    m_DrawEnd = TextLength();
    if (m_TextComponent) {
        Subscribe();
        UpdateLabel();
    }
}

void KivInputField::OnDisable() {
    // Comes first because ending an edit registers the field for a rebuild through
    // MarkGeometryAsDirty. The unregistering below has to follow it, or the registry would keep a
    // pointer to a disabled field.
    DeactivateInputField();
    Unsubscribe();
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    Selectable::OnDisable();
}

void KivInputField::OnDestroy() {
    if (auto o = gameObject().lock()) {
        if (auto caret = o->FindChild(o->name + " Input Caret")) DestroyNow(caret);
    }
    Unsubscribe();
    // The shared keyboard is released only by a field that is being edited, so destroying another
    // field does not end a running edit.
    if (m_Keyboard && m_AllowInput) m_Keyboard = nullptr;
    Selectable::OnDestroy();
}

void KivInputField::RebuildFor(CanvasUpdate) {
    // The caret geometry is drawn by the caret side at the late pre-render stage.
}

void KivInputField::SetCaretVisible() { m_CaretVisible = true; }

void KivInputField::MarkGeometryAsDirty() { CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this); }

// ---- label

void KivInputField::UpdateLabel() {
    Text* label = m_TextComponent.get();
    // The flag stops recursion: this method marks the label dirty, and the label's callback calls
    // this method again.
    if (!label || !label->font || m_PreventFontCallback) return;
    ClampPositions();
    std::u16string fullText = text();
    const std::u16string& composition = Input::compositionString();
    if (!composition.empty()) {
        const size_t at = std::min<size_t>(m_CaretPosition, fullText.size());
        fullText.insert(at, composition);
    }
    // Masks after the composition is merged, so that is hidden as well. One mask character
    // replaces each unit, which keeps the length and all positions valid.
    if (m_InputType == InputType::Password) fullText.assign(fullText.size(), m_AsteriskChar);
    if (auto* placeholder = m_Placeholder.get()) placeholder->enabled(fullText.empty());
    // Outside an edit the window starts again from the whole text, so no old scroll offset
    // remains.
    if (!m_AllowInput) {
        m_DrawStart = 0;
        m_DrawEnd = TextLength();
    }
    std::u16string processed;
    if (!fullText.empty()) {
        const Vec2 extents = label->rectTransform() ? label->rectTransform()->rect().size() : Vec2{};
        TextGenerationSettings settings = label->GetGenerationSettings(extents);
        settings.generateOutOfBounds = true;
        settings.verticalOverflow = VerticalWrapMode::Overflow;  // every line, for the window
        if (!inputTextCache_) inputTextCache_ = std::make_unique<TextLayout>();
        m_InputTextCache = inputTextCache_.get();
        m_PreventFontCallback = true;
        m_InputTextCache->Populate(fullText, settings);
        m_PreventFontCallback = false;
        // The layout measures in pixels.
        FitWindow(*m_InputTextCache, settings.generationExtents * settings.scaleFactor, caretPosition());
        // The window may still fit an earlier, longer text. Limiting the end first and then the
        // start keeps substr within range and its length from going negative.
        const int end = std::min(m_DrawEnd, static_cast<int>(fullText.size()));
        const int start = std::min(m_DrawStart, end);
        processed = fullText.substr(start, end - start);
        SetCaretVisible();
    }
    if (label->text != processed) {
        label->text = processed;
        m_PreventFontCallback = true;
        label->SetVerticesDirty();
        label->SetLayoutDirty();
        m_PreventFontCallback = false;
    }
    if (m_KivTextComponent && KivEmojiHandler::instance()) {
        try {
            // Gets the slice already masked and cut to the window, so the rich label shows the
            // same range as the plain one and no password.
            m_KivTextComponent->text(KivEmojiHandler::instance()->DoEmojiTextToKivRichText(processed, -1));
        } catch (const OrvaneEngineCore::FormatException& e) {
            // Typed text may spell a tag the rich text cannot size; it still shows the text.
            Log::Warning(std::string("input field: ") + e.what());
        }
    }
    MarkGeometryAsDirty();
}

void KivInputField::FitWindow(const TextLayout& gen, const Vec2& extents, int caretPos) {
    const auto& chars = gen.characters();
    auto widthOf = [&](int i) { return i >= 0 && i < static_cast<int>(chars.size()) ? chars[i].charWidth : 0.f; };
    const int visible = gen.characterCountVisible();
    if (!multiLine()) {
        // The caret is inside or left of the window: the start moves only if the caret lies before
        // it, then units are added rightwards until the width is used up. Six units 10 wide in a
        // width of 35, with start and caret at 0, give the window 0 to 3, since a fourth unit
        // would reach 40.
        if (caretPos < m_DrawEnd) {
            if (caretPos < m_DrawStart) m_DrawStart = caretPos;
            m_DrawEnd = visible;
            float w = 0;
            for (int i = m_DrawStart; i < visible; ++i) {
                w += widthOf(i);
                if (w > extents.x) {
                    m_DrawEnd = i;
                    break;
                }
            }
        } else {
            // The caret is at or past the right edge, so the window ends at the caret and is
            // filled leftwards. In the same example, caret 5 gives the end 5 and, as units 4, 3
            // and 2 take 30, the start 2.
            m_DrawEnd = std::min(caretPos, visible);
            m_DrawStart = 0;
            float w = 0;
            for (int i = m_DrawEnd - 1; i >= 0; --i) {
                w += widthOf(i);
                if (w > extents.x) {
                    m_DrawStart = i + 1;
                    break;
                }
            }
        }
        return;
    }
    const auto& lines = gen.lines();
    const int lineCount = gen.lineCount();
    auto heightOf = [&](int line) { return line >= 0 && line < lineCount ? lines[line].height : 0.f; };
    // A height without a finite value counts as unlimited, so all lines fit.
    const float available = std::isfinite(extents.y) ? std::trunc(extents.y) : std::numeric_limits<float>::infinity();
    const int caretLine = LineOf(gen, caretPos);
    if (caretPos >= m_DrawEnd) {
        m_DrawEnd = LineEnd(gen, caretLine);
        float remaining = available;
        for (int i = caretLine; i >= 0; --i) {
            remaining -= heightOf(i);
            if (remaining < 0) break;
            m_DrawStart = LineStart(gen, i);
        }
        return;
    }
    if (caretPos < m_DrawStart) m_DrawStart = LineStart(gen, caretLine);
    int startLine = LineOf(gen, m_DrawStart);
    int endLine = startLine;
    m_DrawEnd = LineEnd(gen, endLine);
    float remaining = available - heightOf(startLine);
    while (true) {
        if (endLine + 1 < lineCount) {
            if (heightOf(endLine + 1) > remaining) break;
            ++endLine;
            m_DrawEnd = LineEnd(gen, endLine);
            remaining -= heightOf(endLine);
        } else if (startLine > 0) {
            if (heightOf(startLine - 1) > remaining) break;
            --startLine;
            m_DrawStart = LineStart(gen, startLine);
            remaining -= heightOf(startLine);
        } else {
            break;
        }
    }
}
