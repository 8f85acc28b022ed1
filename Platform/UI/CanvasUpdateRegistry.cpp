/*
 * Keeps two process-wide lists of marked UI elements, one for layout and one for graphics, and
 * rebuilds both in PerformUpdate. Marking appends to a list's order; a run first swaps that into a
 * working list, so a rebuild can mark elements without disturbing the loop. The lists hold raw
 * pointers and own nothing, so an element has to unregister before it is destroyed.
 */
#include "Platform/UI/CanvasUpdateRegistry.h"

#include <algorithm>

#include "Platform/UI/Canvas.h"

namespace Platform {

namespace {

struct Queue {
    std::vector<ICanvasElement*> order;
    std::unordered_set<ICanvasElement*> listed;
    std::vector<ICanvasElement*> working;  // the list being rebuilt (storage kept)

    bool Add(ICanvasElement* e) {
        if (!e || !listed.insert(e).second) return false;
        order.push_back(e);
        return true;
    }
    void Remove(ICanvasElement* e) {
        // Entries are nulled, not erased, so indices stay valid for a Run in progress. The working
        // list is searched even for an unlisted element, because Take has already emptied the set.
        if (listed.erase(e)) std::replace(order.begin(), order.end(), e, static_cast<ICanvasElement*>(nullptr));
        std::replace(working.begin(), working.end(), e, static_cast<ICanvasElement*>(nullptr));
    }
    // Takes the list; what is marked from now on goes to the next rebuild.
    void Take() {
        working.clear();
        std::swap(working, order);
        listed.clear();
    }
    void Run(std::initializer_list<CanvasUpdate> stages) {
        Take();
        // Each stage covers the whole list before the next starts: A and B get Prelayout, then A
        // and B get Layout.
        for (CanvasUpdate stage : stages)
            for (size_t i = 0; i < working.size(); ++i) {  // by index: a rebuild may drop an element
                ICanvasElement* e = working[i];
                if (e && e->IsRebuildable()) e->RebuildFor(stage);
            }
        working.clear();
    }
};

struct Registry {
    Queue layout, graphics;
    bool rebuildingLayout = false, rebuildingGraphics = false;
};

Registry& R() {
    // Never destroyed: graphics torn down with other statics at exit still unregister here.
    static auto* r = new Registry;
    return *r;
}

}  // namespace

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* e) { return R().layout.Add(e); }
bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* e) { return R().graphics.Add(e); }
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* e) {
    R().layout.Remove(e);
    R().graphics.Remove(e);
}
bool CanvasUpdateRegistry::IsRebuildingLayout() { return R().rebuildingLayout; }
bool CanvasUpdateRegistry::IsRebuildingGraphics() { return R().rebuildingGraphics; }
int CanvasUpdateRegistry::pendingLayoutCount() { return static_cast<int>(R().layout.listed.size()); }
int CanvasUpdateRegistry::pendingGraphicCount() { return static_cast<int>(R().graphics.listed.size()); }

void CanvasUpdateRegistry::PerformUpdate() {
    Registry& r = R();
    if (r.rebuildingLayout || r.rebuildingGraphics) return;  // a rebuild asked from inside one
    r.rebuildingLayout = true;
    r.layout.Run({CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout});
    r.rebuildingLayout = false;
    // Sits between the two runs: a graphic marked by the layout run or by this call is still
    // rebuilt below, as the graphics list is taken only then.
    Canvas::ForceUpdateCanvases();
    r.rebuildingGraphics = true;
    r.graphics.Run({CanvasUpdate::PreRender, CanvasUpdate::LatePreRender});
    r.rebuildingGraphics = false;
}

}  // namespace Platform
