#include "Platform/UI/CanvasGroup.h"

namespace Platform {

// Known by name from the start, like the other UI types (scene files and templates name it).
ORVANE_REGISTER(CanvasGroup);

namespace {
template <typename Switch>
bool Combined(const SceneObject* object, Switch on) {
    for (const SceneObject* o = object; o; o = o->parentPtr()) {
        bool stop = false;
        for (const auto& c : o->components()) {
            auto* g = dynamic_cast<const CanvasGroup*>(c.get());
            if (!g) continue;
            if (!on(*g)) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return true;
    }
    return true;
}
}  // namespace

bool CanvasGroup::IsInteractable(const SceneObject* object) {
    return Combined(object, [](const CanvasGroup& g) { return g.interactable; });
}

bool CanvasGroup::BlocksRaycasts(const SceneObject* object) {
    return Combined(object, [](const CanvasGroup& g) { return g.blocksRaycasts; });
}

}  // namespace Platform
