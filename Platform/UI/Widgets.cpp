#include "Platform/UI/Widgets.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Sprite.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"
#include "Platform/Text/Utf.h"

namespace Platform {

ORVANE_REGISTER(Graphic);
ORVANE_REGISTER(MaskableGraphic);
ORVANE_REGISTER(CanvasRenderer);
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

Ref<CanvasRenderer> Graphic::canvasRenderer() const {
    return owner() ? owner()->GetComponent<CanvasRenderer>() : Ref<CanvasRenderer>{};
}

std::shared_ptr<Texture> Graphic::mainTexture() const { return Texture2D::whiteTexture(); }

void Graphic::SetVerticesDirty() {
    verticesDirty_ = true;
    ++verticesMarks_;
}
void Graphic::SetMaterialDirty() {
    materialDirty_ = true;
    ++materialMarks_;
}
void Graphic::SetLayoutDirty() {
    layoutDirty_ = true;
    ++layoutMarks_;
}

void Graphic::Rebuild() {
    if (verticesDirty_) UpdateGeometry();
    if (materialDirty_) UpdateMaterial();
    verticesDirty_ = materialDirty_ = layoutDirty_ = false;
}

void Graphic::OnDisable() {
    if (auto cr = canvasRenderer()) cr->Clear();
}

void Graphic::UpdateGeometry() {
    if (!workMesh_) {
        workMesh_ = std::make_shared<Mesh>();
        workMesh_->hideFlags = HideFlags::HideAndDontSave;
    }
    OnPopulateMesh(*workMesh_);
    if (auto cr = canvasRenderer()) cr->SetMesh(workMesh_);
}

void Graphic::UpdateMaterial() {
    if (auto cr = canvasRenderer()) cr->SetMaterial(material, mainTexture());
}

void Graphic::OnPopulateMesh(Mesh& mesh) {
    mesh.Clear();
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    mesh.SetVertices({{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}});
    mesh.SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh.SetColors({color, color, color, color});
    mesh.SetTriangles({0, 1, 2, 2, 3, 0});
}

std::shared_ptr<Texture> Image::mainTexture() const {
    if (sprite && sprite->texture) return sprite->texture;
    return Graphic::mainTexture();
}

std::shared_ptr<Texture> RawImage::mainTexture() const { return texture ? texture : Graphic::mainTexture(); }

void Text::SetText(std::string utf8) {
    if (utf8.empty()) {
        if (text.empty()) return;
        text.clear();
        SetVerticesDirty();
        return;
    }
    std::u16string value = Utf8ToUtf16(utf8);
    if (value == text) return;
    text = std::move(value);
    SetVerticesDirty();
    SetLayoutDirty();
}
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
