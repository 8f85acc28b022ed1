/*
 * Connects the scene layer to the entity code through function slots in SceneLayers::Hooks();
 * Uninstall empties the same four slots. The makeEntity hook builds a new EntityManager per call
 * and passes ownership on, while the other three call Instance() when invoked, not at Install
 * time.
 */
#include "OrvaneEngine/entities/Entities.h"

#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/Impostors.h"

namespace OrvaneEngine::Entities {

void Install() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeEntity = [] { return std::make_unique<EntityManager>(); };
    hooks.instancedRenderer = []() -> IInstancedRenderer* { return GeometryInstancingManager::Instance(); };
    hooks.impostorAtlas = []() -> IImpostorRunner* { return ImpostorSnapshotAtlas::Instance(); };
    hooks.impostorSnapshot = []() -> IImpostorRunner* { return ImpostorSnapshotUtils::Instance(); };
}

void Uninstall() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeEntity = nullptr;
    hooks.instancedRenderer = nullptr;
    hooks.impostorAtlas = nullptr;
    hooks.impostorSnapshot = nullptr;
}

}  // namespace OrvaneEngine::Entities
