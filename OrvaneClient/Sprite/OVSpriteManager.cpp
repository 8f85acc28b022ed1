/*
 * Sorts sprites into one batch per material, creating a batch with its first sprite and disposing
 * of it with its last. Sprites join and leave by themselves; each LateUpdate then rewrites the
 * meshes of the batches.
 */
#include "OrvaneClient/Sprite/OVSpriteManager.h"

#include "OrvaneClient/Sprite/OVSprite.h"

namespace OrvaneClient {

ORVANE_REGISTER(OVSpriteManager);

Platform::Ref<OVSpriteManager> OVSpriteManager::Instance() {
    if (!_instance) _instance = Platform::SceneObject::Create("OVSpriteManager")->AddComponent<OVSpriteManager>();
    return _instance;
}

SpriteEntity* OVSpriteManager::EntityOf(const Platform::Material* material) const {
    if (!material) return nullptr;
    auto it = _entitys.find(material->GetInstanceID());
    return it == _entitys.end() ? nullptr : it->second.get();
}

void OVSpriteManager::AddSprite(OVSprite* sprite) {
    const auto& material = sprite->Material();
    if (!material) return;
    // operator[] inserts an empty slot for a new material, which the block below fills.
    auto& entity = _entitys[material->GetInstanceID()];
    if (!entity) {
        entity = std::make_unique<SpriteEntity>(material);
        entity->Entity->SetParent(gameObject(), false);
        // The first sprite decides the layer of the whole batch; later ones do not change it.
        entity->Entity->layer = sprite->owner()->layer;
    }
    entity->AddSprite(sprite);
}

void OVSpriteManager::RemoveSprite(OVSprite* sprite) {
    const auto& material = sprite->Material();
    if (!material) return;
    auto it = _entitys.find(material->GetInstanceID());
    if (it == _entitys.end()) return;
    it->second->RemoveSprite(sprite);
    if (it->second->Count() > 0) return;
    // Ownership moves out before the erase, so the map no longer lists the batch while it is being
    // disposed of.
    auto entity = std::move(it->second);
    _entitys.erase(it);
    entity->Dispose();
}

void OVSpriteManager::LateUpdate() {
    for (auto& [id, entity] : _entitys) entity->Refresh();
}

void OVSpriteManager::OnDestroy() {
    // The batches' objects go with the manager's; their meshes are freed here.
    for (auto& [id, entity] : _entitys) entity->Dispose();
    _entitys.clear();
}

}  // namespace OrvaneClient
