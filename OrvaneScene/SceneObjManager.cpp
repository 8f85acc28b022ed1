/*
 * Wires the streaming parts together and drives them from two sides. Init builds the quadtree,
 * assembler, scheduler and scanner around a loader and joins them by raw pointers, so teardown
 * order matters. ScanStep runs on the scan thread or through UpdateScan, under the step mutex,
 * while UpdateLoader runs the loader and assembler without it. Each start makes a ScanLoop with
 * its own stop and running flags; loops that were stopped wait in m_OldLoops until they are
 * joined. Start, end, free and destruction change the loop pointers without a lock, so they belong
 * on one thread.
 */
#include "OrvaneScene/SceneObjManager.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/Sleeper.h"

namespace OrvaneEngine {

namespace {
// Used both as the pause between scan steps and as the poll interval when stopping: 100 polls of
// 10 ms wait about one second.
constexpr std::chrono::milliseconds kStepSleep{10};
constexpr int kStopPolls = 100;

// The layout error naming the value, or empty when the layout fits int32.
std::string LayoutError(float posX, float posZ, int32_t iLenth, int32_t iWidth, int32_t iBlockSize) {
    // The sizes are checked before anything is multiplied. Two positive int32 values cannot
    // overflow an int64 product, so the limits below compare exact numbers: 70000 by 70000 blocks
    // gives 4900000000, above 2147483647, and is refused.
    if (iLenth <= 0) return "entity map length must be above 0: " + std::to_string(iLenth);
    if (iWidth <= 0) return "entity map width must be above 0: " + std::to_string(iWidth);
    if (iBlockSize <= 0) return "entity block size must be above 0: " + std::to_string(iBlockSize);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t count = int64_t{iLenth} * iWidth;
    if (count > kMax) return "entity block count leaves int32: " + std::to_string(count);
    const int64_t extentX = int64_t{iLenth} * iBlockSize, extentZ = int64_t{iWidth} * iBlockSize;
    if (extentX > kMax) return "entity map extent along x leaves int32: " + std::to_string(extentX);
    if (extentZ > kMax) return "entity map extent along z leaves int32: " + std::to_string(extentZ);
    if (!std::isfinite(posX) || !std::isfinite(posZ))
        return "entity map corner is not finite: " + std::to_string(posX) + ", " + std::to_string(posZ);
    return {};
}
}  // namespace

// The threads must be joined first, because a step uses the scheduler and scanner through this
// object.
SceneObjManager::~SceneObjManager() {
    StopThreads();
    // Parts go before what they point at, not in declaration order.
    m_EntityScanner.reset();
    m_BlockScheduler.reset();
    // Left to member destruction, the assembler, declared last, would go first while the scheduler
    // and scanner still held its raw pointer.
    m_EntityAssembler.reset();
    m_pLoader.reset();
    m_pQuadtree.reset();
}

// Moves the current loop in with the old ones so that one pass stops them all. A second call finds
// an empty list and does nothing, which lets a derived destructor call it before the base
// destructor does.
void SceneObjManager::StopThreads() {
    if (m_pLoop) {
        m_pLoop->m_bThread = false;
        m_OldLoops.push_back(std::move(m_pLoop));
    }
    for (auto& loop : m_OldLoops) {
        loop->m_bThread = false;
        // The polls only decide whether the warning is logged; the join below waits for as long as
        // the step takes.
        for (int i = 0; i < kStopPolls && loop->m_bThreadRun; ++i) Platform::Sleeper::Sleep(kStepSleep);
        if (loop->m_bThreadRun)
            Platform::Log::Warning("entity scan thread still in its step after 100 polls of 10 ms; joining it");
        // Destroying a std::thread that is still joinable would terminate the process.
        if (loop->thread.joinable()) loop->thread.join();
    }
    m_OldLoops.clear();
}

void SceneObjManager::Init(float posX, float posZ, int32_t iLenth, int32_t iWidth, int32_t iBlockSize,
                           const GroupInfo* info, std::shared_ptr<EntityResLoader> loader) {
    // Held for the whole rebuild, so a running scan thread steps on the old parts or the new ones,
    // not on a half-built set.
    std::lock_guard<std::mutex> step(m_StepLock);
    const std::string error = LayoutError(posX, posZ, iLenth, iWidth, iBlockSize);
    // A refused layout returns before anything is reset, so parts from an earlier Init stay in
    // place and in use.
    if (!error.empty()) {
        Platform::Log::Error(error);
        return;
    }
    // Old parts go in reverse order of use: scanner and scheduler before what they point at.
    m_EntityScanner.reset();
    m_BlockScheduler.reset();
    m_EntityAssembler.reset();
    m_pLoader = loader ? std::move(loader) : std::make_shared<EntityResLoader>();
    // The far corner is computed in double because float holds whole numbers exactly only up to
    // 16777216. With corner 0, 0 and 8 by 8 blocks of 1000 it is 8000, 8000.
    m_pQuadtree = std::make_shared<OrvaneEngineCore::QuadTree>(
        posX, posZ, static_cast<double>(posX) + double{1} * iLenth * iBlockSize,
        static_cast<double>(posZ) + double{1} * iWidth * iBlockSize);
    m_EntityAssembler = std::make_unique<EntityAssembler>(m_pLoader.get());
    // Carries over a budget that was set before Init or on the previous assembler.
    m_EntityAssembler->SetMaxInstantiateNum(m_nMaxInstantiateNum);
    m_BlockScheduler = std::make_unique<BlockScheduler>(m_pLoader.get(), m_pQuadtree.get(), m_EntityAssembler.get());
    m_BlockScheduler->Init(iLenth, iWidth, iBlockSize);
    m_BlockScheduler->SetGroupInfo(info);
    m_EntityScanner = std::make_unique<EntityScanner>(m_pQuadtree.get(), m_EntityAssembler.get());
    m_EntityScanner->SetGroupInfo(info);
    m_bMainUpdate = true;
}

// The centre is read once, so both parts work around the same point. The scheduler goes first, so
// the scan sees the quadtree as this block step left it.
void SceneObjManager::ScanStep() {
    const float x = m_vCenterPosX + m_vCenterPosOffsetX;
    const float z = m_vCenterPosZ + m_vCenterPosOffsetZ;
    if (m_BlockScheduler) m_BlockScheduler->Update(x, z, m_fLoadRadius);
    if (m_EntityScanner) m_EntityScanner->Scan(x, z, m_fScanRadius);
}

// Takes turns with a scan thread if one is alive. Unlike in the thread loop, an exception from the
// step reaches the caller.
void SceneObjManager::UpdateScan() {
    std::lock_guard<std::mutex> step(m_StepLock);
    ScanStep();
}

// Starting while a loop is wanted only runs the callback. The callback runs on the calling thread
// and may come before the new loop's first step.
void SceneObjManager::StartThread(const Action& callBack) {
    if (!m_pLoop || !m_pLoop->m_bThread) {
        // Loops that have left are joined here; one still finishing is kept until it leaves.
        for (auto it = m_OldLoops.begin(); it != m_OldLoops.end();) {
            if (!(*it)->m_bThreadRun) {
                // A loop clears its running flag before its last cleanup, so this join may still
                // wait for that cleanup.
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = m_OldLoops.erase(it);
            } else {
                ++it;
            }
        }
        if (m_pLoop) m_OldLoops.push_back(std::move(m_pLoop));
        auto loop = std::make_shared<ScanLoop>();
        // The raw pointer stays valid because the ScanLoop is held by m_pLoop or m_OldLoops until
        // its thread has been joined.
        ScanLoop* raw = loop.get();
        m_pLoop = std::move(loop);
        m_pLoop->thread = std::thread([this, raw] { ThreadUpdate(*raw); });
    }
    if (callBack) callBack();
}

void SceneObjManager::ThreadUpdate(ScanLoop& loop) {
    // Already true from construction, so a stop request arriving before the thread gets here still
    // waits for it.
    loop.m_bThreadRun = true;
    for (;;) {
        {
            // The flag is read under the step mutex: a loop told to stop there never steps again.
            std::lock_guard<std::mutex> step(m_StepLock);
            if (!loop.m_bThread) break;
            // An exception leaving a thread function would end the process; here a failed step is
            // logged and the loop goes on with the next one.
            try {
                ScanStep();
            } catch (const std::exception& e) {
                Platform::Log::Error(std::string("entity scan step failed: ") + e.what());
            } catch (...) {
                Platform::Log::Error("entity scan step failed: unknown exception");
            }
        }
        // Sleeps after the mutex is released, which gives the main thread its chance to enter
        // between steps.
        Platform::Sleeper::Sleep(kStepSleep);
    }
    loop.m_bThreadRun = false;
    // The request is taken once. The loop holds a share of the tree, so the tree is still alive
    // here even if Init has replaced it meanwhile.
    if (loop.m_bNeedClearQuadtree.exchange(false)) {
        std::lock_guard<std::mutex> step(m_StepLock);
        if (loop.clearTree) loop.clearTree->Clear();
        loop.clearTree.reset();
    }
}

// A loop that stops in time stays in m_pLoop with both flags off and is joined by a later start or
// by StopThreads. The callback runs on the calling thread whether or not the loop has left.
void SceneObjManager::EndThread(const Action& callBack) {
    ScanLoop* loop = m_pLoop.get();
    if (loop && loop->m_bThread) {
        loop->m_bThread = false;
        if (loop->m_bThreadRun) {
            for (int i = 0; i < kStopPolls && loop->m_bThreadRun; ++i) Platform::Sleeper::Sleep(kStepSleep);
            if (loop->m_bThreadRun) {
                // The loop leaves at its next check; a later start makes a new one.
                Platform::Log::Warning("entity scan thread still in its step after 100 polls of 10 ms; not waiting");
                Platform::Console::WriteLine("OrvaneScene线程非正常结束");
                Platform::Sleeper::Sleep(kStepSleep);
                // Recorded as not running: it is no longer this streamer's loop.
                m_OldLoops.push_back(std::move(m_pLoop));
            }
        }
    }
    if (callBack) callBack();
}

void SceneObjManager::SetCenterPos(float posX, float posZ) {
    m_vCenterPosX = posX;
    m_vCenterPosZ = posZ;
}

void SceneObjManager::SetLoadRange(float fLoadRadius, float fScanRadius, float offsetX, float offsetZ) {
    m_fLoadRadius = fLoadRadius;
    m_fScanRadius = fScanRadius;
    m_vCenterPosOffsetX = offsetX;
    m_vCenterPosOffsetZ = offsetZ;
}

// May block until the step in progress is over.
void SceneObjManager::SetScanRadiusScale(float fScale) {
    m_fScanRadiusScale = fScale;
    // The scanner reads its factor during a step.
    std::lock_guard<std::mutex> step(m_StepLock);
    if (m_EntityScanner) m_EntityScanner->SetScanRadiusScale(fScale);
}

void SceneObjManager::SetMaxInstantiateNum(int32_t nNum) {
    m_nMaxInstantiateNum = nNum;
    if (m_EntityAssembler) m_EntityAssembler->SetMaxInstantiateNum(nNum);
}

// Takes no step mutex, so a scan step can run at the same time.
void SceneObjManager::UpdateLoader(float deltaTime) {
    if (m_pLoader) m_pLoader->Update(deltaTime);
    if (m_EntityAssembler) m_EntityAssembler->Update(deltaTime);
}

void SceneObjManager::SafeFree(bool bWaitThreadEnd, const Action& callBack) {
    if (bWaitThreadEnd) {
        // EndThread runs this lambda before it returns, so capturing by reference is sound.
        EndThread([&] {
            {
                // A loop that gave up may still be in its step: at most that one step is waited for.
                std::lock_guard<std::mutex> step(m_StepLock);
                if (m_BlockScheduler) m_BlockScheduler->ClearAll(true);
            }
            if (m_pLoader) m_pLoader->ClearAll();
            if (callBack) callBack();
        });
        return;
    }
    {
        std::lock_guard<std::mutex> step(m_StepLock);
        m_bMainUpdate = false;
        // Read before the flag is dropped. A loop that was told to stop earlier may already be
        // past its check for the clear request, so none is left for it.
        const bool threadWanted = m_pLoop && m_pLoop->m_bThread;
        if (m_pLoop) m_pLoop->m_bThread = false;
        if (m_BlockScheduler) {
            m_BlockScheduler->ClearAll(false);
            // The loop empties this very tree as it leaves, not one a later Init makes.
            if (threadWanted) {
                m_pLoop->clearTree = m_pQuadtree;
                // Set in the same hold of the mutex as the stop flag. The loop reads that flag
                // under the mutex, so once it sees the stop it also sees this request.
                m_pLoop->m_bNeedClearQuadtree = true;
            }
        }
    }
    if (m_pLoader) m_pLoader->ClearAll();
    if (callBack) callBack();
}

bool SceneObjManager::FindEntity(float x, float z, float fRadius, EntityList& listEntity) {
    return m_BlockScheduler && m_BlockScheduler->FindEntity(x, z, fRadius, listEntity);
}

std::vector<std::shared_ptr<MapBlock>> SceneObjManager::GetAllBlock() {
    if (!m_BlockScheduler) return {};
    return m_BlockScheduler->GetAllBlock();
}

// The waiting count is -1 until the scheduler's first step and again after a clear, so comparing
// with 0 also reports not ready in those states.
bool SceneObjManager::IsLoadOK() const {
    return m_BlockScheduler && m_EntityAssembler && m_BlockScheduler->m_nWaitLoadNum == 0 &&
           m_EntityAssembler->GetWaitLoadNum() == 0;
}

void SceneObjManager::SetGroupInfo(const GroupInfo* info) {
    // Both parts change tables within one hold, so no step runs with the scheduler and scanner on
    // different groups.
    std::lock_guard<std::mutex> step(m_StepLock);
    if (m_BlockScheduler) m_BlockScheduler->SetGroupInfo(info);
    if (m_EntityScanner) m_EntityScanner->SetGroupInfo(info);
}

void SceneObjManager::ClearBlocks(bool bRemoveQuadtree) {
    std::lock_guard<std::mutex> step(m_StepLock);
    if (m_BlockScheduler) m_BlockScheduler->ClearAll(bRemoveQuadtree);
}

bool SceneObjManager::IsThreadWanted() const { return m_pLoop && m_pLoop->m_bThread; }

bool SceneObjManager::IsThreadRunning() const { return m_pLoop && m_pLoop->m_bThreadRun; }

}  // namespace OrvaneEngine
