/*
 * Derives a rectangle and a local position from anchors, pivot, sizeDelta and anchoredPosition,
 * all relative to the parent's rectangle. Sizes are computed on demand up the parent chain, which
 * a root canvas ends with its own rectangle. Positions reach the Transform only through Place,
 * which also remembers what it wrote; CurrentAnchored compares against that record to notice later
 * moves made through the Transform. The setters for offsets and the 3D position finish in Place
 * too, so the record stays in step.
 */
#include "Platform/UI/RectTransform.h"

#include "Platform/UI/Canvas.h"

namespace Platform {

// The engine's UI types are known by name from the start (templates name them).
ORVANE_REGISTER(RectTransform);

namespace {
Vec2 Mul(const Vec2& a, const Vec2& b) { return {a.x * b.x, a.y * b.y}; }
bool Same(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

// The rectangle a child's anchors refer to.
Rect ParentRect(const RectTransform& r) {
    const SceneObject* owner = r.owner();
    const SceneObject* parent = owner ? owner->parentPtr() : nullptr;
    return parent ? RectTransform::RectOf(*parent) : Rect{};
}

// Anchors 0 to 1 in a parent 200 wide with sizeDelta -20 give 180; with equal anchors the size is
// sizeDelta alone.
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
    return OwnRect();
}

Rect RectTransform::OwnRect() const { return OwnRectIn(ParentRect(*this)); }

Rect RectTransform::OwnRectIn(const Rect& parent) const {
    Vec2 size = Size(*this, parent);
    // The local origin is the pivot, so width 100 with pivot 0.5 starts at x -50.
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::AnchorPoint() const {
    Rect parent = ParentRect(*this);
    Vec2 lower = parent.position() + Mul(anchorMin, parent.size());
    Vec2 upper = parent.position() + Mul(anchorMax, parent.size());
    return lower + Mul(upper - lower, pivot);  // the pivot's share of the anchored span
}

Vec2 RectTransform::CurrentAnchored() const {
    const Transform* t = transform();
    // A newly assigned anchoredPosition wins over a moved transform, because it is checked first.
    if (!placed_ || !t || !Same(anchoredPosition, placedAnchored_)) return anchoredPosition;
    Vec2 local{t->localPosition.x, t->localPosition.y};
    // With neither side changed the stored value stands, so after an anchor change the next Place
    // moves the element instead of absorbing the change into its anchored position.
    if (Same(local, placedLocal_)) return anchoredPosition;
    // Moved through the transform (or a new parent): measured from today's anchor point.
    return local - AnchorPoint();
}

Vec2 RectTransform::PivotInParent() const { return AnchorPoint() + CurrentAnchored(); }

void RectTransform::Place(const Vec2& anchored) {
    Transform* t = transform();
    anchoredPosition = anchored;
    // Without a transform only the anchored value is kept, and nothing is recorded as placed.
    if (!t) return;
    Vec2 p = AnchorPoint() + anchored;
    t->localPosition.x = p.x;
    t->localPosition.y = p.y;
    placed_ = true;
    placedLocal_ = p;
    placedAnchored_ = anchored;
}

void RectTransform::ApplyLayout() {
    if (!transform()) return;
    if (auto canvas = owner()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) return;  // the screen places it
    Place(CurrentAnchored());
}

Vec3 RectTransform::anchoredPosition3D() const {
    const Transform* t = transform();
    Vec2 a = CurrentAnchored();
    return {a.x, a.y, t ? t->localPosition.z : 0.f};
}

void RectTransform::anchoredPosition3D(const Vec3& position) {
    Place({position.x, position.y});
    if (Transform* t = transform()) t->localPosition.z = position.z;
}

Vec2 RectTransform::offsetMin() const { return CurrentAnchored() - Mul(sizeDelta, pivot); }
Vec2 RectTransform::offsetMax() const { return offsetMin() + sizeDelta; }

void RectTransform::offsetMin(const Vec2& value) {
    Vec2 by = value - offsetMin();
    // Keeps the upper right corner fixed: moving the lower edge by 10 at pivot 0.5 shifts the
    // anchored position by 5 and shrinks the size by 10.
    Vec2 anchored = CurrentAnchored() + Mul(by, Vec2{1, 1} - pivot);
    sizeDelta = sizeDelta - by;
    Place(anchored);
}

void RectTransform::offsetMax(const Vec2& value) {
    Vec2 by = value - offsetMax();
    // Keeps the lower left corner fixed: 10 more at pivot 0 grows the size by 10 and leaves the
    // anchored position alone.
    Vec2 anchored = CurrentAnchored() + Mul(by, pivot);
    sizeDelta = sizeDelta + by;
    Place(anchored);
}

void RectTransform::GetWorldCorners(Vec3 corners[4]) const {
    Rect r = rect();
    // The order is lower left, upper left, upper right, lower right; callers index the array by
    // it.
    const Vec3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}};
    const Transform* t = transform();
    for (int i = 0; i < 4; ++i) corners[i] = t ? t->TransformPoint(local[i]) : local[i];
}

}  // namespace Platform
