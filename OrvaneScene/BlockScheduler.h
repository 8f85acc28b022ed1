#pragma once
// The scan-side half of block streaming. Each step keeps every block of a square window around
// the streaming centre requested, releases at most one block that left it, and parses at most
// one arrived block file into entities placed in the world's quadtree. The main-thread half
// (reading files, making and destroying block objects) is the loader's.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OrvaneScene/EntityAssembler.h"
#include "OrvaneScene/EntityResLoader.h"
#include "OrvaneScene/EntityScanner.h"

namespace OrvaneEngine {

class BlockScheduler {
public:
    using BlockDataQueue = ConcurrentQueue<MapBlockData>;

    BlockScheduler(EntityResLoader* loader, OrvaneEngineCore::QuadTree* quadtree, EntityAssembler* assembler);
    BlockScheduler(const BlockScheduler&) = delete;
    BlockScheduler& operator=(const BlockScheduler&) = delete;

    int32_t m_iSceneLenth = -1;
    int32_t m_iSceneWidth = -1;
    int32_t m_iBlockCount = 0;
    int32_t m_iBlockSize = -1;
    EntityResLoader* m_loader;
    OrvaneEngineCore::QuadTree* m_pQuadtree;
    EntityAssembler* m_pAssembler;
    // Every block requested and not yet released; guarded by m_LoadedBlockDicLock.
    std::map<int32_t, std::shared_ptr<MapBlock>> m_LoadedBlockDic;
    std::mutex m_LoadedBlockDicLock;
    BlockDataQueue mNewBlockDataQueue;
    BlockDataQueue::Batch* mLocalNewBlockDataQueue = nullptr;
    int32_t m_iCounter = 0;
    // -1 before the first request. Both are read by the main thread.
    std::atomic<int32_t> m_nWaitLoadNum{-1};
    std::atomic<bool> m_bBlockChange{true};
    float m_fOffectX = 0;
    float m_fOffectZ = 0;
    GroupInfo m_GroupInfo;

    void Init(int32_t iLenth, int32_t iWidth, int32_t iBlockSize);
    void SetOffect(float offectX, float offectZ) {
        m_fOffectX = offectX;
        m_fOffectZ = offectZ;
    }
    // One block step. Scan thread.
    void Update(float x, float z, float fSRadius);
    // Both with the map lock held.
    void LoadBlock(int32_t u, int32_t v);
    bool UnloadBlock(int32_t key);
    int32_t GetBlockIndex(const MapBlock& block) const { return block.u + block.v * m_iSceneLenth; }
    bool IsBlockLoaded(int32_t key);
    // Outcome of placing one entity, so a block's parse can warn once per kind of fault.
    enum class Placement { Placed, Assembled, Skipped, NoGroup, NotFinite };
    Placement EntityInTree(const std::shared_ptr<OVEntity>& entity);
    void EntityOutTree(MapBlock& block);
    // Main thread: the loader reports a file that arrived or was found missing.
    void ReturnBlockDataCallBack(MapBlockData data) { mNewBlockDataQueue.Enqueue(std::move(data)); }
    // With groups already set, only between scan steps.
    void SetGroupInfo(const GroupInfo* info);
    // Only between scan steps.
    void ClearAll(bool bRemoveQuadtree);
    void ClearQuadtree() {
        if (m_pQuadtree) m_pQuadtree->Clear();
    }
    std::vector<std::shared_ptr<MapBlock>> GetAllBlock();
    bool IsLoadOK() const { return m_nWaitLoadNum == 0; }
    int32_t GetWaitLoadNum() const;
    bool IsBlockChange() const { return m_bBlockChange; }
    void SetBlockChange(bool b) { m_bBlockChange = b; }
    bool FindEntity(float x, float z, float fRadius, EntityList& listEntity);

private:
    // The window's half-width and centre block, or false when the numbers cannot make one.
    bool Window(float x, float z, float fSRadius, int64_t& c, int64_t& cu, int64_t& cv);
    void ParseArrival(const std::shared_ptr<MapBlock>& block, const MapBlockData& data);
    BlockDataCallBack m_ReturnBlockData;
    // The last refused map layout, so it is reported once rather than every step.
    std::optional<std::array<int32_t, 3>> m_LoggedLayout;
};

}  // namespace OrvaneEngine
