/*
 * Tiles a texture by computing how many repeats fit the rectangle and writing that to uvRect.
 * Setters only mark the image dirty, and Update redraws once the application is initialised. A
 * change of the rectangle's dimensions calls Draw at once, without that wait.
 */
#include "OrvaneClient/ui/TiledRawImage.h"

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;

ORVANE_REGISTER(TiledRawImage);

void TiledRawImage::TexUnitScale(const Vec2& value) {
    if (value == _TexUnitScale) return;
    _TexUnitScale = value;
    isDirty = true;
}

void TiledRawImage::Offset(const Vec2& value) {
    if (value == _Offset) return;
    _Offset = value;
    isDirty = true;
}

void TiledRawImage::TexUnitSize(const Vec2& value) {
    if (value == _TexUnitSize) return;
    _TexUnitSize = value;
    isDirty = true;
}

void TiledRawImage::useNativeTexSize() {
    if (!texture) return;
    TexUnitSize({static_cast<float>(texture->width), static_cast<float>(texture->height)});
}

void TiledRawImage::SetOtherParma(const std::string& target, const std::string& stringData) {
    // typeid(*this) names the run-time type, so a derived class answers to its own name, not to
    // this one.
    if (target == OrvaneClient::FullTypeName(typeid(*this))) ImportData(stringData);
}

void TiledRawImage::RemoveCall(const std::string& className) {
    if (className == OrvaneClient::FullTypeName(typeid(*this))) OnRemoved();
}

void TiledRawImage::Draw() {
    Canvas* on = canvas();
    RectTransform* rt = rectTransform();
    // Returning here leaves isDirty set, so Update tries again on a later frame.
    if (!on || !rt) return;
    const Rect r = rt->rect();
    const float k = on->scaleFactor();
    const auto one = [](float v) { return v == 0 ? 1.0f : v; };
    const float unitW = one(_TexUnitSize.x), unitH = one(_TexUnitSize.y);
    const float scaleX = one(_TexUnitScale.x), scaleY = one(_TexUnitScale.y);
    // A width of 200 with unit 50, scale 2 and canvas factor 1.5 gives 200 / (50 * 2) * 1.5 = 3
    // repeats. A larger scale means fewer, bigger tiles.
    uvRect = Rect(_Offset.x, _Offset.y, r.width / (unitW * scaleX) * k, r.height / (unitH * scaleY) * k);
    SetVerticesDirty();
    isDirty = false;
}

void TiledRawImage::Awake() {
    RawImage::Awake();
    OrvaneClient::ComponentSwitch::PublicStaticProcess(*this);
}

void TiledRawImage::Update() {
    RawImage::Update();
    if (!OrvaneClient::OVApplication::IsInited) return;
    if (isDirty) Draw();
}

void TiledRawImage::OnRectTransformDimensionsChange() {
    RawImage::OnRectTransformDimensionsChange();
    Draw();
}
