#pragma once
// The extra point lights' manager, as the graphics manager's environment refresh calls it. The
// lights themselves are not in this build yet: every call does nothing.
#include "OrvaneEngine/scene/OVScene.h"

namespace OrvaneEngine {

class MultiLightManager {
public:
    static MultiLightManager& Instance() {
        static MultiLightManager instance;
        return instance;
    }
    void SetEnable(bool bEnable) { (void)bEnable; }
    // Asks for the lights to be gathered again on the next frame step.
    static void NeedRefuse() {}
    // The frame step over the active scene.
    void Update(OVScene& scene) { (void)scene; }
};

}  // namespace OrvaneEngine
