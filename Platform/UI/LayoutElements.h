#pragma once
// What the layout rebuild asks of a UI object: its sizes (ILayoutElement, answered by graphics
// such as Text and overridden by LayoutElement) and who sets a rectangle from them
// (ContentSizeFitter, in the layout rebuild).
#include "Platform/UI/CanvasUpdateRegistry.h"
#include "Platform/UI/UIBehaviour.h"

namespace Platform {

class RectTransform;

// Sizes in canvas units; -1 is "no value" for the flexible sizes and for LayoutElement's.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return 0; }
    virtual float preferredWidth() const { return 0; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return 0; }
    virtual float preferredHeight() const { return 0; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

// Overrides the sizes of the object's other layout elements (priority 1); -1 leaves one alone.
// With ignoreLayout the object takes no part in layouts.
class LayoutElement : public UIBehaviour, public ILayoutElement {
public:
    bool ignoreLayout = false;
    float minWidthValue = -1, minHeightValue = -1;
    float preferredWidthValue = -1, preferredHeightValue = -1;
    float flexibleWidthValue = -1, flexibleHeightValue = -1;
    int priority = 1;

    float minWidth() const override { return minWidthValue; }
    float preferredWidth() const override { return preferredWidthValue; }
    float flexibleWidth() const override { return flexibleWidthValue; }
    float minHeight() const override { return minHeightValue; }
    float preferredHeight() const override { return preferredHeightValue; }
    float flexibleHeight() const override { return flexibleHeightValue; }
    int layoutPriority() const override { return priority; }
};

ORVANE_REFLECT(LayoutElement) {
    b.template Base<UIBehaviour>();
    b.Field(ORVANE_F(ignoreLayout), Reflect::Saved);
    b.Field("minWidth", &LayoutElement::minWidthValue, Reflect::Saved);
    b.Field("minHeight", &LayoutElement::minHeightValue, Reflect::Saved);
    b.Field("preferredWidth", &LayoutElement::preferredWidthValue, Reflect::Saved);
    b.Field("preferredHeight", &LayoutElement::preferredHeightValue, Reflect::Saved);
    b.Field("flexibleWidth", &LayoutElement::flexibleWidthValue, Reflect::Saved);
    b.Field("flexibleHeight", &LayoutElement::flexibleHeightValue, Reflect::Saved);
    b.Field("layoutPriority", &LayoutElement::priority, Reflect::Saved);
}

// The object's size from the highest-priority layout element that has a value, per axis
// (0 when none has); what the rectangle is set to by a ContentSizeFitter.
struct LayoutUtility {
    // axis 0: width, 1: height.
    static float GetMinSize(const RectTransform& rect, int axis);
    static float GetPreferredSize(const RectTransform& rect, int axis);
};

enum class FitMode { Unconstrained, MinSize, PreferredSize };
ORVANE_REFLECT_ENUM(FitMode) {
    b.Member("Unconstrained", FitMode::Unconstrained);
    b.Member("MinSize", FitMode::MinSize);
    b.Member("PreferredSize", FitMode::PreferredSize);
}

// Sets its rectangle's size per axis to the object's minimum or preferred size, in the layout
// rebuild after it is enabled or a graphic beside it changes its layout.
class ContentSizeFitter : public UIBehaviour, public ICanvasElement {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    ~ContentSizeFitter() override;
    void SetLayoutDirty();
    void SetLayoutHorizontal();
    void SetLayoutVertical();
    void OnEnable() override { SetLayoutDirty(); }

    void RebuildFor(CanvasUpdate stage) override;
    bool IsRebuildable() const override { return isActiveAndEnabled(); }

private:
    void Fit(int axis, FitMode mode);
};

ORVANE_REFLECT(ContentSizeFitter) {
    b.template Base<UIBehaviour>();
    b.Field(ORVANE_F(horizontalFit), Reflect::Saved);
    b.Field(ORVANE_F(verticalFit), Reflect::Saved);
}

}  // namespace Platform
