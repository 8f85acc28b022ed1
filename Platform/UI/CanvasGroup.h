#pragma once
// A group's switches over the UI objects under it: the opacity as a value the fades tween
// (nothing in this layer draws with it), whether they take input, whether their graphics stop
// the pointer. The effective switches combine every group from the object up, stopping after
// the first object with a group that ignores its parents.
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The groups on `object` and above it, combined (true without any group).
    static bool IsInteractable(const SceneObject* object);
    static bool BlocksRaycasts(const SceneObject* object);
};

ORVANE_REFLECT(CanvasGroup) {
    b.template Base<Component>();
    b.Field(ORVANE_F(alpha), Reflect::Saved);
    b.Field(ORVANE_F(interactable), Reflect::Saved);
    b.Field(ORVANE_F(blocksRaycasts), Reflect::Saved);
    b.Field(ORVANE_F(ignoreParentGroups), Reflect::Saved);
}

}  // namespace Platform
