/*
 * Keeps a sprite in its material's batch while it is enabled, and takes it out on disable or
 * destroy.
 */
#include "OrvaneClient/Sprite/OVSprite.h"

#include "OrvaneClient/Sprite/OVSpriteManager.h"

namespace OrvaneClient {

ORVANE_REGISTER(OVSprite);

void OVSprite::Material(std::shared_ptr<Platform::Material> material) {
    if (material == _material) return;
    if (!isActiveAndEnabled()) {
        _material = std::move(material);
        return;
    }
    // Must precede the assignment: the manager finds the old batch through the sprite's current
    // material.
    Leave();
    _material = std::move(material);
    if (_material) OVSpriteManager::Instance()->AddSprite(this);
}

void OVSprite::OnEnable() {
    if (_material) OVSpriteManager::Instance()->AddSprite(this);
}

void OVSprite::OnDisable() { Leave(); }
void OVSprite::OnDestroy() { Leave(); }

void OVSprite::Leave() {
    if (!_material) return;
    // Existing, not Instance, so teardown never creates a manager.
    if (auto manager = OVSpriteManager::Existing()) manager->RemoveSprite(this);
}

}  // namespace OrvaneClient
