#pragma once
// The scroll view: a content rectangle moved by drags inside a viewport, with inertia after the
// release and an elastic or clamped edge. Bounds are the content's corners in the viewport's
// local space against the viewport's rectangle. Every setting is saved.
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {

enum class MovementType { Unrestricted, Elastic, Clamped };
ORVANE_REFLECT_ENUM(MovementType) {
    b.Member("Unrestricted", MovementType::Unrestricted);
    b.Member("Elastic", MovementType::Elastic);
    b.Member("Clamped", MovementType::Clamped);
}

class ScrollRect : public UIBehaviour, public BeginDragHandler, public DragHandler, public EndDragHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // null: the scroll rect's own rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;        // seconds the elastic return takes to settle (smoothing time)
    bool inertia = true;
    float decelerationRate = 0.135f;  // the share of the speed left after one second
    Vec2 velocity;                  // canvas units per second
    UiEvent<Vec2> onValueChanged;   // the normalised position, from the late step

    // 0 at the content's left (bottom) edge in view, 1 at its right (top) edge; content no larger
    // than the view reads 0 or 1 by which side sticks out.
    Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void normalizedPosition(const Vec2& value);
    float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
    void horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float verticalNormalizedPosition() const { return NormalizedPosition(1); }
    void verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    void StopMovement() { velocity = {}; }
    bool dragging() const { return dragging_; }

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnDisable() override;
    // Velocity, inertia, the elastic return, clamping, then value changed when the content moved
    // since the last step. Subclasses run this first, then their own.
    void LateUpdate() override;

    // The viewport's rectangle and the content's bounds in the viewport's local space.
    RectTransform* viewRect() const;
    Rect viewBounds() const;
    Rect contentBounds() const;

protected:
    // How far the content must move (on the enabled axes) to sit inside the view after moving
    // by delta; zero for unrestricted content.
    Vec2 CalculateOffset(const Vec2& delta) const;
    // The content's anchored position, written on the enabled axes only.
    void SetContentAnchoredPosition(Vec2 position);
    // The scale factor of the canvas above (1 under none).
    float canvasScale() const;

private:
    float NormalizedPosition(int axis) const;
    void SetNormalizedPosition(float value, int axis);
    Vec2 ContentPosition() const;
    void TakeState();

    bool dragging_ = false;
    Vec2 dragStartPointer_, contentStart_;
    bool haveState_ = false;
    Vec2 prevPosition_;
    Rect prevView_, prevContent_;
};

ORVANE_REFLECT(ScrollRect) {
    b.template Base<UIBehaviour>()
        .template Interface<BeginDragHandler>()
        .template Interface<DragHandler>()
        .template Interface<EndDragHandler>();
    b.Field(ORVANE_F(content), Reflect::Saved);
    b.Field(ORVANE_F(viewport), Reflect::Saved);
    b.Field(ORVANE_F(horizontal), Reflect::Saved);
    b.Field(ORVANE_F(vertical), Reflect::Saved);
    b.Field(ORVANE_F(movementType), Reflect::Saved);
    b.Field(ORVANE_F(elasticity), Reflect::Saved);
    b.Field(ORVANE_F(inertia), Reflect::Saved);
    b.Field(ORVANE_F(decelerationRate), Reflect::Saved);
    b.Field(ORVANE_F(velocity), Reflect::Saved);
}

}  // namespace Platform
