#pragma once
// The UI event system's pointer-event trigger: a component with one virtual handler per event,
// each taking the event's data. Events reach it through SendTriggerEvent (Pointer.h), which tests
// call, and through the player's taps (enter, down, up, click, exit on the tapped object); a
// click given with Click(object) reaches it too.
#include "Platform/Math/Vector.h"
#include "Platform/UI/UIBehaviour.h"

namespace Platform {

// What every event carries.
class BaseEventData {
public:
    virtual ~BaseEventData() = default;
};

// A pointer's event: where it is now and where it was pressed, in screen pixels.
class PointerEventData : public BaseEventData {
public:
    Vec2 position;
    Vec2 pressPosition;
};

enum class TriggerEvent { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, Select, UpdateSelected };

class EventTrigger : public UIBehaviour {
public:
    virtual void OnPointerEnter(PointerEventData& eventData) {}
    virtual void OnPointerExit(PointerEventData& eventData) {}
    virtual void OnPointerDown(PointerEventData& eventData) {}
    virtual void OnPointerUp(PointerEventData& eventData) {}
    virtual void OnPointerClick(PointerEventData& eventData) {}
    virtual void OnSelect(BaseEventData& eventData) {}
    virtual void OnUpdateSelected(BaseEventData& eventData) {}
};

ORVANE_REFLECT(EventTrigger) { b.template Base<UIBehaviour>(); }

}  // namespace Platform
