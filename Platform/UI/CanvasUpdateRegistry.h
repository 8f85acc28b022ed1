#pragma once
// The canvas stage's rebuild lists: elements marked since the last frame are rebuilt once, in
// the canvas stage of PostLateUpdate. Layout rebuilds run first (stages Prelayout, Layout,
// PostLayout), then the rectangles are laid out (size changes noticed), then graphic rebuilds
// (stages PreRender, LatePreRender). An element marked again while the lists run waits for the
// next frame; one destroyed meanwhile is skipped.
#include <unordered_set>
#include <vector>

namespace Platform {

enum class CanvasUpdate { Prelayout, Layout, PostLayout, PreRender, LatePreRender };

class ICanvasElement {
public:
    virtual ~ICanvasElement() = default;
    virtual void RebuildFor(CanvasUpdate stage) = 0;
    // Skipped (and dropped) when false at rebuild time.
    virtual bool IsRebuildable() const = 0;
};

class CanvasUpdateRegistry {
public:
    // Each element is listed once until its rebuild; false when it already was.
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    // The frame's rebuild: layout lists, the canvases' rectangles, graphic lists.
    static void PerformUpdate();
    // Listed and not yet rebuilt (tests).
    static int pendingLayoutCount();
    static int pendingGraphicCount();
};

}  // namespace Platform
