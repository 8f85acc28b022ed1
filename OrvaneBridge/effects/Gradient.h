#pragma once
// An outline that first colours its graphic's vertices from a colour gradient along x or y,
// blended with their own colour, then adds the outline; it also grays itself.
// Offered in the component menu as MenuEntry.
#include <vector>

#include "OrvaneBridge/IGrayMember.h"
#include "Platform/Math/Gradient.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/UI/Effects.h"

namespace OrvaneClient::GUI::KivUI::effects {

class Gradient : public Platform::Outline, public IGrayMember {
public:
    static constexpr const char* MenuEntry = "UI/Effects/Gradient";
    enum class Type { Horizontal = 0, Vertical = 1 };
    enum class Blend { Override = 0, Add = 1, Multiply = 2 };

    Type _gradientType = Type::Horizontal;
    Blend _blendMode = Blend::Override;
    float _offset = 0;  // -1 to 1
    // Made on first use when missing; shared by copies of the component.
    std::shared_ptr<Platform::Gradient> GradientColor;

    // Gray state: what graying replaced.
    std::vector<Platform::GradientColorKey> OldGradientColorKeys;
    std::vector<Platform::GradientAlphaKey> OldGradientAlphaKeys;
    Platform::Color OldEffectColor;
    bool _IsGray = false;

    Type GradientType() const { return _gradientType; }
    void GradientType(Type value);
    Blend BlendMode() const { return _blendMode; }
    void BlendMode(Blend value);
    float Offset() const { return _offset; }
    void Offset(float value);
    Platform::Gradient& GetGradient();

    Platform::Color BlendColor(const Platform::Color& colorA, const Platform::Color& colorB) const;

    // While active and with vertices: recolours the triangle stream, then the outline step; with
    // a type outside the enumeration only the outline step.
    void ModifyMesh(Platform::VertexHelper& vh) override;

    bool IsGray() const override { return _IsGray; }
    void SetGray(bool isGray) override;

private:
    void MarkDirty();
};

ORVANE_REFLECT_ENUM(Gradient::Type) {
    b.Member("Horizontal", Gradient::Type::Horizontal);
    b.Member("Vertical", Gradient::Type::Vertical);
}
ORVANE_REFLECT_ENUM(Gradient::Blend) {
    b.Member("Override", Gradient::Blend::Override);
    b.Member("Add", Gradient::Blend::Add);
    b.Member("Multiply", Gradient::Blend::Multiply);
}
ORVANE_REFLECT(Gradient) {
    b.Name("Gradient", "OrvaneClient.GUI.KivUI.effects.Gradient");
    b.template Base<Platform::Outline>().template Interface<IGrayMember>();
    b.Field(ORVANE_F(_gradientType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_blendMode), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_offset), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient::GUI::KivUI::effects
