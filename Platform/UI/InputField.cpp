/*
 * Holds the text as UTF-16 and converts to and from UTF-8 at the public calls. Typed events and
 * Type both end in SetText, the one place here that fires onValueChanged. Focus is a single
 * pointer shared by all fields, so setting it for one field takes it from another without any call
 * on the loser.
 */
#include "Platform/UI/InputField.h"

#include "Platform/Input/Event.h"
#include "Platform/Input/Input.h"
#include "Platform/Text/Utf.h"

namespace Platform {

ORVANE_REGISTER(InputField);

namespace {
const InputField* focused = nullptr;
}

InputField::~InputField() {
    // The shared pointer must not outlive the field it names.
    if (focused == this) focused = nullptr;
}

void InputField::SetText(std::string utf8) {
    std::u16string next = Utf8ToUtf16(utf8);
    // Setting equal text stops here, so a listener that writes the same text back does not start
    // another round.
    if (next == text) return;
    text = std::move(next);
    onValueChanged.Invoke(GetText());
}

std::string InputField::GetText() const { return Utf16ToUtf8(text); }

Ref<Text> InputField::placeholder() const {
    auto object = gameObject();
    auto first = object ? object->GetChild(0) : Ref<SceneObject>{};
    return first ? first->GetComponent<Text>() : Ref<Text>{};
}

bool InputField::isFocused() const { return focused == this; }

void InputField::ActivateInputField() {
    if (IsInteractable()) focused = this;
}

void InputField::DeactivateInputField() {
    if (focused == this) focused = nullptr;
}

void InputField::Type(const std::string& utf8) {
    ActivateInputField();
    SetText(GetText() + utf8);
}

void InputField::Update() {
    Selectable::Update();
    if (!isFocused()) return;
    // Edits gather in a copy, so several keys in one frame give one notification, and a letter
    // followed by Backspace gives none.
    std::u16string next = text;
    Event e;
    while (isFocused() && Event::PopEvent(e)) {
        if (e.keyCode == KeyCode::Backspace) {
            if (!next.empty()) next.pop_back();
            // Half a pair is no text: the high unit goes with its low one.
            if (!next.empty() && next.back() >= 0xD800 && next.back() <= 0xDBFF) next.pop_back();
        } else if (e.character >= 0x20 && e.character != 0x7F) {
            next.push_back(e.character);
        }
    }
    if (next != text) SetText(Utf16ToUtf8(next));
}

bool InputField::OnPointerClick() {
    if (!IsInteractable()) return false;
    ActivateInputField();
    return true;
}

void InputField::OnDisable() { DeactivateInputField(); }

}  // namespace Platform
