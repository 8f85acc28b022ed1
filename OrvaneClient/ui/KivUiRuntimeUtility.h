#pragma once
// Builds UI hierarchies at run time, in place of saved templates.
#include "Platform/Scene/SceneObject.h"

namespace Platform {
class Camera;
class Image;
class RectTransform;
class ScrollRect;
class Text;
class Button;
}  // namespace Platform
class KivScrollRect;

class KivUiRuntimeUtility {
public:
    // The UI root "KivUIManager" with its camera, the back, main and front camera canvases, the
    // background and render-target images, the stage with "MainLayer" and "TopLayer", and the
    // floating layers; everything on the UI layer 5. Plane distance 50 for an orthographic
    // camera, 100 for a perspective one.
    static Platform::Ref<Platform::SceneObject> CreatePrefab_KivUIManger(bool isOrthographicCamera);

    // An object "Camera" with a camera.
    static Platform::Ref<Platform::Camera> CreatePrefab_Camera();
    // Full stretch at the centre: pivot (0.5, 0.5), anchors (0, 0) to (1, 1), everything else 0.
    static Platform::Ref<Platform::RectTransform> ResetRectTransform(const Platform::Ref<Platform::RectTransform>& rect);

    // The layouts below take the parent (may be null: a root) and the placement: local and
    // anchored position (x, y), size delta (w, h), anchors and pivot. Every object is on layer 5.
#define KIV_PLACEMENT                                                                                        \
    const Platform::Ref<Platform::SceneObject>&parent, float x, float y, float w, float h, float anchorsMinX, \
        float anchorsMinY, float anchorsMaxX, float anchorsMaxY, float pivotX, float pivotY
    // A plain object with the platform's default name.
    static Platform::Ref<Platform::SceneObject> CreatePrefab_UIBase(KIV_PLACEMENT);
    static Platform::Ref<Platform::Text> CreatePrefab_Text(KIV_PLACEMENT);
    static Platform::Ref<Platform::Image> CreatePrefab_Image(KIV_PLACEMENT);
    static Platform::Ref<Platform::Button> CreatePrefab_Button(KIV_PLACEMENT);
    // Keeps the platform's default name: the layout has no name of its own.
    static Platform::Ref<Platform::ScrollRect> CreatePrefab_ScrollRect(KIV_PLACEMENT);
    static Platform::Ref<KivScrollRect> CreatePrefab_KivScrollRect(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_ImageMapping(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_NumFollow(KIV_PLACEMENT);
    // "BloodBar": "MColorL#" (the drain layer), "TColorL#" (the value layer), "ValueEcho#".
    static Platform::Ref<Platform::SceneObject> CreatePrefab_BloodBar(KIV_PLACEMENT);
    // "ProgressBar": "pgb_bg#" holding "pgb_fillArea#/pgb_fill#", "ValueEcho#" and "pgb_point#".
    static Platform::Ref<Platform::SceneObject> CreatePrefab_ProgressBar(KIV_PLACEMENT);
    // "TipBox": "bg#" and its fitted text "bg#/echo#".
    static Platform::Ref<Platform::SceneObject> CreatePrefab_TipBox(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_ListItem(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_ScrollList(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_GridPanel(KIV_PLACEMENT);
    // "ComboBox": "Background#", "SelectItemPos#", "ScrollListBackground#", the button
    // "InteractiveBtn#" and the list "ScrollList#", the children the combo box looks up.
    static Platform::Ref<Platform::SceneObject> CreatePrefab_ComboBox(KIV_PLACEMENT);
    static Platform::Ref<Platform::SceneObject> CreatePrefab_GridPanelItem(KIV_PLACEMENT);
#undef KIV_PLACEMENT
    static Platform::Ref<Platform::SceneObject> CreatePrefab_KivPage(const Platform::Ref<Platform::SceneObject>& parent);
    // "KivWindow" (its mask) with "Window#" and "Window#/closeBtn".
    static Platform::Ref<Platform::SceneObject> CreatePrefab_KivWindow(const Platform::Ref<Platform::SceneObject>& parent);
};
