/*
 * The setters store a value and mark the graphic dirty, so its mesh is built again and passes
 * through ModifyMesh with the new settings. ModifyMesh unpacks the mesh into a triangle stream,
 * recolours it from the gradient, runs the outline step and writes the stream back. SetGray
 * changes the gradient's keys and the outline colour themselves, so the recolouring needs no case
 * for gray.
 */
#include "OrvaneBridge/effects/Gradient.h"

#include <algorithm>

#include "Platform/UI/VertexHelper.h"

namespace OrvaneClient::GUI::KivUI::effects {

ORVANE_REGISTER(Gradient);

using Platform::Color;

void Gradient::MarkDirty() {
    if (auto g = GetComponent<Platform::Graphic>()) g->SetVerticesDirty();
}

void Gradient::GradientType(Type value) {
    _gradientType = value;
    MarkDirty();
}
void Gradient::BlendMode(Blend value) {
    _blendMode = value;
    MarkDirty();
}
void Gradient::Offset(float value) {
    _offset = value;
    MarkDirty();
}

Platform::Gradient& Gradient::GetGradient() {
    if (!GradientColor) GradientColor = std::make_shared<Platform::Gradient>();
    return *GradientColor;
}

Color Gradient::BlendColor(const Color& colorA, const Color& colorB) const {
    switch (_blendMode) {
    case Blend::Override: return colorB;
    case Blend::Add: return {colorA.r + colorB.r, colorA.g + colorB.g, colorA.b + colorB.b, colorA.a + colorB.a};
    case Blend::Multiply: return {colorA.r * colorB.r, colorA.g * colorB.g, colorA.b * colorB.b, colorA.a * colorB.a};
    }
    // Reached for a value outside the enumeration, which then acts like Override.
    return colorB;
}

void Gradient::ModifyMesh(Platform::VertexHelper& vh) {
    if (!IsActive() || vh.currentVertCount() == 0) return;
    vh.GetUIVertexStream(stream_);
    if (_gradientType == Type::Horizontal || _gradientType == Type::Vertical) {
        const bool horizontal = _gradientType == Type::Horizontal;
        auto coord = [horizontal](const Platform::UIVertex& v) { return horizontal ? v.position.x : v.position.y; };
        float lo = 0, hi = 0;
        // Starting from a real vertex matters: from 0, a mesh spanning 100 to 200 would get a
        // range of 200.
        if (!stream_.empty()) lo = hi = coord(stream_.front());
        for (const auto& v : stream_) {
            lo = std::min(lo, coord(v));
            hi = std::max(hi, coord(v));
        }
        const float range = hi - lo;
        const Platform::Gradient& g = GetGradient();
        for (auto& v : stream_) {
            // A mesh flat along the axis has no extent to divide by: every vertex at its start.
            const float at = range > 0 ? (coord(v) - lo) / range : 0.f;
            // With x from 100 to 300, a vertex at 150 gets 0.25; an offset of 0.1 moves its lookup
            // to 0.15.
            const Color c = g.Evaluate(at - _offset);
            v.color = Platform::Color8::From(BlendColor(v.color.ToColor(), c));
        }
    }
    ApplyOutline(stream_);
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream_);
}

void Gradient::SetGray(bool isGray) {
    // A second graying would save the gray keys as the old ones and lose the originals.
    if (isGray == _IsGray) return;
    _IsGray = isGray;
    Platform::Gradient& g = GetGradient();
    if (isGray) {
        OldEffectColor = effectColor;
        OldGradientColorKeys = g.colorKeys();
        OldGradientAlphaKeys = g.alphaKeys();
        // A single key makes one gray throughout; the alpha keys stay.
        g.colorKeys({{Color{0.5f, 0.5f, 0.5f, 1}, 0}});
        effectColor = Color{0.02f, 0.02f, 0.02f, effectColor.a};
    } else {
        effectColor = OldEffectColor;
        g.SetKeys(OldGradientColorKeys, OldGradientAlphaKeys);
    }
    MarkDirty();
}

}  // namespace OrvaneClient::GUI::KivUI::effects
