/*
 * Moves a content rectangle inside a view in two ways: drag events place it directly while a
 * left-button drag is on, and LateUpdate carries it on afterwards by spring, inertia or clamping.
 * Both measure the content in the view's local space and ask CalculateOffset how far it is out.
 * LateUpdate must compare with the state from the last TakeState before storing a new one, since
 * that difference gives both the drag speed and the change event.
 */
#include "Platform/UI/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "Platform/Time/Time.h"
#include "Platform/UI/Canvas.h"

namespace Platform {

ORVANE_REGISTER(ScrollRect);

namespace {

float& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Min(const Rect& r, int axis) { return axis == 0 ? r.xMin() : r.yMin(); }
float Max(const Rect& r, int axis) { return axis == 0 ? r.xMax() : r.yMax(); }
float Size(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// A pull past the edge moves the content less the farther it goes, never a whole view size.
float RubberDelta(float overStretching, float viewSize) {
    // A view of 100 pulled 100 too far gives t = 1 - 1 / 1.55, about 0.35, so 35 units; t
    // approaches 1 as the pull grows.
    if (viewSize <= 0) return 0;
    const float t = 1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1);
    return t * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring toward target that settles in about smoothTime and never overshoots.
float SmoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // True when the step reached or passed the target from either side; landing on it with no
    // speed keeps the spring from swinging back.
    if ((target - current > 0) == (out > target)) {
        out = target;
        speed = 0;
    }
    return out;
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (viewport) return viewport.get();
    auto own = owner() ? owner()->GetComponent<RectTransform>() : Ref<RectTransform>{};
    return own.get();
}

Rect ScrollRect::viewBounds() const {
    auto* view = viewRect();
    return view ? view->rect() : Rect{};
}

Rect ScrollRect::contentBounds() const {
    auto* view = viewRect();
    if (!content || !view || !view->owner()) return {};
    Vec3 corners[4];
    content->GetWorldCorners(corners);
    auto viewTransform = view->owner()->transform();
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const Vec3& c : corners) {
        const Vec3 p = viewTransform->InverseTransformPoint(c);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Content smaller than the view is placed by its pivot inside the view's span.
    Rect bounds{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    const Rect v = viewBounds();
    const Vec2 pivot = content->pivot;
    // Widening to the view's size leaves a single resting place: a view of 100 and content of 60
    // with pivot 1 grow the bounds by 40 on the low side, so the content rests against the high
    // edge.
    for (int axis = 0; axis < 2; ++axis) {
        const float excess = Size(v, axis) - Size(bounds, axis);
        if (excess <= 0) continue;
        float& pos = axis == 0 ? bounds.x : bounds.y;
        float& size = axis == 0 ? bounds.width : bounds.height;
        pos -= excess * At(pivot, axis);
        size += excess;
    }
    return bounds;
}

Vec2 ScrollRect::CalculateOffset(const Vec2& delta) const {
    Vec2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    const Rect view = viewBounds(), bounds = contentBounds();
    const bool enabled[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!enabled[axis]) continue;
        // With content present, the bounds are at least view-sized, so one side at most shows a
        // gap. View 0 to 100 and content 0 to 300 moved by 20 give lo = 20 and an offset of -20.
        const float lo = Min(bounds, axis) + At(delta, axis), hi = Max(bounds, axis) + At(delta, axis);
        if (lo > Min(view, axis)) {
            At(offset, axis) = Min(view, axis) - lo;
        } else if (hi < Max(view, axis)) {
            At(offset, axis) = Max(view, axis) - hi;
        }
    }
    return offset;
}

Vec2 ScrollRect::ContentPosition() const {
    if (!content) return {};
    const Vec3 p = content->anchoredPosition3D();
    return {p.x, p.y};
}

void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
    if (!content) return;
    Vec3 current = content->anchoredPosition3D();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position.x != current.x || position.y != current.y)
        content->anchoredPosition3D({position.x, position.y, current.z});
}

float ScrollRect::canvasScale() const {
    for (const SceneObject* o = owner(); o; o = o->parentPtr())
        if (auto c = o->GetComponent<Canvas>()) {
            // A nested canvas defers to its root's factor; the fallback to 1 keeps the division in
            // OnDrag defined.
            const float s = c->rootCanvas() ? c->rootCanvas()->scaleFactor() : c->scaleFactor();
            return s > 0 ? s : 1.0f;
        }
    return 1.0f;
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActive() || !content) return;
    dragging_ = true;
    // Both starting points are kept so that OnDrag works from the total travel and rounding
    // doesn't build up from event to event.
    dragStartPointer_ = eventData.position;
    contentStart_ = ContentPosition();
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || eventData.button != InputButton::Left || !IsActive() || !content) return;
    const Vec2 pointerDelta = (eventData.position - dragStartPointer_) / canvasScale();
    Vec2 position = contentStart_ + pointerDelta;
    const Vec2 offset = CalculateOffset(position - ContentPosition());
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        const Rect view = viewBounds();
        // position now sits on the edge; taking off the signed rubber amount puts part of the pull
        // back. An offset of -100 in a view of 100 ends about 35 past the edge.
        for (int axis = 0; axis < 2; ++axis)
            if (At(offset, axis) != 0) At(position, axis) -= RubberDelta(At(offset, axis), Size(view, axis));
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity = {};
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    const float dt = static_cast<float>(Time::unscaledDeltaTime());
    const Vec2 offset = CalculateOffset({});
    if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
        Vec2 position = ContentPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& speed = At(velocity, axis);
            if (movementType == MovementType::Elastic && At(offset, axis) != 0) {
                At(position, axis) = SmoothDamp(At(position, axis), At(position, axis) + At(offset, axis), speed,
                                                elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
            } else if (inertia) {
                // Raising to dt makes the slowdown independent of frame rate: at 0.135, a speed of
                // 1000 is about 367 after half a second, in one step or many.
                speed *= std::pow(decelerationRate, dt);
                if (std::fabs(speed) < 1) speed = 0;
                At(position, axis) += speed * dt;
            } else {
                speed = 0;
            }
        }
        if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - ContentPosition());
        SetContentAnchoredPosition(position);
    }
    // prevPosition_ is still the last step's here. The blend evens out jerky pointer moves: at dt
    // 0.02 a fifth of the fresh speed is mixed in, and from 0.1 up it replaces the old.
    if (dragging_ && inertia && dt > 0) {
        const Vec2 fresh = (ContentPosition() - prevPosition_) / dt;
        velocity = Vec2::Lerp(velocity, fresh, std::min(1.0f, dt * 10));
    }
    // The first run just records, so the initial layout raises no event.
    if (!haveState_) {
        TakeState();
        return;
    }
    // A resized view or content counts too. The state is taken before the event, so a move made by
    // a listener is noticed on the next step.
    if (!(ContentPosition() == prevPosition_) || !(viewBounds() == prevView_) || !(contentBounds() == prevContent_)) {
        TakeState();
        onValueChanged.Invoke(normalizedPosition());
    }
}

void ScrollRect::TakeState() {
    haveState_ = true;
    prevPosition_ = ContentPosition();
    prevView_ = viewBounds();
    prevContent_ = contentBounds();
}

float ScrollRect::NormalizedPosition(int axis) const {
    const Rect view = viewBounds(), bounds = contentBounds();
    const float hidden = Size(bounds, axis) - Size(view, axis);
    if (hidden <= 0) return Min(view, axis) > Min(bounds, axis) ? 1.0f : 0.0f;
    // View from 0 to 100 over content from -50 to 250: hidden is 200, so 50 / 200 = 0.25.
    return (Min(view, axis) - Min(bounds, axis)) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    if (!content || !std::isfinite(value)) return;
    const Rect view = viewBounds(), bounds = contentBounds();
    const float hidden = Size(bounds, axis) - Size(view, axis);
    // The inverse of NormalizedPosition: for 0.5, with the view from 0 to 100 and content from -50
    // to 250, the low edge belongs at -100, a move of -50. Values outside 0 to 1 aren't clamped.
    const float wantedMin = Min(view, axis) - value * hidden;
    const float move = wantedMin - Min(bounds, axis);
    if (std::fabs(move) <= 0.01f) return;
    Vec3 p = content->anchoredPosition3D();
    (axis == 0 ? p.x : p.y) += move;
    content->anchoredPosition3D(p);
    // Leftover speed would carry the content off the place just set.
    At(velocity, axis) = 0;
}

void ScrollRect::normalizedPosition(const Vec2& value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

}  // namespace Platform
