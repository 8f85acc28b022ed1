#include "Platform/UI/RectTransform.h"

#include "Platform/UI/Canvas.h"

namespace Platform {

// The engine's UI types are known by name from the start (templates name them).
ORVANE_REGISTER(RectTransform);

Vec3 RectTransform::anchoredPosition3D() const {
    const Transform* t = transform();
    return {anchoredPosition.x, anchoredPosition.y, t ? t->localPosition.z : 0.f};
}

void RectTransform::anchoredPosition3D(const Vec3& position) {
    anchoredPosition = {position.x, position.y};
    if (Transform* t = transform()) t->localPosition.z = position.z;
}

namespace {
Vec2 Mul(const Vec2& a, const Vec2& b) { return {a.x * b.x, a.y * b.y}; }

// The rectangle a child's anchors refer to.
Rect ParentRect(const RectTransform& r) {
    const SceneObject* owner = r.owner();
    const SceneObject* parent = owner ? owner->parentPtr() : nullptr;
    return parent ? RectTransform::RectOf(*parent) : Rect{};
}

Vec2 Size(const RectTransform& r, const Rect& parent) {
    return Mul(r.anchorMax - r.anchorMin, parent.size()) + r.sizeDelta;
}
}  // namespace

Rect RectTransform::RectOf(const SceneObject& object) {
    if (auto canvas = object.GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) return canvas->rect();
    if (auto r = object.GetComponent<RectTransform>()) return r->rect();
    return {};
}

Rect RectTransform::rect() const {
    if (owner())
        if (auto canvas = owner()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) return canvas->rect();
    Vec2 size = Size(*this, ParentRect(*this));
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::PivotInParent() const {
    Rect parent = ParentRect(*this);
    Vec2 lower = parent.position() + Mul(anchorMin, parent.size());
    Vec2 upper = parent.position() + Mul(anchorMax, parent.size());
    // The pivot's share of the anchored span, plus the offset.
    Vec2 anchorPoint = lower + Mul(upper - lower, pivot);
    return anchorPoint + anchoredPosition;
}

void RectTransform::ApplyLayout() {
    Transform* t = transform();
    if (!t) return;
    if (auto canvas = owner()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) return;  // the screen places it
    Vec2 p = PivotInParent();
    t->localPosition.x = p.x;
    t->localPosition.y = p.y;
}

}  // namespace Platform
