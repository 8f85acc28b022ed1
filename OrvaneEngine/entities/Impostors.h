#pragma once
// The impostor atlas and the impostor snapshot runner, each made on first use. Pausing the runner
// also deactivates its scene object and switches its camera off.
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class ImpostorSnapshotAtlas : public IImpostorRunner {
public:
    static ImpostorSnapshotAtlas* Instance();
    void Pause() override { m_bPause = true; }
    void Continue() override { m_bPause = false; }
    bool IsPaused() const override { return m_bPause; }

private:
    bool m_bPause = false;
};

class ImpostorSnapshotUtils : public Platform::Behaviour, public IImpostorRunner {
public:
    static ImpostorSnapshotUtils* Instance();
    void Pause() override;
    void Continue() override;
    bool IsPaused() const override { return m_bPause; }
    Platform::Ref<Platform::Camera> camera() const { return m_camera; }

private:
    bool m_bPause = false;
    Platform::Ref<Platform::Camera> m_camera;
};
ORVANE_REFLECT(ImpostorSnapshotUtils) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
