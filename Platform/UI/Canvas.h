#pragma once
// Canvases: the root of a screen's UI objects. Only the screen-space overlay is modelled: a root
// canvas covers the screen (Platform/App's Screen) divided by its scale factor, centred on its
// object's origin; nothing is drawn. Canvases below another canvas count as part of it.
#include <vector>

#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
ORVANE_REFLECT_ENUM(RenderMode) {
    b.Member("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay);
    b.Member("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera);
    b.Member("WorldSpace", RenderMode::WorldSpace);
}

class Canvas : public Behaviour {
public:
    Canvas();
    Canvas(const Canvas& other);
    ~Canvas() override;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher is drawn later, on top

    // The scaler's factor when the object has an enabled CanvasScaler, else 1.
    float scaleFactor() const;
    // No canvas above it.
    bool isRootCanvas() const;
    // The screen in canvas units, around the pivot of the object's RectTransform (the centre
    // when it has none).
    Rect rect() const;

    // Active, enabled root canvases in hierarchy order (active scene first).
    static std::vector<Ref<Canvas>> RootCanvases();
    // Lays out every RectTransform below the root canvases (the frame's canvas rebuild).
    static void ForceUpdateCanvases();
};

ORVANE_REFLECT(Canvas) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(renderMode), Reflect::Saved);
    b.Field(ORVANE_F(sortingOrder), Reflect::Saved);
}

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
ORVANE_REFLECT_ENUM(ScaleMode) {
    b.Member("ConstantPixelSize", ScaleMode::ConstantPixelSize);
    b.Member("ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize);
}
// How the two ratios of screen to reference combine: Expand takes the smaller (the reference
// fits inside the screen), Shrink the larger.
enum class ScreenMatchMode { Expand, Shrink };
ORVANE_REFLECT_ENUM(ScreenMatchMode) {
    b.Member("Expand", ScreenMatchMode::Expand);
    b.Member("Shrink", ScreenMatchMode::Shrink);
}

class CanvasScaler : public Behaviour {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    Vec2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;

    // 1 for a constant pixel size or a reference side that is not positive.
    float scaleFactor() const;
};

ORVANE_REFLECT(CanvasScaler) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(uiScaleMode), Reflect::Saved);
    b.Field(ORVANE_F(referenceResolution), Reflect::Saved);
    b.Field(ORVANE_F(screenMatchMode), Reflect::Saved);
}

// Lets the pointer reach the canvas's graphics (a canvas without one is never hit).
class GraphicRaycaster : public Behaviour {
public:
    bool ignoreReversedGraphics = true;  // skip graphics turned away from the viewer
};

ORVANE_REFLECT(GraphicRaycaster) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(ignoreReversedGraphics), Reflect::Saved);
}

}  // namespace Platform
