#pragma once
// Makes a text render through the custom font shader with two-colour text and a two-colour
// outline: the colours and size go into the text's (shared) material, and every glyph quad is
// enlarged by 1.5 about its centre, its unscaled texture rectangle kept in the tangents and its
// corners marked in uv1, so the shader can draw the outline around the glyph.
#include "Platform/Math/Color.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Object.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient::GUI::KivUI::effects {

class OutLinePlus : public Platform::UIBehaviour, public Platform::IMeshModifier {
public:
    static constexpr float Scale = 1.5f;

    float Size = 1;  // 1 to 5
    Platform::Color TextColorTop, TextColorBottom, LineColorTop, LineColorBottom;
    Platform::Ref<Platform::Text> target;

    void Start() override;
    // Pushes the settings into the text's material; nothing without a text, a font or the font
    // material's main texture.
    void getMat();
    // While active; changes no quad when the mesh's first vertex has no uv0.
    void ModifyMesh(Platform::VertexHelper& vh) override;
};

ORVANE_REFLECT(OutLinePlus) {
    b.Name("OutLinePlus", "OrvaneClient.GUI.KivUI.effects.OutLinePlus");
    b.template Base<Platform::UIBehaviour>();
    b.Field(ORVANE_F(Size), Platform::Reflect::Saved);
    b.Field(ORVANE_F(TextColorTop), Platform::Reflect::Saved);
    b.Field(ORVANE_F(TextColorBottom), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LineColorTop), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LineColorBottom), Platform::Reflect::Saved);
    b.Field(ORVANE_F(target));
}

}  // namespace OrvaneClient::GUI::KivUI::effects
