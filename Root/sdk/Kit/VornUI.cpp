/*
 * Builds the overlay canvas on demand and resets the transforms of objects put under it. The Init
 * templates call GetInstance first, parent their object to its canvas, and then call Place.
 */
#include "Root/sdk/Kit/VornUI.h"

#include "Platform/UI/Canvas.h"
#include "Root/sdk/Config/VornConfigManager.h"

namespace VornSpace {

VornUI& VornUI::GetInstance() {
    static VornUI root;
    instance = &root;
    if (root.rootCanvas) return root;
    // Read first: without the configuration asset this throws before anything is made.
    const bool landscape = VornConfigManager::Instance().IsLandscape();
    auto canvas = Platform::SceneObject::Create(ROOT_CANVAS_NAME);
    Platform::DontDestroyOnLoad(canvas);
    canvas->transform()->localPosition = {};
    canvas->transform()->localScale = {1, 1, 1};
    auto c = canvas->AddComponent<Platform::Canvas>();
    c->renderMode = Platform::RenderMode::ScreenSpaceOverlay;
    c->sortingOrder = 20;
    auto scaler = canvas->AddComponent<Platform::CanvasScaler>();
    scaler->uiScaleMode = Platform::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = landscape ? Platform::Vec2{1280, 720} : Platform::Vec2{720, 1280};
    scaler->screenMatchMode = Platform::ScreenMatchMode::Expand;
    canvas->AddComponent<Platform::GraphicRaycaster>()->ignoreReversedGraphics = true;
    // Stored last, so a throw during the set-up leaves rootCanvas empty and the next call builds
    // the canvas again.
    root.rootCanvas = canvas;
    return root;
}

void VornUI::Place(const Platform::Ref<Platform::SceneObject>& object, bool dontDestroy) {
    if (dontDestroy) Platform::DontDestroyOnLoad(object);
    // These values are relative to the parent, so SetParent must come first.
    object->transform()->localPosition = {};
    object->transform()->localScale = {1, 1, 1};
}

}  // namespace VornSpace
