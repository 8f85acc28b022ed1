#pragma once
// The text input of the UI canvas: a UTF-16 text edited by key events (desktop) or through the
// phone's on-screen keyboard, with emoji shielding (emoji typed, pasted or from the keyboard are
// removed), a limit in display width (a unit above U+00FF counts twice, GlobalExtends) and, when an
// emoji handler exists, its visible text shown through a rich text with emoji as sprites. Editing
// starts in the late step of the frame after it was asked for. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneBridge/KivTextIncSprites.h"
#include "Platform/Input/Event.h"
#include "Platform/Input/TouchScreenKeyboard.h"
#include "Platform/UI/CanvasUpdateRegistry.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/UiEvent.h"
#include "Platform/UI/Widgets.h"

class KivInputField : public Platform::Selectable,
                      public Platform::PointerClickHandler,
                      public Platform::SelectHandler,
                      public Platform::DeselectHandler,
                      public Platform::ICanvasElement {
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };
    enum class InputType { Standard = 0, AutoCorrect = 1, Password = 2 };
    enum class CharacterValidation { None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5 };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    enum class EditState { Continue = 0, Finish = 1 };

    class SubmitEvent : public Platform::UiEvent<std::u16string> {};
    class OnChangeEvent : public Platform::UiEvent<std::u16string> {};
    class OnOpenTouchScreenKeyboardEvent : public Platform::UiEvent<std::u16string> {};
    // The unit to insert, or U+0000 to refuse it.
    using OnValidateInput = std::function<char16_t(const std::u16string& text, int charIndex, char16_t addedChar)>;

    static std::shared_ptr<Platform::TouchScreenKeyboard> m_Keyboard;
    static constexpr char16_t kSeparators[] = {u' ', u'.', u','};

    Platform::Ref<Platform::Text> m_TextComponent;
    // With shielding off, clear the text when the on-screen keyboard opens.
    bool MobileEmojiCompatibility = true;
    bool ShieldEmoji = true;
    Platform::Ref<KivTextIncSprites> m_KivTextComponent;
    Platform::Ref<Platform::Graphic> m_Placeholder;
    ContentType m_ContentType = ContentType::Standard;
    InputType m_InputType = InputType::Standard;
    char16_t m_AsteriskChar = u'*';
    Platform::TouchScreenKeyboardType m_KeyboardType = Platform::TouchScreenKeyboardType::Default;
    LineType m_LineType = LineType::SingleLine;
    bool m_HideMobileInput = false;
    CharacterValidation m_CharacterValidation = CharacterValidation::None;
    int m_CharacterLimit = 0;
    SubmitEvent m_EndEdit;
    OnChangeEvent m_OnValueChange;
    OnOpenTouchScreenKeyboardEvent m_OnOpenTouchScreenKeyboard;
    OnValidateInput m_OnValidateInput;
    std::u16string m_Text;

    // Display (the label window; the caret and selection drawing come with the pointer side).
    Platform::Color m_SelectionColor{168 / 255.f, 206 / 255.f, 1.f, 192 / 255.f};
    float m_CaretBlinkRate = 1.7f;

    bool isFocused() const { return m_AllowInput; }
    bool wasCanceled() const { return m_WasCanceled; }
    bool multiLine() const { return m_LineType == LineType::MultiLineSubmit || m_LineType == LineType::MultiLineNewline; }

    // The keyboard's text while it edits this (selected) field, else m_Text.
    std::u16string text() const;
    void text(std::u16string value);
    std::u16string TryGetTextWithEmoji() const;

    int caretPosition() const { return m_CaretSelectPosition + CompositionLength(); }
    void caretPosition(int value);
    int selectionAnchorPosition() const { return m_CaretPosition + CompositionLength(); }
    void selectionAnchorPosition(int value);
    int selectionFocusPosition() const { return m_CaretSelectPosition + CompositionLength(); }
    void selectionFocusPosition(int value);

    int characterLimit() const { return m_CharacterLimit; }
    void characterLimit(int value) { m_CharacterLimit = value; }
    char16_t asteriskChar() const { return m_AsteriskChar; }
    void asteriskChar(char16_t value) { m_AsteriskChar = value; }
    const Platform::Ref<Platform::Text>& textComponent() const { return m_TextComponent; }
    void textComponent(Platform::Ref<Platform::Text> value) { m_TextComponent = std::move(value); }
    const Platform::Ref<KivTextIncSprites>& KivTextInc() const { return m_KivTextComponent; }
    void KivTextInc(Platform::Ref<KivTextIncSprites> value) { m_KivTextComponent = std::move(value); }
    const Platform::Ref<Platform::Graphic>& placeholder() const { return m_Placeholder; }
    void placeholder(Platform::Ref<Platform::Graphic> value) { m_Placeholder = std::move(value); }
    const Platform::Color& selectionColor() const { return m_SelectionColor; }
    void selectionColor(const Platform::Color& value) { m_SelectionColor = value; }
    float caretBlinkRate() const { return m_CaretBlinkRate; }
    void caretBlinkRate(float value);
    SubmitEvent& onEndEdit() { return m_EndEdit; }
    OnChangeEvent& onValueChange() { return m_OnValueChange; }
    OnOpenTouchScreenKeyboardEvent& onOpenTouchScreenKeyboard() { return m_OnOpenTouchScreenKeyboard; }
    const OnValidateInput& onValidateInput() const { return m_OnValidateInput; }
    void onValidateInput(OnValidateInput value) { m_OnValidateInput = std::move(value); }
    // On phones the stored flag; elsewhere always true (no keyboard text box to hide).
    bool shouldHideMobileInput() const;
    void shouldHideMobileInput(bool value) { m_HideMobileInput = value; }

    ContentType contentType() const { return m_ContentType; }
    void contentType(ContentType value);
    LineType lineType() const { return m_LineType; }
    void lineType(LineType value);
    InputType inputType() const { return m_InputType; }
    void inputType(InputType value);
    Platform::TouchScreenKeyboardType keyboardType() const { return m_KeyboardType; }
    void keyboardType(Platform::TouchScreenKeyboardType value);
    CharacterValidation characterValidation() const { return m_CharacterValidation; }
    void characterValidation(CharacterValidation value);

    void ActivateInputField();
    void DeactivateInputField();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void ProcessEvent(Platform::Event& e);
    virtual void Append(const std::u16string& input);
    virtual void Append(char16_t input);
    char16_t Validate(const std::u16string& text, int pos, char16_t ch) const;

    // A unit that shielding removes.
    static bool IsEmojiUnit(char16_t unit);
    // The first and one past the last unit shown.
    int drawStart() const { return m_DrawStart; }
    int drawEnd() const { return m_DrawEnd; }

    // Lifecycle, in slot order.
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPointerDown(Platform::PointerEventData& eventData) override;
    void OnSelect() override;
    void OnDeselect() override;
    void DoStateTransition(SelectionState state, bool instant) override;
    void Update() override;
    // The per-frame key work while selected (desktop).
    virtual void OnUpdateSelected();
    bool OnPointerClick() override;
    void RebuildFor(Platform::CanvasUpdate stage) override;
    bool IsRebuildable() const override { return !IsDestroyed(); }
    void LateUpdate() override;

protected:
    int m_CaretPosition = 0;        // selection anchor
    int m_CaretSelectPosition = 0;  // selection focus (the caret as drawn)
    bool m_AllowInput = false;
    bool m_ShouldActivateNextUpdate = false;
    std::u16string m_OriginalText;
    bool m_WasCanceled = false;
    bool m_HasDoneFocusTransition = false;
    static constexpr std::u16string_view kEmailSpecialCharacters = u"!#$%&'*+-/=?^_`{|}~";
    Platform::Event m_ProcessingEvent;

    Platform::TextLayout* m_InputTextCache = nullptr;
    bool m_PreventFontCallback = false;
    bool m_CaretVisible = false;
    int m_DrawStart = 0, m_DrawEnd = 0;

    // The caret's blink and redraw belong to the caret and pointer side; these are its hooks.
    virtual void SetCaretVisible();
    virtual void MarkGeometryAsDirty();

    void UpdateLabel();
    // Moves the window (m_DrawStart, m_DrawEnd) to show the caret, on the whole text's layout.
    void FitWindow(const Platform::TextLayout& gen, const Platform::Vec2& extents, int caretPos);
    EditState KeyPressed(const Platform::Event& e);

private:
    std::unique_ptr<Platform::TextLayout> inputTextCache_;
    int verticesDirtyCaret_ = -1, verticesDirtyLabel_ = -1;
    Platform::Ref<Platform::Text> subscribedText_;

    static int CompositionLength();
    bool hasSelection() const { return m_CaretPosition != m_CaretSelectPosition; }
    int TextLength() const { return static_cast<int>(m_Text.size()); }
    void ClampPositions();
    std::u16string SelectedString() const;
    void SelectAll();
    void Delete();
    void Backspace();
    void ForwardSpace();
    void Insert(char16_t c);
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift);
    void MoveDown(bool shift);
    int FindtNextWordBegin() const;
    int FindtPrevWordBegin() const;
    void SendOnValueChanged();
    void SendOnValueChangedAndUpdateLabel();
    void SendOnSubmit();
    void ActivateInputFieldInternal();
    void UpdateKeyboard();
    bool InPlaceEditing() const { return !Platform::TouchScreenKeyboard::isSupported(); }
    // Drops every emoji unit, with a warning for each.
    static std::u16string RemoveEmoji(const std::u16string& text);
    static bool HasEmoji(std::u16string_view text);
    void Subscribe();
    void Unsubscribe();
};

ORVANE_REFLECT_ENUM(KivInputField::ContentType) {
    b.Member("Standard", KivInputField::ContentType::Standard);
    b.Member("Autocorrected", KivInputField::ContentType::Autocorrected);
    b.Member("IntegerNumber", KivInputField::ContentType::IntegerNumber);
    b.Member("DecimalNumber", KivInputField::ContentType::DecimalNumber);
    b.Member("Alphanumeric", KivInputField::ContentType::Alphanumeric);
    b.Member("Name", KivInputField::ContentType::Name);
    b.Member("EmailAddress", KivInputField::ContentType::EmailAddress);
    b.Member("Password", KivInputField::ContentType::Password);
    b.Member("Pin", KivInputField::ContentType::Pin);
    b.Member("Custom", KivInputField::ContentType::Custom);
}

ORVANE_REFLECT(KivInputField) {
    b.template Base<Platform::Selectable>().template Interface<Platform::PointerClickHandler>();
    b.Field(ORVANE_F(m_TextComponent), Platform::Reflect::Saved);
    b.Field(ORVANE_F(MobileEmojiCompatibility), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ShieldEmoji), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_KivTextComponent), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_Placeholder), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_ContentType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_CharacterLimit), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_HideMobileInput), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_Text), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_CaretBlinkRate), Platform::Reflect::Saved);
}
