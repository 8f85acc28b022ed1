/*
 * Keeps a square window of blocks loaded around a moving centre. UpdateBlock turns the centre into
 * a block index and, when it has moved, BlockChange compares the window with m_listBlock and fills
 * m_listLoad and m_listUnload, which UpdateLoad and UpdateUnload then drain through the owner's
 * callbacks. m_listUnload also serves as a cache, oldest first, from which LoadOne takes a loaded
 * block back without a new load. A block sits in m_listBlock or m_listUnload but not both, and
 * m_listLoad names tracked blocks still waiting.
 */
#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// Truncation toward zero, saturated at the int32 range (the value is not NaN).
int32_t SaturateToInt(float v) {
    if (v >= 2147483648.f) return kIntMax;
    if (v < -2147483648.f) return kIntMin;
    return static_cast<int32_t>(v);
}
int32_t Saturate64(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, kIntMin, kIntMax)); }
}  // namespace

// Only the upper end is limited, as the work and the bitmap in BlockChange grow with the square of
// the edge. Zero or a negative value passes and gives an empty window.
int32_t BlockStateUtils::ClampRange(int32_t nRange) {
    if (nRange <= kMaxRange) return nRange;
    Platform::Log::Warning("BlockStateUtils: window edge " + std::to_string(nRange) + " is above " +
                           std::to_string(kMaxRange) + "; " + std::to_string(kMaxRange) + " is used");
    return kMaxRange;
}

void BlockStateUtils::Init(float fBlockSize, int32_t mBlockPosX, int32_t nBlockPosZ, int32_t nBlockNumX,
                           int32_t nBlockNumZ, int32_t nRange) {
    OVRectInt rect;
    // Count minus one goes to the rectangle: 16 blocks pass 15. The subtraction is done in 64 bits
    // because the lowest int32 minus one would overflow.
    rect.SetRect(mBlockPosX, nBlockPosZ, Saturate64(int64_t{nBlockNumX} - 1), Saturate64(int64_t{nBlockNumZ} - 1));
    Init(fBlockSize, rect, nRange);
}

void BlockStateUtils::Init(float fBlockSize, const OVRectInt& rectBlock, int32_t nRange) {
    m_fBlockSize = fBlockSize;
    m_Rect = rectBlock;
    m_nRange = ClampRange(nRange);
    m_bInit = true;
}

void BlockStateUtils::SetRange(int32_t nRange) {
    nRange = nRange < 2 ? 1 : ClampRange(nRange);
    if (nRange == m_nRange) return;
    m_nRange = nRange;
    // Forgetting the last block makes the next centre outside block (-1, -1) count as moved, so
    // the window is rebuilt at its new size.
    m_nLastPosX = -1;
    m_nLastPosZ = -1;
}

// An odd edge is centred: 5 around block 10 covers 8 to 12. An even one leans to the higher side:
// 4 around block 10 starts at 10 - 2 + 1 = 9 and covers 9 to 12.
BlockStateUtils::Window BlockStateUtils::WindowOf(int32_t cx, int32_t cz) const {
    const int64_t n = m_nRange, even = n % 2 == 0 ? 1 : 0;
    return {cx - n / 2 + even, cz - n / 2 + even, n};
}

bool BlockStateUtils::BlockOf(float x, float z, int32_t& bx, int32_t& bz) const {
    const float cx = (x + m_fOffectX) / m_fBlockSize, cz = (z + m_fOffectZ) / m_fBlockSize;
    // The NaN tests on the quotients catch 0 / 0 from a zero block size; an infinite quotient
    // passes and saturates. The warning is not repeated until a usable centre has come.
    if (!std::isfinite(x) || !std::isfinite(z) || std::isnan(cx) || std::isnan(cz)) {
        if (!warnedNonFinite_)
            Platform::Log::Warning("BlockStateUtils: the streaming centre (" + std::to_string(x) + ", " +
                                   std::to_string(z) + ") is not finite; the window stays as it is");
        warnedNonFinite_ = true;
        return false;
    }
    warnedNonFinite_ = false;
    // Truncation puts both sides of zero in block 0: with block size 64 and no offset, -10 and 10
    // give 0, and 130 gives 2.
    bx = SaturateToInt(cx);
    bz = SaturateToInt(cz);
    return true;
}

bool BlockStateUtils::IsTracked(int64_t x, int64_t z) const {
    for (const BlockState& b : m_listBlock)
        if (b.pos.u == x && b.pos.v == z) return true;
    return false;
}

void BlockStateUtils::UpdateBlock(float x, float /*y*/, float z, const Platform::Ref<Platform::Camera>& cam,
                                  ITerrainManager* pTerrainManager) {
    int32_t bx = 0, bz = 0;
    if (m_bInit && BlockOf(x, z, bx, bz)) {
        bool moved = false;
        if (bx != m_nLastPosX || bz != m_nLastPosZ) {
            m_nLastPosX = bx;
            m_nLastPosZ = bz;
            moved = true;
        } else {
            // Whole world units, so the camera test follows the view within a block.
            const int32_t ux = SaturateToInt(x), uz = SaturateToInt(z);
            if (ux != CameraPosX || uz != CameraPosZ) {
                CameraPosX = ux;
                CameraPosZ = uz;
                moved = true;
            }
        }
        if (moved) BlockChange(cam);
    }
    // Run also when the centre is unusable or unchanged, so blocks waiting for their terrain still
    // get their turn.
    UpdateLoad(pTerrainManager);
    UpdateUnload();
}

void BlockStateUtils::BlockChange(const Platform::Ref<Platform::Camera>& cam) {
    bool cull = false;
    if (cam) {
        if (!m_CheckBlock) m_CheckBlock = std::make_unique<CheckBlockInCamera>(cam);
        m_CheckBlock->SetCamera(cam);
        m_CheckBlock->Update(m_fOffectX, m_fOffectZ, m_fBlockSize * 0.25f);
        cull = !m_CheckBlock->IsDegenerate();  // a footprint that cannot be formed thins nothing
    } else {
        m_CheckBlock.reset();
    }
    const Window w = WindowOf(m_nLastPosX, m_nLastPosZ);
    auto inWindow = [&w](int64_t u, int64_t v) { return u >= w.sx && u < w.sx + w.n && v >= w.sz && v < w.sz + w.n; };

    // Unload pass: split first, then call back, so the owner sees consistent lists.
    left_.clear();
    size_t keep = 0;
    for (size_t i = 0; i < m_listBlock.size(); ++i) {
        const BlockState b = m_listBlock[i];
        if (!inWindow(b.pos.u, b.pos.v) || (cull && !m_CheckBlock->CheckBlockIn(b.pos.u, b.pos.v, m_fBlockSize)))
            left_.push_back(b);
        else
            m_listBlock[keep++] = b;
    }
    m_listBlock.resize(keep);
    for (BlockState& b : left_) UnloadOne(b);

    // Load pass, column by column. What stays tracked lies in the window: mark it in a bitmap
    // of the window rather than searching the list for each candidate.
    const size_t side = w.n > 0 ? static_cast<size_t>(w.n) : 0;
    // Cells run by column: in a window from (8, 8) with edge 5, block (10, 9) is cell 2 * 5 + 1 =
    // 11.
    inWindow_.assign(side * side, 0);
    for (const BlockState& b : m_listBlock)
        if (inWindow(b.pos.u, b.pos.v))
            inWindow_[static_cast<size_t>(b.pos.u - w.sx) * side + static_cast<size_t>(b.pos.v - w.sz)] = 1;
    for (int64_t u = w.sx; u < w.sx + w.n; ++u)
        for (int64_t v = w.sz; v < w.sz + w.n; ++v) {
            if (!m_Rect.Contains(u, v) || inWindow_[static_cast<size_t>(u - w.sx) * side + static_cast<size_t>(v - w.sz)])
                continue;
            if (cull && !m_CheckBlock->CheckBlockIn(static_cast<int32_t>(u), static_cast<int32_t>(v), m_fBlockSize))
                continue;
            LoadOne(static_cast<int32_t>(u), static_cast<int32_t>(v));
        }

    // Nearest first; the centre of an even window is the block past the middle. Ties by
    // position, so the order never depends on what came before.
    const int64_t even = m_nRange % 2 == 0 ? 1 : 0;
    const int64_t cx = m_nLastPosX + even, cz = m_nLastPosZ + even;
    auto key = [cx, cz](const BlockState& b) {
        const int64_t du = b.pos.u - cx, dv = b.pos.v - cz;
        return du * du + dv * dv;
    };
    std::sort(m_listLoad.begin(), m_listLoad.end(), [&key](const BlockState& a, const BlockState& b) {
        const int64_t ka = key(a), kb = key(b);
        if (ka != kb) return ka < kb;
        return a.pos.id < b.pos.id;
    });
}

// The caller must know that the block is not tracked, or it would be listed twice. A cached block
// that was loaded is only shown again; any other enters m_listLoad and waits for loadBlock.
void BlockStateUtils::LoadOne(int32_t x, int32_t z) {
    const Pos2L pos(x, z);
    for (size_t i = 0; i < m_listUnload.size(); ++i) {
        if (m_listUnload[i].pos != pos) continue;
        BlockState cached = m_listUnload[i];
        m_listUnload.erase(m_listUnload.begin() + static_cast<std::ptrdiff_t>(i));
        if (!cached.loaded) break;  // never loaded: it starts again as a new block
        const bool show = !cached.visible;
        cached.visible = true;
        m_listBlock.push_back(cached);
        if (show && setBlockVisible) setBlockVisible(pos, true);
        return;
    }
    const BlockState fresh{pos, true, false};
    m_listBlock.push_back(fresh);
    m_listLoad.push_back(fresh);
}

// Removing the pending entry keeps loadBlock from running for a block that left first. Such a
// block is still hidden through setBlockVisible, but UpdateUnload later drops it without
// unloadBlock.
void BlockStateUtils::UnloadOne(BlockState& block) {
    const bool hide = block.visible;
    block.visible = false;
    for (size_t i = 0; i < m_listLoad.size(); ++i)
        if (m_listLoad[i].pos == block.pos) {
            m_listLoad.erase(m_listLoad.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    m_listUnload.push_back(block);
    if (hide && setBlockVisible) setBlockVisible(block.pos, false);
}

void BlockStateUtils::UpdateLoad(ITerrainManager* pTerrainManager) {
    // Every ready entry at once; one whose terrain is not loaded yet waits for a later frame.
    size_t i = 0;
    while (i < m_listLoad.size()) {
        const BlockState entry = m_listLoad[i];
        if (pTerrainManager && !pTerrainManager->CheckBlockIsOK(entry.pos.u, entry.pos.v)) {
            ++i;
            continue;
        }
        // The entry is removed and the block marked before loadBlock runs, so loaded means that
        // loadBlock was due, not that its work is done. i stays put because the next entry moves
        // into its place.
        m_listLoad.erase(m_listLoad.begin() + static_cast<std::ptrdiff_t>(i));
        if (entry.loaded) continue;
        for (BlockState& b : m_listBlock)
            if (b.pos == entry.pos) {
                b.loaded = true;
                break;
            }
        if (loadBlock) loadBlock(entry.pos);
    }
}

void BlockStateUtils::UpdateUnload() {
    // A negative cache size keeps nothing (rather than looping on an empty list).
    const size_t cache = static_cast<size_t>(std::max(0, m_nCacheNum));
    while (m_listUnload.size() > cache) {
        BlockState oldest = m_listUnload.front();
        m_listUnload.erase(m_listUnload.begin());
        if (!oldest.loaded) continue;
        oldest.loaded = false;
        if (unloadBlock) unloadBlock(oldest.pos);
    }
}

// A block held only in the cache counts as missing, and the camera test is not applied.
bool BlockStateUtils::CheckNeedLoad(float x, float /*y*/, float z) const {
    int32_t bx = 0, bz = 0;
    if (!BlockOf(x, z, bx, bz) || (bx == m_nLastPosX && bz == m_nLastPosZ)) return false;
    const Window w = WindowOf(bx, bz);
    for (int64_t u = w.sx; u < w.sx + w.n; ++u)
        for (int64_t v = w.sz; v < w.sz + w.n; ++v)
            if (m_Rect.Contains(u, v) && !IsTracked(u, v)) return true;
    return false;
}

// Adds the blocks around a place without moving the last centre, so they stay tracked until the
// next BlockChange and survive it only if they lie in its window. The count includes blocks taken
// back from the cache.
int32_t BlockStateUtils::PreloadPlace(float x, float /*y*/, float z, ITerrainManager* pTerrainManager) {
    int32_t bx = 0, bz = 0;
    if (!BlockOf(x, z, bx, bz) || (bx == m_nLastPosX && bz == m_nLastPosZ) || m_nRange <= 0) return 0;
    const Window w = WindowOf(bx, bz);
    int32_t added = 0;
    for (int64_t u = w.sx; u < w.sx + w.n; ++u)
        for (int64_t v = w.sz; v < w.sz + w.n; ++v)
            if (m_Rect.Contains(u, v) && !IsTracked(u, v)) {
                LoadOne(static_cast<int32_t>(u), static_cast<int32_t>(v));
                ++added;
            }
    if (added > 0) UpdateLoad(pTerrainManager);
    return added;
}

// No callback runs here, so the owner gets no unloadBlock for blocks still loaded. UpdateBlock
// ignores the centre until the next Init.
void BlockStateUtils::Clear() {
    m_bInit = false;
    m_nLastPosX = -1;
    m_nLastPosZ = -1;
    m_listBlock.clear();
    m_listLoad.clear();
    m_listUnload.clear();
}

}  // namespace OrvaneEngine
