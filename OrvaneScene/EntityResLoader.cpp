#include "OrvaneScene/EntityResLoader.h"

namespace OrvaneEngine {

void EntityResLoader::LoadBlockAsync(const std::shared_ptr<MapBlock>& block, const BlockDataCallBack& callback) {
    block->LoadState = 1;
    // Set before the block is queued: the main thread reads it only after taking a batch.
    if (!mBlockDataCallBack) mBlockDataCallBack = callback;
    mMapBlockQueue.Enqueue(block);
}

void EntityResLoader::UnloadBlockAsync(const std::shared_ptr<MapBlock>& block) {
    block->LoadState = 0;
    mMapBlockQueue_Unload.Enqueue(block);
}

void EntityResLoader::SwitchBuffer() {
    // Switch hands back a batch that still holds items unchanged.
    mLocalMapBlockQueue = &mMapBlockQueue.Switch();
    mLocalMapBlockQueue_Unload = &mMapBlockQueue_Unload.Switch();
}

}  // namespace OrvaneEngine
