#pragma once
// Pointer input on the canvases.
//
// Click(object) delivers a click to the first object, from the object up, with a click handler
// (Button, Toggle) or an enabled pointer-event trigger: every such trigger there gets it, then
// the first click handler, which takes it only when its object is active in the hierarchy and
// it is enabled and interactable; a refused click does nothing. Listeners run over a copy of
// their list, so a listener may destroy its own screen.
//
// The player's taps go through the hit test: the topmost raycast target under the screen point,
// by canvas sorting order, then hierarchy order (later is on top). A tap is queued and delivered
// in the PreUpdate stage of the next Player::Step as a press and a release of a pointer of its
// own, as the event system (EventSystem.h) delivers them: enter, down, up, click, exit.
#include <string_view>

#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/UI/EventTrigger.h"

namespace Platform {

// True when a handler took the click.
bool Click(const Ref<SceneObject>& object);
// Click on the child at path ("a/b") below root; false when there is none.
bool ClickPath(const Ref<SceneObject>& root, std::string_view path);
// One event to the enabled pointer-event triggers of the first object, from `object` up, that
// has any (its object active in the hierarchy); true when one got it. The pointer events carry
// `position` as both the current and the press position. A handler that throws is logged.
bool SendTriggerEvent(const Ref<SceneObject>& object, TriggerEvent kind, const Vec2& position = {});

class PointerInput {
public:
    // The object of the topmost raycast target at a screen point (pixels, origin at the
    // bottom left), or an empty Ref. Lays the canvases out first.
    static Ref<SceneObject> HitTest(const Vec2& screenPoint);
    // The topmost raycast target at a screen point, as the event system sees it, without laying
    // the canvases out; false when nothing is hit. Overlays map the point onto the canvas and each
    // graphic's plane along the view axis; camera and world canvases cast their camera's ray onto
    // each graphic's plane (a point outside the camera's pixel rect hits none of its graphics).
    // Graphics under a group that does not block raycasts are never hit.
    static bool Raycast(const Vec2& screenPoint, RaycastResult& result);
    // A tap at a screen point: a press and a release there in the next frame's PreUpdate stage
    // (its own pointer, with or without an EventSystem).
    static void Tap(const Vec2& screenPoint);
    // Drops taps not yet delivered (tests).
    static void Clear();
};

}  // namespace Platform
