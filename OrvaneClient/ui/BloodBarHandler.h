#pragma once
// A health bar: the value layer follows the value at once, the drain layer behind it runs down
// to it in steps, so a loss shows as a shrinking band.
#include <cstdint>

#include "OrvaneClient/ui/KivUIComponent.h"

namespace Platform {
class Image;
class Text;
}  // namespace Platform

class BloodBarHandler : public KivUIComponent {
public:
    int32_t _animTimer = 0;       // frames since the last drain step
    float _currentValue = 0;      // what the drain layer shows
    Platform::Ref<Platform::Image> _MbgIMG;  // "MColorL#": the drain layer
    Platform::Ref<Platform::Image> _TbgIMG;  // "TColorL#": the value layer
    Platform::Ref<Platform::Text> _echo;     // "ValueEcho#"
    bool _showValue = false;
    float _Value = 0;
    float _MaxValue = 100;
    int32_t subAnimDelay = 2;  // frames per drain step
    bool _isAnim = false;

    bool showValue() const { return _showValue; }
    void showValue(bool value);
    float Value() const { return _Value; }
    // Clamped to 0 .. MaxValue.
    void Value(float value);
    float MaxValue() const { return _MaxValue; }
    // 0 or less becomes 0; the value is left as it is.
    void MaxValue(float value);

    void OnDestroy() override;
    void DrawUI() override;
    void Initialization() override;
    void OnUpdate() override;

private:
    // Value over maximum; 0 for no value or no maximum.
    float Ratio(float value) const;
    void AlignDrain();
};

ORVANE_REFLECT(BloodBarHandler) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_showValue), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_Value), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_MaxValue), Platform::Reflect::Saved);
    b.Field(ORVANE_F(subAnimDelay), Platform::Reflect::Saved);
}
