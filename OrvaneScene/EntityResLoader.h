#pragma once
// The base of the entity loader: the two block queues from the scan thread to the main thread.
// A bare loader queues blocks that nothing ever loads; the concrete loader reads the files.
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Containers/ConcurrentQueue.h"
#include "OrvaneScene/MapBlock.h"

namespace OrvaneEngine {

class EntityResLoader {
public:
    using BlockQueue = ConcurrentQueue<std::shared_ptr<MapBlock>>;

    EntityResLoader() = default;
    virtual ~EntityResLoader() = default;
    EntityResLoader(const EntityResLoader&) = delete;
    EntityResLoader& operator=(const EntityResLoader&) = delete;

    BlockQueue mMapBlockQueue;
    BlockQueue::Batch* mLocalMapBlockQueue = nullptr;
    // Every block reports back to the first callback given.
    BlockDataCallBack mBlockDataCallBack;
    BlockQueue mMapBlockQueue_Unload;
    BlockQueue::Batch* mLocalMapBlockQueue_Unload = nullptr;

    // Scan thread.
    virtual void LoadBlockAsync(const std::shared_ptr<MapBlock>& block, const BlockDataCallBack& callback);
    virtual void UnloadBlockAsync(const std::shared_ptr<MapBlock>& block);
    // The entities of an arrived file; null when it declares none.
    virtual std::shared_ptr<EntityList> DealBlockData(const MapBlockData& data) { return nullptr; }
    virtual void LoadBlock(const std::shared_ptr<MapBlock>& block, const BlockDataCallBack& callback) {}
    virtual void SaveBlock(const std::shared_ptr<MapBlock>& block) {}
    virtual void Update(float deltaTime) {}
    virtual void LoadEntityAsync(const std::shared_ptr<OVEntity>& entity, const std::string& resPath) {}
    virtual void UnLoadEntityAsset(const std::string& resPath) {}
    virtual void ClearAll() {}

    // Main thread: takes each queue's pending batch once the one taken before is drained.
    void SwitchBuffer();
};

}  // namespace OrvaneEngine
