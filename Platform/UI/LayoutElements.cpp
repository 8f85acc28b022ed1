/*
 * Answers size queries by scanning the components beside a RectTransform, and lets
 * ContentSizeFitter write the answers into sizeDelta. SetLayoutDirty only registers the fitter;
 * the work happens when RebuildFor is called with the Layout stage, width before height, so a
 * height that depends on the width is measured after the new width is set. The destructor
 * unregisters the fitter because the registry was handed its raw pointer.
 */
#include "Platform/UI/LayoutElements.h"

#include "Platform/UI/RectTransform.h"

namespace Platform {

ORVANE_REGISTER(LayoutElement);
ORVANE_REGISTER(ContentSizeFitter);

namespace {
// The value of the highest layoutPriority wins, and the largest among equals. Negative values do
// not compete, so a preferred size of 80 at priority 0 loses to 120 at priority 1 but stands
// against -1 there.
float Size(const RectTransform& rect, int axis, bool preferred) {
    const SceneObject* o = rect.owner();
    if (!o) return 0;
    for (const auto& c : o->components())
        if (auto* e = dynamic_cast<LayoutElement*>(c.get()); e && e->ignoreLayout && e->isActiveAndEnabled()) return 0;
    float best = -1, minimum = 0;
    int priority = -1000000;
    for (const auto& c : o->components()) {
        auto* e = dynamic_cast<ILayoutElement*>(c.get());
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!e || (b && !b->isActiveAndEnabled())) continue;
        // Runs before the getters below, so an element can compute its sizes here and merely
        // return them there.
        if (axis == 0) e->CalculateLayoutInputHorizontal();
        else e->CalculateLayoutInputVertical();
        const float m = axis == 0 ? e->minWidth() : e->minHeight();
        const float p = axis == 0 ? e->preferredWidth() : e->preferredHeight();
        const float v = preferred ? p : m;
        if (m >= 0 && e->layoutPriority() >= priority) minimum = m;
        if (v < 0) continue;
        if (e->layoutPriority() > priority || (e->layoutPriority() == priority && v > best)) {
            priority = e->layoutPriority();
            best = v;
        }
    }
    if (best < 0) return 0;
    // A preferred size under the minimum is raised to it: one element with preferred 50 and
    // minimum 80 gives 80.
    return preferred && best < minimum ? minimum : best;
}
}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) { return Size(rect, axis, false); }
float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) { return Size(rect, axis, true); }

ContentSizeFitter::~ContentSizeFitter() { CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this); }

void ContentSizeFitter::SetLayoutDirty() { CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this); }

void ContentSizeFitter::RebuildFor(CanvasUpdate stage) {
    if (stage != CanvasUpdate::Layout) return;
    SetLayoutHorizontal();
    SetLayoutVertical();
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0, horizontalFit); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1, verticalFit); }

void ContentSizeFitter::Fit(int axis, FitMode mode) {
    if (mode == FitMode::Unconstrained || !owner()) return;
    auto rect = owner()->GetComponent<RectTransform>();
    if (!rect) return;
    const float want = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                                : LayoutUtility::GetPreferredSize(*rect, axis);
    // The size with the current anchors: only sizeDelta moves.
    const Rect now = rect->rect();
    // Adding the difference keeps the share that comes from the anchors: with 100 from anchors and
    // sizeDelta 20, a wanted 150 adds 30 and sizeDelta becomes 50.
    if (axis == 0) rect->sizeDelta.x += want - now.width;
    else rect->sizeDelta.y += want - now.height;
}

}  // namespace Platform
