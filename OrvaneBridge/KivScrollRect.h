#pragma once
// The framework's scroll view: the platform's scroll view that tells listeners when a drag
// begins and ends, after its own handling (so the content and the drag state are already set).
#include "Platform/UI/ScrollRect.h"
#include "Platform/UI/UiEvent.h"

// Listeners get the pointer's data of the drag.
class KivScrollRectDragEvent : public Platform::UiEvent<Platform::PointerEventData&> {};

class KivScrollRect : public Platform::ScrollRect {
public:
    KivScrollRectDragEvent onBeginDragEngineEvent;
    KivScrollRectDragEvent onEndDragEngineEvent;

    void OnBeginDrag(Platform::PointerEventData& eventData) override;
    void OnEndDrag(Platform::PointerEventData& eventData) override;
};

ORVANE_REFLECT(KivScrollRect) { b.template Base<Platform::ScrollRect>(); }
