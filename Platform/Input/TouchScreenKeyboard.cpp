/*
 * Moves each on-screen keyboard object between visible, done, canceled and lost focus, and
 * remembers the one opened last in a single process-wide record. Open replaces that record, and
 * current hands it out only while it is active. Done and Cancel change just the object, so whoever
 * holds its pointer can still read the final text and status.
 */
#include "Platform/Input/TouchScreenKeyboard.h"

#include "Platform/App/Application.h"

namespace Platform {
namespace {
struct State {
    std::shared_ptr<TouchScreenKeyboard> open;
    bool hideInput = false;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

bool TouchScreenKeyboard::isSupported() {
    switch (Application::platform()) {
        case RuntimePlatform::Android:
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::tvOS: return true;
        default: return false;
    }
}

bool TouchScreenKeyboard::hideInput() { return S().hideInput; }
void TouchScreenKeyboard::hideInput(bool value) { S().hideInput = value; }

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::u16string text, TouchScreenKeyboardType keyboardType,
                                                               bool autocorrection, bool multiline, bool secure,
                                                               bool alert) {
    auto& s = S();
    // A keyboard that was already closed keeps its Done or Canceled status; only one still active
    // is marked as having lost focus.
    if (s.open && s.open->active_) {
        s.open->active_ = false;
        s.open->status_ = Status::LostFocus;
    }
    auto k = std::make_shared<TouchScreenKeyboard>();
    k->text_ = std::move(text);
    k->type_ = keyboardType;
    k->autocorrection_ = autocorrection;
    k->multiline_ = multiline;
    k->secure_ = secure;
    k->alert_ = alert;
    s.open = k;
    return k;
}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::current() {
    auto& s = S();
    return s.open && s.open->active_ ? s.open : nullptr;
}

// Hiding leaves the status as it was, while showing sets it back to Visible even after Done or
// Cancel.
void TouchScreenKeyboard::active(bool value) {
    active_ = value;
    if (value) status_ = Status::Visible;
}

void TouchScreenKeyboard::Done() {
    active_ = false;
    status_ = Status::Done;
}

void TouchScreenKeyboard::Cancel() {
    active_ = false;
    status_ = Status::Canceled;
}

void TouchScreenKeyboard::Reset() { S() = {}; }

}  // namespace Platform
