/*
 * Runs the entity layer of a scene: it checks the block layout, sets up the loader and scheduler,
 * and drives scanning and loading. Load clears the previous content, prepares everything and
 * starts the scan thread if enabled; Update then moves the centre, scans inline when there is no
 * thread, advances the loader and finally reports completion. Reload, SetThread and SetActive stop
 * and start the same thread. The scan side shares the loader, the block map and the group info
 * with the caller's side, hence the locks and the stop-first order.
 */
#include "OrvaneEngine/entities/EntityManager.h"

#include <limits>

#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

namespace {

// The first field that cannot make a block layout, named; empty when the layout fits int32.
std::string ConfigError(const EntityConfig& config) {
    // The signs are checked before the products, so the limits below only ever compare positive
    // numbers.
    if (config.BlockSize <= 0) return "EntityConfig.BlockSize must be above 0: " + std::to_string(config.BlockSize);
    if (config.XBlockNum <= 0) return "EntityConfig.XBlockNum must be above 0: " + std::to_string(config.XBlockNum);
    if (config.ZBlockNum <= 0) return "EntityConfig.ZBlockNum must be above 0: " + std::to_string(config.ZBlockNum);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Widening the first operand makes the product 64-bit: 50000 * 50000 is 2,500,000,000, above
    // the int32 limit of 2,147,483,647, and is caught here instead of overflowing.
    if (int64_t{config.XBlockNum} * config.ZBlockNum > kMax)
        return "EntityConfig.XBlockNum * ZBlockNum leaves int32: " + std::to_string(config.XBlockNum) + " * " +
               std::to_string(config.ZBlockNum);
    if (int64_t{config.XBlockNum} * config.BlockSize > kMax)
        return "EntityConfig.XBlockNum * BlockSize leaves int32: " + std::to_string(config.XBlockNum) + " * " +
               std::to_string(config.BlockSize);
    if (int64_t{config.ZBlockNum} * config.BlockSize > kMax)
        return "EntityConfig.ZBlockNum * BlockSize leaves int32: " + std::to_string(config.ZBlockNum) + " * " +
               std::to_string(config.BlockSize);
    return {};
}

}  // namespace

EntityManager* EntityManager::current = nullptr;

EntityManager::EntityManager() {
    // The first manager keeps the slot; a later one takes it only if it is constructed after the
    // slot was cleared.
    if (!current) current = this;
}

EntityManager::~EntityManager() {
    if (current == this) current = nullptr;
    // The scan step reads the loader and the scheduler: the thread goes first.
    StopThreads();
}

void EntityManager::SetImpostorDistance(float fDis) {
    m_fImpostorDistance = fDis;
    if (m_ResLoader) m_ResLoader->SetImpostorDistance(fDis);
}

void EntityManager::Load(const std::string& strPath, std::shared_ptr<EntityConfig> config,
                         const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> CallBack) {
    // The root is kept (false), so a second Load reuses it below.
    ClearAll(nullptr, false);
    m_strPath = strPath;
    entityConfig = std::move(config);
    // A null or rejected config runs the callback at once; otherwise it is stored at the end and
    // waits for Update to find loading finished.
    if (!entityConfig) {
        if (CallBack) CallBack();
        return;
    }
    if (const std::string error = ConfigError(*entityConfig); !error.empty()) {
        Platform::Log::Error("entity layer not loaded: " + error);
        if (CallBack) CallBack();
        return;
    }
    miSceneLenth = entityConfig->XBlockNum;
    miSceneWidth = entityConfig->ZBlockNum;
    miSceneBlockSize = entityConfig->BlockSize;
    v3OriginalPoint = entityConfig->OriginalPoint;
    if (!m_Root) m_Root = parent ? Platform::SceneObject::Create("Entity", parent) : Platform::SceneObject::Create("Entity");
    m_ResLoader = std::make_shared<VeskEntityResLoader>(strPath, m_fImpostorDistance, m_Root, entityConfig);
    // Init receives a pointer into entityConfig, so that object has to stay alive while the blocks
    // use its group info; the member holds it.
    Init(v3OriginalPoint.x, v3OriginalPoint.z, miSceneLenth, miSceneWidth, miSceneBlockSize,
         &entityConfig->entityGroupInfo, m_ResLoader);
    // The offset is the negated origin: with an origin of -512 it is 512, which moves world x -512
    // to 0.
    if (m_BlockScheduler) m_BlockScheduler->SetOffect(-v3OriginalPoint.x, -v3OriginalPoint.z);
    if (m_bThreadEnable) StartThread(nullptr);
    LoadedCallBack = std::move(CallBack);
}

void EntityManager::Update(float x, float, float z, const Platform::Ref<Platform::Camera>&, bool) {
    if (!m_bMainUpdate) return;
    SetCenterPos(x, z);
    if (!m_bThreadEnable) UpdateScan();
    UpdateLoader(static_cast<float>(Platform::Time::deltaTime()));
    // While loading is unfinished the change flag stays set, so the next Update tests again.
    if (m_BlockScheduler && m_BlockScheduler->IsBlockChange() && IsLoadOK()) {
        if (entityLoaded) {
            // The member is emptied before the call, so each callback runs once and may store a
            // new one without having it wiped afterwards.
            auto call = std::move(entityLoaded);
            entityLoaded = nullptr;
            call();
        }
        if (LoadedCallBack) {
            auto call = std::move(LoadedCallBack);
            LoadedCallBack = nullptr;
            call();
        }
        m_BlockScheduler->SetBlockChange(false);
    }
}

void EntityManager::ClearAll(OrvaneTerrain::CallBack<> CallBack, bool bDestroyRoot) {
    if (bDestroyRoot && current == this) current = nullptr;
    // The root is destroyed inside the action given to SafeFree, not before it. The action
    // captures this, so the manager must still exist when it runs.
    SafeFree(OVSceneManager::unloadWaitThreadEnd, [this, bDestroyRoot, CallBack] {
        if (bDestroyRoot && m_Root) {
            Platform::Destroy(m_Root);
            m_Root = nullptr;
        }
        if (CallBack) CallBack();
    });
}

void EntityManager::ApplyConfigChanged() {
    if (!entityConfig) return;
    // Both under the step mutex: a scan step never sees the arrays half replaced.
    SetGroupInfo(&entityConfig->entityGroupInfo);
}

void EntityManager::Reload() {
    ++m_nReloads;
    if (m_bThreadEnable) EndThread(nullptr);
    // Under the step mutex: a loop that gave up waiting may still be in its step.
    ClearBlocks(true);
    if (m_bThreadEnable) StartThread(nullptr);
    if (m_Root) {
        // Counts down so that the remaining indices stay valid even if a destroyed child leaves
        // the list at once.
        for (int i = m_Root->childCount() - 1; i >= 0; --i) Platform::Destroy(m_Root->GetChild(i));
    }
}

void EntityManager::SetThread(bool bEnable, OrvaneTerrain::CallBack<> CallBack) {
    if (m_bThreadEnable == bEnable) {
        // Nothing to start or stop, so the callback runs immediately.
        if (CallBack) CallBack();
        return;
    }
    m_bThreadEnable = bEnable;
    // An empty delegate must stay an empty action.
    const Action done = CallBack ? Action([CallBack] { CallBack(); }) : Action();
    if (bEnable) {
        StartThread(done);
    } else {
        EndThread(done);
    }
}

void EntityManager::SetActive(bool value) {
    if (m_bActive == value) return;
    m_bActive = value;
    // m_bThreadEnable itself is not changed, so activating again restarts the thread only if it
    // was enabled before.
    if (m_bThreadEnable) {
        if (value) {
            StartThread(nullptr);
        } else {
            EndThread(nullptr);
        }
    }
    // Visibility is switched per group buffer; plain scene copies are not touched by this loop.
    if (m_ResLoader)
        for (const auto& [path, buffer] : m_ResLoader->GetAllInstancingGroup())
            if (buffer) buffer->SetVisible(value);
}

std::shared_ptr<OVEntity> EntityManager::FindEntity(const Platform::Ref<Platform::SceneObject>& go) {
    if (!go || !m_BlockScheduler) return nullptr;
    // The scan thread sets a block's list under the map lock: the lists are taken under it.
    std::vector<std::shared_ptr<EntityList>> lists;
    {
        std::lock_guard<std::mutex> lock(m_BlockScheduler->m_LoadedBlockDicLock);
        lists.reserve(m_BlockScheduler->m_LoadedBlockDic.size());
        for (const auto& [key, block] : m_BlockScheduler->m_LoadedBlockDic)
            if (block && block->listEntity) lists.push_back(block->listEntity);
    }
    // The search runs without the lock: the copied shared pointers keep the lists alive, and the
    // scan thread is not held up by the comparison.
    for (const auto& list : lists)
        for (const auto& entity : *list)
            if (entity && entity->GetObj() == go) return entity;
    return nullptr;
}

int32_t EntityManager::GetWaitLoadNum() { return m_BlockScheduler ? m_BlockScheduler->GetWaitLoadNum() : 0; }

// Returns the counter and then raises it: an IDCount of 7 yields 7 and leaves 8 in the config.
// Without a config the result is 0.
int32_t EntityManager::NewEntityID() {
    if (!entityConfig) return 0;
    return entityConfig->IDCount++;
}

}  // namespace OrvaneEngine
