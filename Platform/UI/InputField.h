#pragma once
// A one-line text input: its text, the placeholder shown while it is empty (the text of its
// first child), and the keyboard focus, which one field holds at a time. A click takes the
// focus; the focused field takes the frame's typed characters (Platform::Event). Main thread.
#include <string>

#include "Platform/UI/UiEvent.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

class InputField : public Selectable, public PointerClickHandler {
public:
    std::u16string text;
    UiEvent<std::string> onValueChanged;

    ~InputField() override;

    // Notifies onValueChanged when the text changes.
    void SetText(std::string utf8);
    std::string GetText() const;
    // The text element of the first child, or null.
    Ref<Text> placeholder() const;

    bool isFocused() const;
    // Takes the focus; the field that had it loses it.
    void ActivateInputField();
    void DeactivateInputField();
    // Typing (tests and the window layer): takes the focus and appends the text.
    void Type(const std::string& utf8);

    // While focused: the frame's key events, characters appended and Backspace removing one
    // unit (a whole surrogate pair), through SetText.
    void Update() override;
    bool OnPointerClick() override;
    void OnDisable() override;
};

ORVANE_REFLECT(InputField) {
    b.template Base<Selectable>().template Interface<PointerClickHandler>();
    b.Field(ORVANE_F(text), Reflect::Saved);
}

}  // namespace Platform
