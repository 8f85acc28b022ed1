#pragma once
// The event system: turns the pointers of Input (and the player's taps) into the handler calls of
// EventTrigger.h, in stage PreUpdate, before Update. Each pointer keeps one PointerEventData from
// its press to its release; per frame it is raycast (PointerInput::Raycast), then:
//
//   press    down to the first object from the hit up with a down handler (else the first with
//            a click handler is the press target); the drag target is the first object from the
//            hit up with a drag handler
//   release  up to the press target, then the click when the first object from the release's hit
//            up with a click handler is the press target and the pointer is still eligible; then
//            the end of a drag
//   hover    enter and exit to each object that joins or leaves the hovered chain (the hit and
//            the objects above it); a touch or a tap leaves it at its release
//   drag     once the pointer is farther than pixelDragThreshold (strictly) from its press
//            position: begin drag, then drag in that frame and in each later frame it moved. A
//            drag that begins on another object than the press target gives the press target its
//            up at once, and the release then clicks nothing.
//
// Handlers run over snapshots of the objects and their components; one that throws is logged and
// the others still run; a destroyed object gets no more events (a press target destroyed while
// pressed means no up and no click). Pointer positions that are not finite drop that pointer's
// frame, with one warning until it is finite again. Main thread.
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/UIBehaviour.h"

namespace Platform {

// Told when its object becomes, or stops being, the event system's current selection.
class SelectHandler {
public:
    virtual ~SelectHandler() = default;
    virtual void OnSelect() = 0;
};
class DeselectHandler {
public:
    virtual ~DeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

class EventSystem : public UIBehaviour {
public:
    EventSystem();
    EventSystem(const EventSystem& other);
    ~EventSystem() override;

    // Pixels a press must move (strictly more) before it becomes a drag.
    int pixelDragThreshold = 10;

    // The first enabled event system on an active object, in creation order; null without one.
    static Ref<EventSystem> current();

    // The frame's pointer work: the current system's enabled modules, then the queued taps (the
    // PreUpdate stage runs it).
    static void ProcessPointers();
    // Forgets every pointer's state, the queued taps and the selection (test isolation).
    static void ResetPointers();

    // The selected object (keyboard focus of the UI), or null. Selecting another object sends
    // deselect to the one selected before, then select to the new one; the same object changes
    // nothing. Selecting from a select or deselect handler is ignored.
    static Ref<SceneObject> currentSelectedGameObject();
    static void SetSelectedGameObject(const Ref<SceneObject>& selected);
};

ORVANE_REFLECT(EventSystem) {
    b.template Base<UIBehaviour>();
    b.Field(ORVANE_F(pixelDragThreshold), Reflect::Saved);
}

// A source of pointers beside an EventSystem.
class BaseInputModule : public UIBehaviour {
public:
    virtual void Process(EventSystem& system) = 0;
};

ORVANE_REFLECT(BaseInputModule) {
    b.template Base<UIBehaviour>();
    b.NoFactory();
}

// The mouse of Input as pointer -1: hover, and each of its three buttons with its own data.
class StandaloneInputModule : public BaseInputModule {
public:
    void Process(EventSystem& system) override;
};

ORVANE_REFLECT(StandaloneInputModule) { b.template Base<BaseInputModule>(); }

// The touches of Input, each pointer by its finger id.
class TouchInputModule : public BaseInputModule {
public:
    void Process(EventSystem& system) override;
};

ORVANE_REFLECT(TouchInputModule) { b.template Base<BaseInputModule>(); }

}  // namespace Platform
