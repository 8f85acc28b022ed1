#pragma once
// A progress bar: a fill (by fill amount for a filled image, else by its right anchor), a
// percentage text and a pointer riding on the fill's end.
#include "OrvaneClient/ui/KivUIComponent.h"

namespace Platform {
class Image;
class RectTransform;
class Text;
}  // namespace Platform

class ProgressBarHandler : public KivUIComponent {
public:
    Platform::Ref<Platform::Text> _echo;               // "ValueEcho#" under the background
    Platform::Ref<Platform::RectTransform> _fillrect;  // "pgb_fillArea#" under the background
    Platform::Ref<Platform::RectTransform> _bg;        // "pgb_bg#"
    Platform::Ref<Platform::RectTransform> _fill;      // "pgb_fill#" under the fill area
    Platform::Ref<Platform::Image> _fillImage;         // the image on the fill
    Platform::Ref<Platform::RectTransform> _point;     // "pgb_point#" under the background
    float _LoadedBytes = 0;
    float _TotalBytes = 100;
    bool _showValue = false;
    bool _showPointer = false;

    const Platform::Ref<Platform::Image>& fillImage() const { return _fillImage; }
    const Platform::Ref<Platform::RectTransform>& point() const { return _point; }
    float LoadedBytes() const { return _LoadedBytes; }
    // Clamped to 0 .. TotalBytes.
    void LoadedBytes(float value);
    float TotalBytes() const { return _TotalBytes; }
    // 0 or less becomes 0; the loaded amount is left as it is.
    void TotalBytes(float value);
    bool showValue() const { return _showValue; }
    void showValue(bool value);
    bool showPointer() const { return _showPointer; }
    void showPointer(bool value);

    void OnDestroy() override;
    void OnAwake() override;
    void OnEditorAwake() override;
    void DrawUI() override;
    void Initialization() override;
};

ORVANE_REFLECT(ProgressBarHandler) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_LoadedBytes), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_TotalBytes), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_showValue), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_showPointer), Platform::Reflect::Saved);
}
