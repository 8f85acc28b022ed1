/*
 * Declares one callback for each kind of pointer gesture, passing the scene object concerned and
 * the event data. The callbacks return nothing, so an implementer has no result to hand back to
 * the caller.
 */
#pragma once
// The global pointer-logic hook: every gesture a listener fires, in one place.
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/EventTrigger.h"

class IKivUILogicInterface {
public:
    virtual ~IKivUILogicInterface() = default;
    // All eight callbacks are pure virtual, so a class interested in one gesture must still define
    // the rest, if only with empty bodies, before it can be instantiated.
    virtual void Receive_Click(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_LongPress(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Down(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Up(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Over(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Out(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Drag(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
    virtual void Receive_Swing(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) = 0;
};
