/*
 * Gives a text label a timed life: OnEnable starts it, Update adds up the frame time, and either
 * the limit or Destroy ends it through EndLife.
 */
#include "OrvaneClient/ui/HPTip.h"

#include "Platform/Time/Time.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(HPTip);

Ref<HPTip> HPTip::createHPTip(const Ref<SceneObject>& object) {
    if (!object) return {};
    if (auto tip = object->GetComponent<HPTip>()) return tip;
    return object->AddComponent<HPTip>();
}

void HPTip::ValueString(const std::string& value) {
    if (_text) _text->SetText(value);
}

void HPTip::Destroy() {
    if (_isSurvival) EndLife();
}

void HPTip::EndLife() {
    // Cleared before the callback, so a callback that calls Destroy does not end the life twice,
    // and one that re-enables the tip keeps its new life.
    _isSurvival = false;
    if (DestroyCallBack) DestroyCallBack();
}

void HPTip::Colour() {
    if (_text) _text->color = HPTipType == HPTipTypeEnum::subHP ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1);
}

void HPTip::Awake() {
    if (auto child = gameObject()->FindChild("Text")) _text = child->GetComponent<Text>();
}

void HPTip::OnEnable() {
    Colour();
    _SurvivalTime = 0;
    _isSurvival = true;
}

// Picks up an HPTipType set between OnEnable and Start; a later change shows at the next enable.
void HPTip::Start() { Colour(); }

void HPTip::Update() {
    if (!_isSurvival) return;
    _SurvivalTime += static_cast<float>(Time::deltaTime());
    if (_SurvivalTime >= SurvivalLimtTime) EndLife();
}

void HPTip::OnDestroy() { _text = nullptr; }
