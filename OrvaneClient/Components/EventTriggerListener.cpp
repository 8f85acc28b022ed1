/*
 * Registers the listener type and implements Get through EngineExtend, so repeated calls for one
 * object share its listener.
 */
#include "OrvaneClient/Components/EventTriggerListener.h"

#include "OrvaneClient/Extend/EngineExtend.h"

namespace OrvaneClient {

ORVANE_REGISTER(EventTriggerListener);

Platform::Ref<EventTriggerListener> EventTriggerListener::Get(const Platform::Ref<Platform::SceneObject>& go) {
    return EngineExtend::GetOrAddComponent<EventTriggerListener>(go);
}

}  // namespace OrvaneClient
