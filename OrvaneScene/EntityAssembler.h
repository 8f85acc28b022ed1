#pragma once
// The main-thread half of entity streaming: releases the entities the scanner let go, starts
// the template loads of those it wants, and instantiates at most a set number per frame.
#include <deque>
#include <memory>
#include <unordered_set>

#include "OrvaneEngine/scene/Containers/ConcurrentQueue.h"
#include "OrvaneScene/OVEntity.h"

namespace OrvaneEngine {

class EntityAssembler {
public:
    using EntityQueue = ConcurrentQueue<std::shared_ptr<OVEntity>>;

    explicit EntityAssembler(EntityResLoader* loader);
    EntityAssembler(const EntityAssembler&) = delete;
    EntityAssembler& operator=(const EntityAssembler&) = delete;

    EntityResLoader* m_loader;
    int32_t m_nMaxInstantiateNum = 50;
    EntityQueue mEntityInstantiateIOQueue;
    EntityQueue mEntityUnLoadQueue;
    EntityQueue::Batch* mLocalEntityInstantiateIOQueue = nullptr;
    EntityQueue::Batch* mLocalEntityUnLoadQueue = nullptr;
    // Entities whose template arrived, waiting for instantiation. Main thread only.
    std::deque<std::shared_ptr<OVEntity>> mLocalEntityIOQueue;
    int32_t m_nWaitLoadNum = 0;

    // Scan thread.
    void AssembleEntity(const std::shared_ptr<OVEntity>& entity) { mEntityInstantiateIOQueue.Enqueue(entity); }
    void UnLoadEntity(const std::shared_ptr<OVEntity>& entity) { mEntityUnLoadQueue.Enqueue(entity); }

    // Main thread.
    void Update(float deltaTime);
    void UpdateInstantiate(float deltaTime);
    void LoadAssetEndCallBack(const std::shared_ptr<OVEntity>& entity) { mLocalEntityIOQueue.push_back(entity); }
    void SetMaxInstantiateNum(int32_t nNum) { m_nMaxInstantiateNum = nNum; }
    bool IsLoadOK() const { return m_nWaitLoadNum == 0; }
    int32_t GetWaitLoadNum() const { return m_nWaitLoadNum; }

private:
    // Entities released in this step: a load queued before their release is stale.
    std::unordered_set<const OVEntity*> m_ReleasedThisStep;
    // Made once, so starting a load allocates nothing.
    EntityCallback m_LoadAssetEnd;
};

}  // namespace OrvaneEngine
