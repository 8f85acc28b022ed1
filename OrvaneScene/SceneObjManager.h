#pragma once
// The entity streamer of one world: owns the quadtree, loader, block scheduler, scanner and
// assembler, and runs the block and scan steps on a scan thread every 10 ms (or on the main thread
// when threading is off). Lock order: step mutex, then the scheduler's map lock, then a queue's
// lock; nothing takes the step mutex under the map lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvaneScene/BlockScheduler.h"

namespace OrvaneEngine {

class SceneObjManager {
public:
    using Action = std::function<void()>;

    SceneObjManager() = default;
    // Stops and joins every scan thread this streamer started.
    virtual ~SceneObjManager();
    SceneObjManager(const SceneObjManager&) = delete;
    SceneObjManager& operator=(const SceneObjManager&) = delete;

    std::shared_ptr<OrvaneEngineCore::QuadTree> m_pQuadtree;
    std::shared_ptr<EntityResLoader> m_pLoader;
    std::unique_ptr<BlockScheduler> m_BlockScheduler;
    std::unique_ptr<EntityScanner> m_EntityScanner;
    std::unique_ptr<EntityAssembler> m_EntityAssembler;
    // Read by the scan thread at the start of each step: a step may mix frames.
    std::atomic<float> m_vCenterPosX{0}, m_vCenterPosZ{0};
    std::atomic<float> m_vCenterPosOffsetX{0}, m_vCenterPosOffsetZ{0};
    std::atomic<float> m_fLoadRadius{2000};
    std::atomic<float> m_fScanRadius{1000};
    std::atomic<int32_t> m_nMaxInstantiateNum{50};
    std::atomic<bool> m_bMainUpdate{false};

    // Builds nothing on a bad layout (one error naming the value).
    void Init(float posX, float posZ, int32_t iLenth, int32_t iWidth, int32_t iBlockSize, const GroupInfo* info,
              std::shared_ptr<EntityResLoader> loader);
    void StartThread(const Action& callBack);
    void EndThread(const Action& callBack);
    // One block step and one scan step, under the step mutex.
    void UpdateScan();
    void SetCenterPos(float posX, float posZ);
    void SetLoadRange(float fLoadRadius, float fScanRadius, float offsetX, float offsetZ);
    void SetScanRadiusScale(float fScale);
    void SetMaxInstantiateNum(int32_t nNum);
    void UpdateLoader(float deltaTime);
    void SafeFree(bool bWaitThreadEnd, const Action& callBack);
    bool FindEntity(float x, float z, float fRadius, EntityList& listEntity);
    // Empty without a scheduler.
    std::vector<std::shared_ptr<MapBlock>> GetAllBlock();
    bool IsLoadOK() const;
    // Main-thread entries to scan-side state, between scan steps.
    void SetGroupInfo(const GroupInfo* info);
    void ClearBlocks(bool bRemoveQuadtree);

    // The thread states of the newest loop: wanted (`m_bThread`) and inside its loop (`m_bThreadRun`).
    bool IsThreadWanted() const;
    bool IsThreadRunning() const;

    float loadRadius() const { return m_fLoadRadius; }
    float scanRadius() const { return m_fScanRadius; }
    float offsetX() const { return m_vCenterPosOffsetX; }
    float offsetZ() const { return m_vCenterPosOffsetZ; }
    float centerX() const { return m_vCenterPosX; }
    float centerZ() const { return m_vCenterPosZ; }
    int32_t maxInstantiateNum() const { return m_nMaxInstantiateNum; }
    float scanRadiusScale() const { return m_fScanRadiusScale; }

protected:
    // The step itself; the caller holds the step mutex.
    virtual void ScanStep();
    // Derived classes whose `ScanStep` uses their own members call this first in their destructor.
    void StopThreads();

private:
    // One scan loop: its own flags, so a loop still finishing never runs beside a newer one.
    struct ScanLoop {
        std::atomic<bool> m_bThread{true};
        std::atomic<bool> m_bThreadRun{true};
        std::atomic<bool> m_bNeedClearQuadtree{false};
        // The freed streamer's tree, emptied by the loop as it leaves.
        std::shared_ptr<OrvaneEngineCore::QuadTree> clearTree;
        std::thread thread;
    };
    void ThreadUpdate(ScanLoop& loop);

    std::mutex m_StepLock;
    std::shared_ptr<ScanLoop> m_pLoop;
    std::vector<std::shared_ptr<ScanLoop>> m_OldLoops;
    float m_fScanRadiusScale = 1;
};

}  // namespace OrvaneEngine
