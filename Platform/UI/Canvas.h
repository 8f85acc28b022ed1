#pragma once
// Canvases: the root of a screen's UI objects; nothing is drawn. A root overlay canvas covers the
// screen (Platform/App's Screen) divided by its scale factor, centred on its object's origin. A
// camera canvas with a camera covers the camera's pixel rect the same way and the rebuild places
// it on the camera's plane; without a camera it acts as an overlay. A world canvas is its own
// RectTransform's rectangle, placed by its transform. Canvases below another canvas count as part
// of it; they sort with it unless they override the sorting.
#include <vector>

#include "Platform/Graphics/Camera.h"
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

// Extra vertex data a canvas's meshes carry (flags).
enum class AdditionalCanvasShaderChannels : uint32_t {
    None = 0,
    TexCoord1 = 1,
    TexCoord2 = 2,
    TexCoord3 = 4,
    Normal = 8,
    Tangent = 16,
};
inline AdditionalCanvasShaderChannels operator|(AdditionalCanvasShaderChannels a, AdditionalCanvasShaderChannels b) {
    return static_cast<AdditionalCanvasShaderChannels>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
ORVANE_REFLECT_ENUM(AdditionalCanvasShaderChannels) {
    b.Member("None", AdditionalCanvasShaderChannels::None);
    b.Member("TexCoord1", AdditionalCanvasShaderChannels::TexCoord1);
    b.Member("TexCoord2", AdditionalCanvasShaderChannels::TexCoord2);
    b.Member("TexCoord3", AdditionalCanvasShaderChannels::TexCoord3);
    b.Member("Normal", AdditionalCanvasShaderChannels::Normal);
    b.Member("Tangent", AdditionalCanvasShaderChannels::Tangent);
    b.Flags();
}

class Canvas : public Behaviour {
public:
    Canvas();
    Canvas(const Canvas& other);
    ~Canvas() override;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher is drawn later, on top
    Ref<Camera> worldCamera;    // the camera of a camera canvas; the ray's camera of a world canvas
    float planeDistance = 100;  // from the camera to a camera canvas's plane
    bool overrideSorting = false;  // a nested canvas sorts by its own sortingOrder
    AdditionalCanvasShaderChannels additionalShaderChannels = AdditionalCanvasShaderChannels::None;

    // The scaler's factor when the object has an enabled CanvasScaler, else 1.
    float scaleFactor() const;
    // No canvas above it.
    bool isRootCanvas() const;
    // The topmost canvas from this one up (itself for a root).
    Canvas* rootCanvas() const;
    // The camera's pixel rect for a camera canvas with a camera, else the screen.
    Rect pixelRect() const;
    // A camera canvas with a camera (else it acts as an overlay).
    bool isCameraCanvas() const { return renderMode == RenderMode::ScreenSpaceCamera && worldCamera; }
    // The order the pointer and the drawing sort by: its own for a root or an override, else
    // the order of the canvas above it.
    int sortingOrderInUse() const;
    // The camera whose ray reaches the canvas: the camera of a camera canvas, the world camera or
    // the main camera for a world canvas, null for an overlay.
    Ref<Camera> eventCamera() const;
    // The pixel rect (the screen for a world canvas) in canvas units, around the pivot of the
    // object's RectTransform (the centre when it has none); a world canvas's own rectangle.
    Rect rect() const;
    // Puts a camera canvas on its camera's plane (the rebuild does it for every root).
    void PlaceOnCamera();
    // A point of `element`'s local space moved onto the nearest whole screen pixel of its root
    // canvas (overlay and camera canvases); a world canvas, or no element, keeps it.
    Vec2 PixelAdjustPoint(const Vec2& point, const Transform* element) const;

    // Active, enabled root canvases in hierarchy order (active scene first).
    static std::vector<Ref<Canvas>> RootCanvases();
    // The same into `out` (cleared first; its storage is reused).
    static void RootCanvases(std::vector<Ref<Canvas>>& out);
    // Lays out every RectTransform below the root canvases (part of the frame's canvas rebuild,
    // CanvasUpdateRegistry); a rectangle whose size changed tells the graphics beside it
    // (OnRectTransformDimensionsChange).
    static void ForceUpdateCanvases();
};

ORVANE_REFLECT(Canvas) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(renderMode), Reflect::Saved);
    b.Field(ORVANE_F(sortingOrder), Reflect::Saved);
    b.Field(ORVANE_F(worldCamera), Reflect::Saved);
    b.Field(ORVANE_F(planeDistance), Reflect::Saved);
    b.Field(ORVANE_F(overrideSorting), Reflect::Saved);
    b.Field(ORVANE_F(additionalShaderChannels), Reflect::Saved);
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
