#pragma once
// Builds UI hierarchies at run time, in place of saved templates.
#include "Platform/Scene/SceneObject.h"

class KivUiRuntimeUtility {
public:
    // The UI root "KivUIManager" with its camera, the back, main and front camera canvases, the
    // background and render-target images, the stage with "MainLayer" and "TopLayer", and the
    // floating layers; everything on the UI layer 5. Plane distance 50 for an orthographic
    // camera, 100 for a perspective one.
    static Platform::Ref<Platform::SceneObject> CreatePrefab_KivUIManger(bool isOrthographicCamera);
};
