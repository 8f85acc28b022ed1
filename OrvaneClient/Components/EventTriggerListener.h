#pragma once
// Forwards the UI event system's pointer and selection events of one object to delegates that
// take that object (the event data are not passed on).
#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/EventTrigger.h"

namespace OrvaneClient {

class EventTriggerListener : public Platform::EventTrigger {
public:
    using VoidDelegate = OrvaneEngineCore::CallBack<Platform::Ref<Platform::SceneObject>>;

    VoidDelegate onClick;
    VoidDelegate onDown;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VoidDelegate onUp;
    VoidDelegate onSelect;
    VoidDelegate onUpdateSelect;

    // The listener on the object, added when it has none.
    static Platform::Ref<EventTriggerListener> Get(const Platform::Ref<Platform::SceneObject>& go);

    void OnPointerEnter(Platform::PointerEventData& eventData) override { Call(onEnter); }
    void OnPointerExit(Platform::PointerEventData& eventData) override { Call(onExit); }
    void OnPointerDown(Platform::PointerEventData& eventData) override { Call(onDown); }
    void OnPointerUp(Platform::PointerEventData& eventData) override { Call(onUp); }
    void OnPointerClick(Platform::PointerEventData& eventData) override { Call(onClick); }
    void OnUpdateSelected(Platform::BaseEventData& eventData) override { Call(onUpdateSelect); }
    void OnSelect(Platform::BaseEventData& eventData) override { Call(onSelect); }

private:
    void Call(const VoidDelegate& d) {
        if (d) d(gameObject());
    }
};

ORVANE_REFLECT(EventTriggerListener) { b.template Base<Platform::EventTrigger>(); }

}  // namespace OrvaneClient
