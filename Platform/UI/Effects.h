#pragma once
// Looks laid on a graphic's object: an outline and a mask. They are settings only so far; the
// outline adds no vertices and the mask clips nothing. Saved, so templates and copies carry them.
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/UIBehaviour.h"

namespace Platform {

class Outline : public UIBehaviour {
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{1, -1};
    bool useGraphicAlpha = true;  // the outline's alpha times the graphic's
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
