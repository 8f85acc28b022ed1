#pragma once
// Looks laid on a graphic's object: an outline and a mask. The outline draws its graphic's mesh
// four more times, shifted; the mask is a setting only and clips nothing. Saved, so templates and
// copies carry them.
#include <vector>

#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/UIVertex.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

class Outline : public UIBehaviour, public IMeshModifier {
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{1, -1};
    bool useGraphicAlpha = true;  // the outline's alpha times the graphic's

    // While active: the triangle stream as four copies shifted by (+x, +y), (+x, -y), (-x, +y),
    // (-x, -y) of the distance in the effect colour, then the original on top.
    void ModifyMesh(VertexHelper& vh) override;

protected:
    // The same on a triangle stream, in place; grows it fivefold.
    void ApplyOutline(std::vector<UIVertex>& stream) const;
    std::vector<UIVertex> stream_;  // reused between rebuilds
};

ORVANE_REFLECT(Outline) {
    b.template Base<UIBehaviour>();
    b.Field(ORVANE_F(effectColor), Reflect::Saved);
    b.Field(ORVANE_F(effectDistance), Reflect::Saved);
    b.Field(ORVANE_F(useGraphicAlpha), Reflect::Saved);
}

class Mask : public UIBehaviour {
public:
    bool showMaskGraphic = true;  // false: the mask's own graphic is hidden, its children shown
};

ORVANE_REFLECT(Mask) {
    b.template Base<UIBehaviour>();
    b.Field(ORVANE_F(showMaskGraphic), Reflect::Saved);
}

}  // namespace Platform
