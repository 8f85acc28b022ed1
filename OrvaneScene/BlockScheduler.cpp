/*
 * Turns a moving centre into a set of resident blocks, and their entities into quadtree nodes.
 * Update stamps the window's blocks with the step counter, requests new ones from the loader and
 * drops one whose stamp is old. Answers come back through mNewBlockDataQueue and are matched to
 * the block map by identity; ParseArrival then places their entities in the quadtree or, for
 * groups with a zero scan radius, sends them straight to the assembler. LoadBlock and UnloadBlock
 * expect m_LoadedBlockDicLock to be held. Init must supply a positive layout before a block can be
 * requested.
 */
#include "OrvaneScene/BlockScheduler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngine {

using OrvaneEngineCore::Log;

BlockScheduler::BlockScheduler(EntityResLoader* loader, OrvaneEngineCore::QuadTree* quadtree,
                               EntityAssembler* assembler)
    : m_loader(loader),
      m_pQuadtree(quadtree),
      m_pAssembler(assembler),
      m_ReturnBlockData([this](MapBlockData data) { ReturnBlockDataCallBack(std::move(data)); }) {}

// Map keys are built from m_iSceneLenth, so blocks kept across a change of length may no longer be
// found under their own index.
void BlockScheduler::Init(int32_t iLenth, int32_t iWidth, int32_t iBlockSize) {
    m_iSceneLenth = iLenth;
    m_iSceneWidth = iWidth;
    // Multiplied in 64 bits: 100000 x 100000 gives 10000000000, which is stored as a count of 0
    // instead of overflowing.
    const int64_t count = static_cast<int64_t>(iLenth) * iWidth;
    m_iBlockCount = count >= std::numeric_limits<int32_t>::min() && count <= std::numeric_limits<int32_t>::max()
                        ? static_cast<int32_t>(count)
                        : 0;
    m_iBlockSize = iBlockSize;
    m_nWaitLoadNum = -1;
}

bool BlockScheduler::Window(float x, float z, float fSRadius, int64_t& c, int64_t& cu, int64_t& cv) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t count = static_cast<int64_t>(m_iSceneLenth) * m_iSceneWidth;
    if (m_iBlockSize <= 0 || m_iSceneLenth <= 0 || m_iSceneWidth <= 0 || count > kMax) {
        // World data that hot updates replace: report a layout once, not every step.
        const std::array<int32_t, 3> layout{m_iBlockSize, m_iSceneLenth, m_iSceneWidth};
        if (!m_LoggedLayout || *m_LoggedLayout != layout) {
            m_LoggedLayout = layout;
            if (m_iBlockSize <= 0)
                Log::Error("BlockScheduler: block size ", m_iBlockSize, " is not positive; no block requested");
            else if (m_iSceneLenth <= 0 || m_iSceneWidth <= 0)
                Log::Error("BlockScheduler: block counts ", m_iSceneLenth, " x ", m_iSceneWidth,
                           " are not positive; no block requested");
            else
                Log::Error("BlockScheduler: block counts ", m_iSceneLenth, " x ", m_iSceneWidth,
                           " exceed int32; no block requested");
        }
        return false;
    }
    // A good layout forgets the logged one, so the same bad layout is reported again if it
    // returns.
    m_LoggedLayout.reset();
    const float size = static_cast<float>(m_iBlockSize);
    const float fc = std::ceil(fSRadius / size);
    if (std::isnan(fc)) return false;
    // The window never needs to reach further than the map is wide.
    const int64_t span = std::max(m_iSceneLenth, m_iSceneWidth);
    // Whole blocks, rounded up: radius 1500 with block size 1000 gives 2. A radius of minus one
    // block or less gives -1, which puts the window's start at cu + 1 and its exclusive end at cu,
    // so it is empty.
    c = fc >= static_cast<float>(span) ? span : fc <= -1.0f ? -1 : static_cast<int64_t>(fc);
    const float fu = (x + m_fOffectX) / size, fv = (z + m_fOffectZ) / size;
    const auto inInt32 = [](float f) {
        return std::isfinite(f) && f > -2147483648.0f && f < 2147483648.0f;
    };
    // Checked before the casts, since converting an out-of-range float to an integer is undefined.
    // The casts cut toward zero: 3.7 gives block 3 and -0.5 gives block 0.
    if (!inInt32(fu) || !inInt32(fv)) return false;
    cu = static_cast<int32_t>(fu);
    cv = static_cast<int32_t>(fv);
    return true;
}

void BlockScheduler::Update(float x, float z, float fSRadius) {
    ++m_iCounter;
    bool requested = false;
    {
        std::lock_guard lock(m_LoadedBlockDicLock);
        int64_t c = 0, cu = 0, cv = 0;
        // When Window fails no block is stamped, so the loaded ones go stale and are released one
        // per step.
        if (Window(x, z, fSRadius, c, cu, cv)) {
            // The end is exclusive and clipped to the map: with cu 8, c 2 and a length of 10, u
            // runs from 6 to 9.
            const int64_t uEnd = std::min<int64_t>(m_iSceneLenth, cu + c + 1);
            const int64_t vEnd = std::min<int64_t>(m_iSceneWidth, cv + c + 1);
            for (int64_t u = std::max<int64_t>(cu - c, 0); u < uEnd; ++u)
                for (int64_t v = std::max<int64_t>(cv - c, 0); v < vEnd; ++v) {
                    LoadBlock(static_cast<int32_t>(u), static_cast<int32_t>(v));
                    requested = true;
                }
        }
        // UnloadBlock refuses a stale block whose answer is still on its way, and the search then
        // goes on to the next one.
        for (const auto& [key, block] : m_LoadedBlockDic) {
            if (block->LoadCount == m_iCounter) continue;
            // UnloadBlock erases the entry: stop before the iterator is touched again.
            if (UnloadBlock(key)) break;
        }
    }
    // One parse ends the loop below, so a batch can outlive its step; its leftovers are used up
    // before the queue is switched.
    if (!mLocalNewBlockDataQueue || mLocalNewBlockDataQueue->empty())
        mLocalNewBlockDataQueue = &mNewBlockDataQueue.Switch();
    auto& batch = *mLocalNewBlockDataQueue;
    while (!batch.empty()) {
        MapBlockData data = std::move(batch.front());
        batch.pop_front();
        if (!data.block) continue;
        std::shared_ptr<MapBlock> mapped;
        {
            std::lock_guard lock(m_LoadedBlockDicLock);
            auto it = m_LoadedBlockDic.find(GetBlockIndex(*data.block));
            if (it != m_LoadedBlockDic.end()) mapped = it->second;
        }
        // Only the very block in the map takes an arrival: a file asked for before a clear can
        // come back after its key was asked again, for an old block object.
        if (mapped != data.block) {
            if (m_loader) m_loader->UnloadBlockAsync(data.block);
            continue;
        }
        if (mapped->LoadState != 1) {
            // A second answer for a block already loaded: parsing it again would leave the first
            // entities in the tree with no block to take them out.
            Log::Warning("BlockScheduler: block ", mapped->u, "_", mapped->v, " answered twice; ", data.strFile,
                         " ignored");
            continue;
        }
        // The count may have been set to 0 below while requests were still out; the guard keeps
        // their answers from driving it negative.
        if (m_nWaitLoadNum > 0) --m_nWaitLoadNum;
        if (data.bLoadOK && !data.data.empty()) {
            ParseArrival(mapped, data);
            break;
        }
        // A missing or empty file still ends as state 2: the block stays in the map, so it is not
        // asked for again each step, and it can be released later. No parse was spent, so the loop
        // goes on.
        std::lock_guard lock(m_LoadedBlockDicLock);
        mapped->LoadState = 2;
    }
    // requested is set by every block of the window, loaded or not, so this needs an empty window.
    // It also turns the initial -1 into 0, so IsLoadOK becomes true when there is nothing to load.
    if (batch.empty() && !requested) m_nWaitLoadNum = 0;
}

void BlockScheduler::ParseArrival(const std::shared_ptr<MapBlock>& block, const MapBlockData& data) {
    // Parsing runs outside the lock, so other users of the map wait only while the result is
    // stored.
    std::shared_ptr<EntityList> entities = m_loader ? m_loader->DealBlockData(data) : nullptr;
    {
        std::lock_guard lock(m_LoadedBlockDicLock);
        block->listEntity = entities;
        block->LoadState = 2;
        block->LoadCount = m_iCounter;
    }
    if (!entities) return;
    bool warnedGroup = false, warnedPos = false;
    for (const auto& e : *entities) {
        // A null entity comes back as Skipped, so the cases that log e->ID hold a real one. Each
        // kind is logged for its first entity in the block only.
        switch (EntityInTree(e)) {
            case Placement::NoGroup:
                if (!warnedGroup)
                    Log::Warning("BlockScheduler: block ", block->u, "_", block->v, ": entity ", e->ID, " names group ",
                                 static_cast<int>(e->GroupID), " of ", m_GroupInfo.size(), "; placed without a group");
                warnedGroup = true;
                break;
            case Placement::NotFinite:
                if (!warnedPos)
                    Log::Warning("BlockScheduler: block ", block->u, "_", block->v, ": entity ", e->ID,
                                 " has no finite position; left out of the tree");
                warnedPos = true;
                break;
            default: break;
        }
    }
}

void BlockScheduler::LoadBlock(int32_t u, int32_t v) {
    // For u 3, v 2 and a length of 10 the key is 23. Window has already limited length times width
    // to int32, so keys inside the map cannot overflow.
    const int32_t key = u + v * m_iSceneLenth;
    auto it = m_LoadedBlockDic.find(key);
    if (it != m_LoadedBlockDic.end()) {
        it->second->LoadCount = m_iCounter;
        return;
    }
    m_bBlockChange = true;
    // Incrementing the -1 marker would give 0, which IsLoadOK reads as finished.
    if (m_nWaitLoadNum < 0)
        m_nWaitLoadNum = 1;
    else
        ++m_nWaitLoadNum;
    auto block = std::make_shared<MapBlock>();
    block->u = u;
    block->v = v;
    block->blockSize = m_iBlockSize;
    block->LoadCount = m_iCounter;
    block->OffectX = m_fOffectX;
    block->OffectZ = m_fOffectZ;
    m_LoadedBlockDic.emplace(key, block);
    if (m_loader) m_loader->LoadBlockAsync(block, m_ReturnBlockData);
}

bool BlockScheduler::UnloadBlock(int32_t key) {
    auto it = m_LoadedBlockDic.find(key);
    // Only a block in state 2 may go; one still waiting for its file stays in the map until its
    // answer has been handled.
    if (it == m_LoadedBlockDic.end() || !m_loader || it->second->LoadState != 2) return false;
    auto block = it->second;
    m_LoadedBlockDic.erase(it);
    // The nodes leave the tree before the loader gets the block, so later scans cannot find its
    // entities.
    EntityOutTree(*block);
    m_loader->UnloadBlockAsync(block);
    return true;
}

// True for a block that is still waiting for its file as well, because the entry exists from the
// request on.
bool BlockScheduler::IsBlockLoaded(int32_t key) {
    std::lock_guard lock(m_LoadedBlockDicLock);
    return m_LoadedBlockDic.count(key) != 0;
}

BlockScheduler::Placement BlockScheduler::EntityInTree(const std::shared_ptr<OVEntity>& entity) {
    if (!entity || !m_pQuadtree) return Placement::Skipped;
    const bool finite = std::isfinite(entity->PosX) && std::isfinite(entity->PosZ);
    EntityGroup* group = nullptr;
    Placement placed = Placement::Placed;
    if (!m_GroupInfo.empty()) {
        if (entity->GroupID < m_GroupInfo.size()) group = m_GroupInfo[entity->GroupID].get();
        if (group) {
            entity->mergeBoundingBoxRange = group->mergeBoundingBoxRange;
            // A zero radius means no scanning: the entity is queued for loading at once and gets
            // no node, so its position need not be finite.
            if (group->scanRadius == 0) {
                if (entity->nLoaded.load() == 0) {
                    entity->nLoaded.store(1);
                    if (m_pAssembler) m_pAssembler->AssembleEntity(entity);
                }
                return Placement::Assembled;
            }
            if (!finite) return Placement::NotFinite;
            ++group->entityInTreeCount;
        } else {
            placed = Placement::NoGroup;
        }
    }
    if (!finite) return Placement::NotFinite;
    // The group count was already raised above, so a repeated entity takes its increment back.
    if (entity->treeNode) {
        // Placed twice (a loader handing back an entity it already gave): one node only.
        if (group) --group->entityInTreeCount;
        return Placement::Skipped;
    }
    auto node = std::make_unique<OrvaneEngineCore::QuadTreeObject>();
    node->Position = {static_cast<double>(entity->PosX), static_cast<double>(entity->PosZ)};
    node->UserData = entity.get();
    // Groups 32 apart share a bit: group 35 gives bit 3, value 8, just like group 3. Staying
    // unsigned until the widening keeps bit 31 from spreading into the upper half.
    node->Mask = static_cast<int64_t>(static_cast<uint32_t>(1u << (entity->GroupID % 32)));
    m_pQuadtree->Insert(node.get());
    // The entity owns its node while the tree holds a plain pointer to it, so the node must leave
    // the tree before it is destroyed.
    entity->treeNode = std::move(node);
    return placed;
}

void BlockScheduler::EntityOutTree(MapBlock& block) {
    if (!m_pQuadtree || !block.listEntity) return;
    for (const auto& e : *block.listEntity) {
        if (!e || !e->treeNode) continue;
        m_pQuadtree->Remove(e->treeNode.get());
        e->treeNode.reset();
        if (!m_GroupInfo.empty() && e->GroupID < m_GroupInfo.size() && m_GroupInfo[e->GroupID])
            --m_GroupInfo[e->GroupID]->entityInTreeCount;
    }
}

void BlockScheduler::SetGroupInfo(const GroupInfo* info) {
    if (!m_GroupInfo.empty()) {
        // Must come before the clear below, since ClearAll lowers the old groups' entity counts
        // through m_GroupInfo.
        ClearAll(true);
        m_GroupInfo.clear();
    }
    if (!info || info->empty()) return;
    // Copies the pointers, not the groups, so the counts kept here are visible to everyone sharing
    // the group objects.
    m_GroupInfo = *info;
    for (const auto& g : m_GroupInfo)
        if (g) g->entityInTreeCount = 0;
}

void BlockScheduler::ClearAll(bool bRemoveQuadtree) {
    // Pending arrivals are for blocks about to leave the map: released, not counted.
    for (int half = 0; half < 2; ++half) {
        // Two rounds empty both halves of the queue: Switch returns a batch that still holds items
        // before it moves to the other.
        auto* pending = &mNewBlockDataQueue.Switch();
        while (!pending->empty()) {
            MapBlockData data = std::move(pending->front());
            pending->pop_front();
            if (data.block && m_loader) m_loader->UnloadBlockAsync(data.block);
        }
    }
    std::vector<std::shared_ptr<MapBlock>> blocks;
    {
        std::lock_guard lock(m_LoadedBlockDicLock);
        blocks.reserve(m_LoadedBlockDic.size());
        for (const auto& [key, block] : m_LoadedBlockDic) blocks.push_back(block);
        m_LoadedBlockDic.clear();
        // Requests still on their way are answered by arrivals that no block takes now.
        m_nWaitLoadNum = -1;
    }
    for (const auto& block : blocks) {
        if (!block->listEntity) continue;
        for (const auto& e : *block->listEntity) {
            if (!e) continue;
            e->UnLoad();
            if (m_pQuadtree && e->treeNode) {
                // The node is destroyed in either case, so passing false suits only a caller that
                // empties the whole tree itself.
                if (bRemoveQuadtree) m_pQuadtree->Remove(e->treeNode.get());
                e->treeNode.reset();
                if (!m_GroupInfo.empty() && e->GroupID < m_GroupInfo.size() && m_GroupInfo[e->GroupID])
                    --m_GroupInfo[e->GroupID]->entityInTreeCount;
            }
        }
        block->listEntity->clear();
    }
}

// Returns a snapshot that can be walked without the lock; the shared pointers keep blocks alive
// even if they are released meanwhile.
std::vector<std::shared_ptr<MapBlock>> BlockScheduler::GetAllBlock() {
    std::lock_guard lock(m_LoadedBlockDicLock);
    std::vector<std::shared_ptr<MapBlock>> out;
    out.reserve(m_LoadedBlockDic.size());
    for (const auto& [key, block] : m_LoadedBlockDic) out.push_back(block);
    return out;
}

int32_t BlockScheduler::GetWaitLoadNum() const {
    // The -1 marker counts as 0 here, so before the first request this can return 0 while IsLoadOK
    // is still false.
    return std::max<int32_t>(m_nWaitLoadNum, 0) + (m_pAssembler ? m_pAssembler->GetWaitLoadNum() : 0);
}

bool BlockScheduler::FindEntity(float x, float z, float fRadius, EntityList& listEntity) {
    std::lock_guard lock(m_LoadedBlockDicLock);
    for (const auto& [key, block] : m_LoadedBlockDic) block->FindEntity(x, z, fRadius, listEntity);
    return !listEntity.empty();
}

}  // namespace OrvaneEngine
