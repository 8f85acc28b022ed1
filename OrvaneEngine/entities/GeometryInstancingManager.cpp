#include "OrvaneEngine/entities/GeometryInstancingManager.h"

namespace OrvaneEngine {

namespace {
Platform::Ref<GeometryInstancingManager>& Kept() {
    static Platform::Ref<GeometryInstancingManager> kept;
    return kept;
}
}  // namespace

GeometryInstancingManager* GeometryInstancingManager::Instance() {
    auto& kept = Kept();
    if (!kept) {
        auto object = Platform::SceneObject::Create("GeometryInstancingManager");
        Platform::DontDestroyOnLoad(object);
        kept = object->AddComponent<GeometryInstancingManager>();
    }
    return kept.get();
}

void GeometryInstancingManager::ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) {
    ++m_nManualRenders;
    m_bLastShadowCaster = ShadowCaster;
    m_lastCamera = camera ? camera : Platform::Camera::main();
}

bool GeometryInstancingManager::IsObjectActive() const {
    auto object = gameObject();
    return object && object->activeSelf();
}

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::GeometryInstancingManager);
