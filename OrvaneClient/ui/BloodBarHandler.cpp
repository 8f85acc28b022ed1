/*
 * Shows a value against a maximum by moving the right anchors of two image layers, with an
 * optional text. The setters store numbers and mark the component dirty. DrawUI places the value
 * layer and decides whether the drain layer has a distance to cover; OnUpdate then steps it down
 * until AlignDrain joins the two.
 */
#include "OrvaneClient/ui/BloodBarHandler.h"

#include <algorithm>

#include "Platform/Math/NumberFormat.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(BloodBarHandler);

namespace {
template <typename T>
Ref<T> ChildComponent(const SceneObject& owner, const char* path) {
    auto child = owner.FindChild(path);
    return child ? child->GetComponent<T>() : Ref<T>();
}

void RightAnchor(const Ref<Image>& image, float x) {
    if (!image) return;
    if (auto* rect = image->rectTransform()) rect->anchorMax = Vec2(x, 1);
}
}  // namespace

void BloodBarHandler::showValue(bool value) {
    _showValue = value;
    if (_echo) _echo->gameObject()->SetActive(value);
}

void BloodBarHandler::Value(float value) {
    // The inner max keeps the upper bound at 0 or more, as std::clamp requires, even if a saved
    // negative maximum bypassed the setter.
    _Value = std::clamp(value, 0.0f, std::max(_MaxValue, 0.0f));
    SetDirty();
}

void BloodBarHandler::MaxValue(float value) {
    _MaxValue = value <= 0 ? 0 : value;
    SetDirty();
}

float BloodBarHandler::Ratio(float value) const {
    // A maximum of 0 would make every anchor infinite and the drain endless.
    if (value <= 0 || _MaxValue <= 0) return 0;
    return value / _MaxValue;
}

void BloodBarHandler::AlignDrain() {
    _currentValue = _Value;
    if (_MbgIMG && _TbgIMG && _TbgIMG->rectTransform()) RightAnchor(_MbgIMG, _TbgIMG->rectTransform()->anchorMax.x);
    _isAnim = false;
    _animTimer = 0;
}

void BloodBarHandler::Initialization() {
    _MbgIMG = ChildComponent<Image>(*owner(), "MColorL#");
    _TbgIMG = ChildComponent<Image>(*owner(), "TColorL#");
    _echo = ChildComponent<Text>(*owner(), "ValueEcho#");
    if (_echo && !_showValue) _echo->gameObject()->SetActive(false);
    _currentValue = _Value;
    KivUIComponent::Initialization();
    SetDirty();
}

void BloodBarHandler::DrawUI() {
    if (!_isStarted) return;
    if (_echo) _echo->SetText(FormatFixed(_Value, 0) + " / " + FormatFixed(_MaxValue, 0));
    RightAnchor(_TbgIMG, Ratio(_Value));
    // Only a loss is animated. On a gain, say from 40 to 70, the drain layer jumps along with the
    // value.
    if (_currentValue > _Value && _MaxValue > 0) {
        _isAnim = true;
    } else {
        AlignDrain();
    }
}

void BloodBarHandler::OnUpdate() {
    if (!_isAnim) return;
    // With a delay of 2, the first frame only counts and the second takes a step.
    if (++_animTimer < subAnimDelay) return;
    _animTimer = 0;
    if (_currentValue > _Value) {
        // With a maximum of 100, a drain at 100 goes to 97.5, then 95.05. The fixed part lets it
        // reach even a value of 0. The last step may land below the value, and the next one
        // realigns it.
        _currentValue = 0.98f * _currentValue - 0.005f * _MaxValue;
        RightAnchor(_MbgIMG, Ratio(_currentValue));
    } else {
        AlignDrain();
    }
}

void BloodBarHandler::OnDestroy() {
    _MbgIMG = nullptr;
    _TbgIMG = nullptr;
}
