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
// zero. The Transform's local x and y and anchoredPosition are one placement: local = the
// anchor point in the parent + anchoredPosition. ApplyLayout (the frame's canvas rebuild, for every
// object under a canvas) brings them together: after a local x or y written since the last
// placement (a reparenting too), anchoredPosition becomes local - anchor point; else
// (anchoredPosition written, or the parent resized) the local place follows anchoredPosition;
// z is kept. The getters below read the placement as
// ApplyLayout would make it and the setters place at once.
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
    // The lower left and upper right corners' offsets from their anchors.
    Vec2 offsetMin() const;
    Vec2 offsetMax() const;
    // Moves that corner only (size and anchored position change, the other corner stays).
    void offsetMin(const Vec2& value);
    void offsetMax(const Vec2& value);

    Rect rect() const;
    // The rectangle by its own fields, ignoring a canvas on the object.
    Rect OwnRect() const;
    // The same inside a parent rectangle given by the caller (a walk down the tree has it).
    Rect OwnRectIn(const Rect& parent) const;
    // Where the pivot sits in the parent's local space.
    Vec2 PivotInParent() const;
    void ApplyLayout();
    // The rectangle's corners in world space, clockwise from the bottom left.
    void GetWorldCorners(Vec3 corners[4]) const;

    // The rectangle of `object` as a parent sees it (its RectTransform's, or a root canvas's).
    static Rect RectOf(const SceneObject& object);

private:
    // The anchor point the pivot is placed from, in the parent's local space.
    Vec2 AnchorPoint() const;
    // anchoredPosition as the placement stands (a local move since the last placement taken in).
    Vec2 CurrentAnchored() const;
    void Place(const Vec2& anchored);

    bool placed_ = false;  // placedLocal_ and placedAnchored_ hold the last placement
    Vec2 placedLocal_, placedAnchored_;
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
