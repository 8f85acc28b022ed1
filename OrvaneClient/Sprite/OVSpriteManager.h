#pragma once
// The batches of the current scene: one SpriteEntity per material, below the manager's object
// "OVSpriteManager" (made at the scene's root on first use, not kept across scene changes).
// Their meshes are refreshed in world space every frame, after the behaviours' Update.
#include <map>
#include <memory>

#include "OrvaneClient/Sprite/SpriteEntity.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class OVSprite;

class OVSpriteManager : public Platform::Behaviour {
public:
    static constexpr int DEFAULT_SPRITE_BUFFER_COUNT = 8;

    OVSpriteManager() = default;
    // A copy starts without batches: they belong to the sprites' enabling.
    OVSpriteManager(const OVSpriteManager& other) : Platform::Behaviour(other) {}

    // The manager, made with its object when there is none.
    static Platform::Ref<OVSpriteManager> Instance();
    // The manager when one lives; never makes one (leaving a batch needs none).
    static Platform::Ref<OVSpriteManager> Existing() { return _instance; }

    void AddSprite(OVSprite* sprite);
    void RemoveSprite(OVSprite* sprite);
    // The batch of that material, or null.
    SpriteEntity* EntityOf(const Platform::Material* material) const;
    int entityCount() const { return static_cast<int>(_entitys.size()); }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    static inline Platform::Ref<OVSpriteManager> _instance;
    // By the material's instance id, so the refresh order never depends on addresses.
    std::map<int, std::unique_ptr<SpriteEntity>> _entitys;
};

ORVANE_REFLECT(OVSpriteManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneClient
