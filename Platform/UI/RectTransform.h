#pragma once
// The rectangle of a UI object, beside its Transform. Anchors and pivot are fractions of the
// parent's rectangle and of the object's own; sizes and positions are canvas units.
//
//   size             = (anchorMax - anchorMin) * parent size + sizeDelta
//   pivot in parent  = lerp(anchor corners, pivot) + anchoredPosition
//   rect()           = the rectangle around the pivot: (-pivot * size, size)
//
// The parent's rectangle is its RectTransform's, or the canvas's (the screen divided by the
// scale factor) when the parent is a root canvas; an object under neither sees a parent of size
// zero. ApplyLayout writes the pivot's place into Transform's local x and y (z is kept); the
// frame's canvas rebuild does it for every object under a canvas.
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};

    // anchoredPosition with the Transform's local z.
    Vec3 anchoredPosition3D() const;
    void anchoredPosition3D(const Vec3& position);

    Rect rect() const;
    // Where the pivot sits in the parent's local space.
    Vec2 PivotInParent() const;
    void ApplyLayout();

    // The rectangle of `object` as a parent sees it (its RectTransform's, or a root canvas's).
    static Rect RectOf(const SceneObject& object);
};

ORVANE_REFLECT(RectTransform) {
    b.template Base<Component>();
    b.Field(ORVANE_F(anchorMin), Reflect::Saved);
    b.Field(ORVANE_F(anchorMax), Reflect::Saved);
    b.Field(ORVANE_F(pivot), Reflect::Saved);
    b.Field(ORVANE_F(anchoredPosition), Reflect::Saved);
    b.Field(ORVANE_F(sizeDelta), Reflect::Saved);
}

}  // namespace Platform
