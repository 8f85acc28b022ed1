#pragma once
// The UI event system's event data, its handler interfaces and the pointer-event trigger: a
// component with one virtual handler per event, each taking the event's data. Events reach
// handlers through the event system (EventSystem.h: pointers of Input, and the player's taps),
// through SendTriggerEvent (Pointer.h), which tests call, and through Click(object).
#include <string>
#include <vector>

#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/UIBehaviour.h"

namespace Platform {

class Camera;
class Graphic;

// What every event carries.
class BaseEventData {
public:
    virtual ~BaseEventData() = default;
    // Set by a handler that took the event; cleared before each event is sent.
    bool used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }

private:
    bool used_ = false;
};

// The topmost graphic under a pointer.
struct RaycastResult {
    Ref<SceneObject> gameObject;
    Ref<Graphic> graphic;
    Ref<Camera> eventCamera;  // the camera of its canvas's ray; empty for an overlay
    Vec2 screenPosition;
    int sortingOrder = 0;  // of its canvas, as the pointer sorts
    int depth = 0;         // its place in its canvas's hierarchy (later is on top)

    bool isValid() const { return static_cast<bool>(gameObject); }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

// A pointer's event: positions in screen pixels (origin at the bottom left). One object per
// pointer, kept from its press to its release and updated each frame, so listeners may keep it
// and read it again later.
class PointerEventData : public BaseEventData {
public:
    int pointerId = -1;  // -1 the mouse (each button its own data), else the finger id
    InputButton button = InputButton::Left;
    Vec2 position;
    Vec2 pressPosition;
    Vec2 delta;  // since the pointer's previous frame
    Ref<Camera> pressEventCamera;
    Ref<Camera> enterEventCamera;
    RaycastResult pointerPressRaycast;
    RaycastResult pointerCurrentRaycast;
    Ref<SceneObject> pointerPress;     // the press target (it gets the up and the click)
    Ref<SceneObject> rawPointerPress;  // the object hit at the press
    Ref<SceneObject> pointerEnter;     // the object hovered
    Ref<SceneObject> pointerDrag;      // the drag target of this press
    std::vector<Ref<SceneObject>> hovered;  // pointerEnter and the objects above it
    int clickCount = 0;
    double clickTime = 0;  // unscaled seconds of the last click
    bool eligibleForClick = false;
    bool dragging = false;

    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

// The handler interfaces: a component implementing one gets that event on its object.
class PointerEnterHandler {
public:
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class PointerExitHandler {
public:
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
// A component that takes clicks. Click (Pointer.h) delivers to the first one on the object or
// above it, which answers whether it took the click; the event system calls the overload with the
// pointer's data, which by default asks the first.
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual bool OnPointerClick() = 0;
    virtual void OnPointerClick(PointerEventData& eventData) { OnPointerClick(); }
};
class BeginDragHandler {
public:
    virtual ~BeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class EndDragHandler {
public:
    virtual ~EndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

ORVANE_REFLECT(PointerEnterHandler) { b.AsInterface(); }
ORVANE_REFLECT(PointerExitHandler) { b.AsInterface(); }
ORVANE_REFLECT(PointerDownHandler) { b.AsInterface(); }
ORVANE_REFLECT(PointerUpHandler) { b.AsInterface(); }
ORVANE_REFLECT(PointerClickHandler) { b.AsInterface(); }
ORVANE_REFLECT(BeginDragHandler) { b.AsInterface(); }
ORVANE_REFLECT(DragHandler) { b.AsInterface(); }
ORVANE_REFLECT(EndDragHandler) { b.AsInterface(); }

enum class TriggerEvent { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, Select, UpdateSelected };

// Gets the pointer events but not the drags.
class EventTrigger : public UIBehaviour,
                     public PointerEnterHandler,
                     public PointerExitHandler,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler {
public:
    void OnPointerEnter(PointerEventData& eventData) override {}
    void OnPointerExit(PointerEventData& eventData) override {}
    void OnPointerDown(PointerEventData& eventData) override {}
    void OnPointerUp(PointerEventData& eventData) override {}
    void OnPointerClick(PointerEventData& eventData) override {}
    virtual void OnSelect(BaseEventData& eventData) {}
    virtual void OnUpdateSelected(BaseEventData& eventData) {}
    // A trigger answers no plain Click: Click gives it the event above instead.
    bool OnPointerClick() override { return false; }
};

ORVANE_REFLECT(EventTrigger) {
    b.template Base<UIBehaviour>()
        .template Interface<PointerEnterHandler>()
        .template Interface<PointerExitHandler>()
        .template Interface<PointerDownHandler>()
        .template Interface<PointerUpHandler>()
        .template Interface<PointerClickHandler>();
}

}  // namespace Platform
