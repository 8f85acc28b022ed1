#pragma once
// The phone's on-screen keyboard. The field that edits through it opens it with its text; the
// device (here: the platform layer, a test or an input script) types into it, replaces its whole
// text, and closes it with done or cancel. One keyboard is open at a time; opening another
// replaces it (the earlier one reports lost focus). Main thread.
#include <memory>
#include <string>

namespace Platform {

// The platform's keyboard codes.
enum class TouchScreenKeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

class TouchScreenKeyboard {
public:
    enum class Status { Visible = 0, Done = 1, Canceled = 2, LostFocus = 3 };

    // On Android, iPhone and tvOS (Application::platform()).
    static bool isSupported();
    // Hide the keyboard's own text box (the field then draws caret and selection itself).
    static bool hideInput();
    static void hideInput(bool value);

    static std::shared_ptr<TouchScreenKeyboard> Open(std::u16string text,
                                                     TouchScreenKeyboardType keyboardType = TouchScreenKeyboardType::Default,
                                                     bool autocorrection = true, bool multiline = false,
                                                     bool secure = false, bool alert = false);
    // The keyboard opened last while it is visible, else null (the device side types into it).
    static std::shared_ptr<TouchScreenKeyboard> current();

    const std::u16string& text() const { return text_; }
    void text(std::u16string value) { text_ = std::move(value); }
    // Visible and taking input; setting it false hides it, true shows it again.
    bool active() const { return active_; }
    void active(bool value);
    Status status() const { return status_; }

    TouchScreenKeyboardType keyboardType() const { return type_; }
    bool autocorrection() const { return autocorrection_; }
    bool multiline() const { return multiline_; }
    bool secure() const { return secure_; }
    bool alert() const { return alert_; }

    // The device's side.
    void Type(std::u16string_view units) { text_ += units; }
    void Done();
    void Cancel();

    // Forgets the open keyboard and the hide-input flag (test isolation).
    static void Reset();

private:
    std::u16string text_;
    bool active_ = true;
    Status status_ = Status::Visible;
    TouchScreenKeyboardType type_ = TouchScreenKeyboardType::Default;
    bool autocorrection_ = true, multiline_ = false, secure_ = false, alert_ = false;
};

}  // namespace Platform
