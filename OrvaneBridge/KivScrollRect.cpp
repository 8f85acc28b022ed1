/*
 * Passes one eventData reference to the base class first and then to the listeners, who see its
 * changes.
 */
#include "OrvaneBridge/KivScrollRect.h"

ORVANE_REGISTER(KivScrollRect);

void KivScrollRect::OnBeginDrag(Platform::PointerEventData& eventData) {
    ScrollRect::OnBeginDrag(eventData);
    onBeginDragEngineEvent.Invoke(eventData);
}

void KivScrollRect::OnEndDrag(Platform::PointerEventData& eventData) {
    ScrollRect::OnEndDrag(eventData);
    onEndDragEngineEvent.Invoke(eventData);
}
