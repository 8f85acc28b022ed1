#pragma once
// The block window of one streamed layer: the m_nRange x m_nRange blocks around the block that
// holds the streaming centre, inside m_Rect, optionally thinned to the blocks the camera's ground
// footprint touches. The owner hears which blocks to load, show or hide and unload through three
// callbacks; the last m_nCacheNum blocks that left the window stay loaded but hidden, so a quick
// return shows them again without a reload. Main thread only.
//
// Positions become block indices by (x + m_fOffectX) / m_fBlockSize truncated toward zero,
// saturated to the int32 range; a centre that is not finite leaves the window as it is.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Streaming/CheckBlockInCamera.h"
#include "OrvaneEngine/scene/Streaming/ITerrainManager.h"
#include "OrvaneEngine/scene/Streaming/OVRectInt.h"
#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

class BlockStateUtils {
public:
    struct BlockState {
        Pos2L pos;
        bool visible = true;
        bool loaded = false;  // set once the load callback was issued
    };

    // The largest window edge: a larger one would walk too many blocks on each recomputation.
    static constexpr int32_t kMaxRange = 64;

    float m_fBlockSize = 1000;
    OVRectInt m_Rect;
    int32_t m_nCacheNum = 4;
    int32_t m_nRange = 3;
    bool m_bInit = false;
    int32_t m_nLastPosX = -1;
    int32_t m_nLastPosZ = -1;
    std::vector<BlockState> m_listBlock;   // tracked: in the window
    std::vector<BlockState> m_listLoad;    // waiting for their load callback, nearest first
    std::vector<BlockState> m_listUnload;  // left the window, oldest first
    std::function<void(Pos2L)> loadBlock;
    std::function<void(Pos2L)> unloadBlock;
    std::function<void(Pos2L, bool)> setBlockVisible;
    std::unique_ptr<CheckBlockInCamera> m_CheckBlock;  // present while a camera is given
    float m_fOffectX = 0;
    float m_fOffectZ = 0;
    int32_t CameraPosX = -1;
    int32_t CameraPosZ = -1;

    // The rectangle [mBlockPosX, mBlockPosX + nBlockNumX - 1] x [nBlockPosZ, nBlockPosZ + nBlockNumZ - 1].
    void Init(float fBlockSize, int32_t mBlockPosX, int32_t nBlockPosZ, int32_t nBlockNumX, int32_t nBlockNumZ,
              int32_t nRange);
    void Init(float fBlockSize, const OVRectInt& rectBlock, int32_t nRange);
    void SetOffect(float offectX, float offectZ) {
        m_fOffectX = offectX;
        m_fOffectZ = offectZ;
    }
    // Below 2 the edge is 1; a changed edge makes the next update recompute the window.
    void SetRange(int32_t nRange);
    int32_t GetRange() const { return m_nRange; }

    // The per-frame step: recomputes the window when the centre moved into another block or
    // another whole world unit, then issues the ready loads and the unloads beyond the cache.
    // `y` is not used. With a terrain, a block loads only once that terrain reports it loaded.
    void UpdateBlock(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                     ITerrainManager* pTerrainManager);
    void UpdateBlock(const Platform::Vec3& p, const Platform::Ref<Platform::Camera>& cam,
                     ITerrainManager* pTerrainManager) {
        UpdateBlock(p.x, p.y, p.z, cam, pTerrainManager);
    }
    void BlockChange(const Platform::Ref<Platform::Camera>& cam);
    void LoadOne(int32_t x, int32_t z);
    void UnloadOne(BlockState& block);
    void UpdateLoad(ITerrainManager* pTerrainManager);
    void UpdateUnload();

    // Whether the window around the position's block (another block than the last) would
    // request a block it does not track yet.
    bool CheckNeedLoad(float x, float y, float z) const;
    // Queues and issues the untracked blocks of the window around the position (no camera test);
    // the number added. The last block stays, so the next recomputation drops what lies outside.
    int32_t PreloadPlace(float x, float y, float z, ITerrainManager* pTerrainManager);

    bool IsOK() const { return m_bInit; }
    bool IsIdle() const { return m_listLoad.empty(); }
    int32_t GetWaitLoadCount() const { return static_cast<int32_t>(m_listLoad.size()); }
    bool NeedResetBlock() const { return m_nLastPosX == -1 && m_nLastPosZ == -1; }
    // Forgets every block without calling back; uninitialised.
    void Clear();

private:
    struct Window {
        int64_t sx, sz, n;
    };
    Window WindowOf(int32_t cx, int32_t cz) const;
    // False (and one warning until a finite one comes) for a position that is not finite.
    bool BlockOf(float x, float z, int32_t& bx, int32_t& bz) const;
    bool IsTracked(int64_t x, int64_t z) const;
    int32_t ClampRange(int32_t nRange);

    std::vector<BlockState> left_;   // scratch of the unload pass
    std::vector<uint8_t> inWindow_;  // scratch of the load pass: tracked blocks by window cell
    mutable bool warnedNonFinite_ = false;
};

}  // namespace OrvaneEngine
