#include "OrvaneEngine/entities/Impostors.h"

namespace OrvaneEngine {

ImpostorSnapshotAtlas* ImpostorSnapshotAtlas::Instance() {
    static ImpostorSnapshotAtlas atlas;
    return &atlas;
}

ImpostorSnapshotUtils* ImpostorSnapshotUtils::Instance() {
    static Platform::Ref<ImpostorSnapshotUtils> kept;
    if (!kept) {
        auto object = Platform::SceneObject::Create("ImpostorSnapshotUtils");
        Platform::DontDestroyOnLoad(object);
        kept = object->AddComponent<ImpostorSnapshotUtils>();
        kept->m_camera = object->AddComponent<Platform::Camera>();
    }
    return kept.get();
}

void ImpostorSnapshotUtils::Pause() {
    m_bPause = true;
    if (auto object = gameObject()) object->SetActive(false);
    if (auto* cam = m_camera.get()) cam->enabled(false);
}

void ImpostorSnapshotUtils::Continue() {
    m_bPause = false;
    if (auto object = gameObject()) object->SetActive(true);
    if (auto* cam = m_camera.get()) cam->enabled(true);
}

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::ImpostorSnapshotUtils);
