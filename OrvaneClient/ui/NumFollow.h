#pragma once
// A number text that counts to each new value over a short, linear tween.
#include <cstdint>

#include "OrvaneClient/ui/KivUIComponent.h"

namespace Platform {
class Text;
}  // namespace Platform

class NumFollow : public KivUIComponent {
public:
    float _animationSpeed = 0.3f;  // seconds per count
    int32_t _Value = 0;            // the target
    Platform::Ref<Platform::Text> _text;
    int32_t _provalue = 0;  // the target last counted to
    int32_t _current = 0;   // the value shown

    int32_t Value() const { return _Value; }
    // The per-frame step notices the change; nothing is marked dirty.
    void Value(int32_t value) { _Value = value; }
    int32_t currentValue() const { return _current; }
    // Counts from the shown value to the target; counts already running go on.
    void DoAnimation();

    void OnDestroy() override;
    void Initialization() override;
    void OnUpdate() override;

private:
    void Show();
};

ORVANE_REFLECT(NumFollow) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_animationSpeed), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_Value), Platform::Reflect::Saved);
}
