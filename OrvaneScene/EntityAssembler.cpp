/*
 * Carries entities from the scan thread's two queues to instantiated objects on the main thread.
 * Update handles releases, then starts loads, whose completion callback fills mLocalEntityIOQueue
 * for UpdateInstantiate. m_nWaitLoadNum covers an entity from the start of its load until it is
 * taken for instantiation.
 */
#include "OrvaneScene/EntityAssembler.h"

#include <algorithm>

namespace OrvaneEngine {

EntityAssembler::EntityAssembler(EntityResLoader* loader)
    : m_loader(loader), m_LoadAssetEnd([this](const std::shared_ptr<OVEntity>& e) { LoadAssetEndCallBack(e); }) {}

void EntityAssembler::Update(float deltaTime) {
    // Releases go first, so an entity let go and wanted again within one step ends up loading.
    mLocalEntityUnLoadQueue = &mEntityUnLoadQueue.Switch();
    while (!mLocalEntityUnLoadQueue->empty()) {
        auto entity = std::move(mLocalEntityUnLoadQueue->front());
        mLocalEntityUnLoadQueue->pop_front();
        if (!entity) continue;
        entity->UnLoad();
        m_ReleasedThisStep.insert(entity.get());
    }
    mLocalEntityInstantiateIOQueue = &mEntityInstantiateIOQueue.Switch();
    while (!mLocalEntityInstantiateIOQueue->empty()) {
        auto entity = std::move(mLocalEntityInstantiateIOQueue->front());
        mLocalEntityInstantiateIOQueue->pop_front();
        if (!entity) continue;
        // Entered and left again before this step: loading it now would leave it wanted with no
        // scan result that could ever release it.
        if (entity->nLoaded.load() == 0 && m_ReleasedThisStep.count(entity.get())) continue;
        ++m_nWaitLoadNum;
        entity->Load(m_loader, m_LoadAssetEnd);
    }
    m_ReleasedThisStep.clear();
    UpdateInstantiate(deltaTime);
}

void EntityAssembler::UpdateInstantiate(float deltaTime) {
    // With 120 entities waiting and a limit of 50, three calls take 50, 50 and 20.
    int n = std::min(static_cast<int>(std::min<size_t>(mLocalEntityIOQueue.size(), 1u << 30)), m_nMaxInstantiateNum);
    for (int i = 0; i < n; ++i) {
        auto entity = std::move(mLocalEntityIOQueue.front());
        mLocalEntityIOQueue.pop_front();
        if (entity) entity->InstantiateObj();
        --m_nWaitLoadNum;
    }
}

}  // namespace OrvaneEngine
