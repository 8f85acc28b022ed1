/*
 * Counts a displayed integer towards its target: OnUpdate compares _Value with _provalue and
 * starts one tween per change, whose steps write _current and the text.
 */
#include "OrvaneClient/ui/NumFollow.h"

#include <string>

#include "Platform/Tween/Tween.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(NumFollow);

void NumFollow::Show() {
    if (_text) _text->SetText(std::to_string(_current));
}

void NumFollow::Initialization() {
    // All three values start equal, so the first frame sees no change and the initial number
    // appears without counting.
    _provalue = _current = _Value;
    _text = GetComponent<Text>();
    Show();
    KivUIComponent::Initialization();
}

void NumFollow::OnUpdate() {
    if (!_isStarted || _Value == _provalue) return;
    DoAnimation();
    _provalue = _Value;
}

void NumFollow::DoAnimation() {
    // The tween may outlive the counter: it reaches it only through a Ref.
    Ref<NumFollow> self(std::static_pointer_cast<NumFollow>(self_.lock()));
    Tween::ToInt(_current, _Value, _animationSpeed, [self](int value) {
        if (auto* counter = self.get()) {
            counter->_current = value;
            counter->Show();
        }
    }).SetEase(Ease::Linear);
}

void NumFollow::OnDestroy() { _text = nullptr; }
