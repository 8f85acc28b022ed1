#include "OrvaneScene/EntityAssembler.h"

#include <algorithm>

namespace OrvaneEngine {

EntityAssembler::EntityAssembler(EntityResLoader* loader)
    : m_loader(loader), m_LoadAssetEnd([this](const std::shared_ptr<OVEntity>& e) { LoadAssetEndCallBack(e); }) {}

void EntityAssembler::Update(float deltaTime) {
    mLocalEntityUnLoadQueue = &mEntityUnLoadQueue.Switch();
    while (!mLocalEntityUnLoadQueue->empty()) {
        auto entity = std::move(mLocalEntityUnLoadQueue->front());
        mLocalEntityUnLoadQueue->pop_front();
        if (entity) entity->UnLoad();
    }
    mLocalEntityInstantiateIOQueue = &mEntityInstantiateIOQueue.Switch();
    while (!mLocalEntityInstantiateIOQueue->empty()) {
        auto entity = std::move(mLocalEntityInstantiateIOQueue->front());
        mLocalEntityInstantiateIOQueue->pop_front();
        if (!entity) continue;
        ++m_nWaitLoadNum;
        entity->Load(m_loader, m_LoadAssetEnd);
    }
    UpdateInstantiate(deltaTime);
}

void EntityAssembler::UpdateInstantiate(float deltaTime) {
    int n = std::min(static_cast<int>(std::min<size_t>(mLocalEntityIOQueue.size(), 1u << 30)), m_nMaxInstantiateNum);
    for (int i = 0; i < n; ++i) {
        auto entity = std::move(mLocalEntityIOQueue.front());
        mLocalEntityIOQueue.pop_front();
        if (entity) entity->InstantiateObj();
        --m_nWaitLoadNum;
    }
}

}  // namespace OrvaneEngine
