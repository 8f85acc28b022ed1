#include "Platform/UI/Widgets.h"

#include <algorithm>
#include <cmath>

#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"
#include "Platform/Text/Utf.h"

namespace Platform {

ORVANE_REGISTER(Graphic);
ORVANE_REGISTER(Text);
ORVANE_REGISTER(Image);
ORVANE_REGISTER(RawImage);
ORVANE_REGISTER(UIBehaviour);
ORVANE_REGISTER(Selectable);
ORVANE_REGISTER(Button);
ORVANE_REGISTER(Toggle);
ORVANE_REGISTER(Slider);

RectTransform* Graphic::rectTransform() const {
    auto r = owner() ? owner()->GetComponent<RectTransform>() : Ref<RectTransform>{};
    return r.get();
}

void Text::SetText(std::string utf8) { text = Utf8ToUtf16(utf8); }
std::string Text::GetText() const { return Utf16ToUtf8(text); }

bool Button::OnPointerClick() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Toggle::isOn(bool value) {
    if (isOn_ == value) return;
    isOn_ = value;
    onValueChanged.Invoke(value);
}

bool Toggle::OnPointerClick() {
    if (!IsInteractable()) return false;
    isOn(!isOn_);
    return true;
}

float Slider::value() const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    return std::clamp(value_, lo, hi);
}

void Slider::value(float v) {
    if (std::isnan(v)) {
        Log::Error("Slider '" + (owner() ? owner()->name : std::string()) + "': refused NaN; the value stays " +
                   FormatFloat(value()));
        return;
    }
    float before = value();
    value_ = v;
    float now = value();
    value_ = now;
    if (now != before) onValueChanged.Invoke(now);
}

}  // namespace Platform
