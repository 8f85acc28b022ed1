/*
 * Creates the pool manager, publishes the root transform and empties the default pool on request.
 */
#include "OrvaneClient/Pools/ResourcesManagerobs.h"

namespace OrvaneClient {

ORVANE_REGISTER(ResourcesManagerobs);

void ResourcesManagerobs::Awake() { Platform::DontDestroyOnLoad(gameObject()); }

void ResourcesManagerobs::Init(const OrvaneEngineCore::CallBack<>& next) {
    TransformRoot = GetComponent<Platform::Transform>();
    PoolMg = std::make_shared<PoolManager>();
    // Runs last, so next can already use TransformRoot and PoolMg.
    if (next) next();
}

void ResourcesManagerobs::CleanPoolManager() {
    if (PoolMg) PoolMg->CleanPool(PoolManager::DEFAULTPOOL);
}

}  // namespace OrvaneClient
