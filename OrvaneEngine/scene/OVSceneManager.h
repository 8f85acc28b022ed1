#pragma once
// The scene registry's active-scene slot and its load setting; the registry itself grows here.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

// One loaded world, a behaviour on its scene object; `path` is its scene folder.
class OVScene : public Platform::Behaviour {
public:
    std::string path;
};
ORVANE_REFLECT(OVScene) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(path));
}

class OVSceneManager {
public:
    // World records load through IEngineIO::LoadAssetAsync while on, else LoadAsset.
    static bool loadConfigAsync;  // default true

    static Platform::Ref<OVScene> GetActiveScene() { return activeScene_; }
    static void SetActiveScene(Platform::Ref<OVScene> scene) { activeScene_ = std::move(scene); }

    // Installed by the authoring library: for a scene folder holding only the older records,
    // starts their conversion (the callback gets the record or null) and answers true; false when
    // the folder is not such a scene.
    using ConfigConversion =
        std::function<bool(const std::string& sceneDir, std::function<void(std::shared_ptr<OVSceneConfig>)> callback)>;
    static void SetConfigConversion(ConfigConversion conversion) { conversion_ = std::move(conversion); }
    static const ConfigConversion& configConversion() { return conversion_; }

private:
    static Platform::Ref<OVScene> activeScene_;
    static ConfigConversion conversion_;
};

}  // namespace OrvaneEngine
