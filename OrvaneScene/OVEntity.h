#pragma once
// The base record of a placed object of the world: kind, ID, group, template path and transform,
// with its load and show states. Entities are made when a block file is parsed on the scan thread
// and owned by their block; the scanner's lists and the hand-off queues share them, so an entity
// outlives its block until every queue has let it go.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Spatial/QuadTree.h"
#include "Platform/Scene/Object.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class EntityResLoader;
class MapBlock;
class OVEntity;

using OVVector3f = OrvaneEngineCore::OVVector3f;
using EntityCallback = std::function<void(const std::shared_ptr<OVEntity>&)>;

class OVEntity : public std::enable_shared_from_this<OVEntity> {
public:
    static constexpr int32_t NONE = 0;
    static constexpr int32_t HIED = 1;
    static constexpr int32_t SHOWED = 2;

    OVEntity() = default;
    virtual ~OVEntity() = default;
    OVEntity(const OVEntity&) = delete;
    OVEntity& operator=(const OVEntity&) = delete;

    // Both are read and written by the scan thread and the main thread.
    std::atomic<int32_t> miState{NONE};
    std::atomic<int32_t> nLoaded{0};
    uint8_t m_nType = 0;
    // Written by the scanner only.
    int32_t LoadCount = 0;
    std::weak_ptr<MapBlock> blockNode;
    // Set while the entity is in the quadtree; dropping it takes it out of its tree.
    std::unique_ptr<OrvaneEngineCore::QuadTreeObject> treeNode;
    int32_t mergeBoundingBoxRange = 0;
    int32_t ID = -1;
    uint8_t GroupID = 0;
    std::string mszResPath;
    float PosX = 0, PosY = 0, PosZ = 0;
    float EulerAnglesX = 0, EulerAnglesY = 0, EulerAnglesZ = 0;
    float ScaleX = 1, ScaleY = 1, ScaleZ = 1;

    virtual void Init() {}
    virtual void Show() {
        if (miState != SHOWED) miState = SHOWED;
    }
    virtual void Disable() {
        if (miState != HIED) miState = HIED;
    }
    // The base marks the entity wanted and never calls back.
    virtual void Load(EntityResLoader* loader, const EntityCallback& loadAssetEndCallBack) { nLoaded = 1; }
    virtual void LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) {
        int32_t expected = 1;
        nLoaded.compare_exchange_strong(expected, 2);
    }
    virtual void InstantiateObj() {}
    virtual Platform::Ref<Platform::SceneObject> GetObj() { return nullptr; }
    virtual void UnLoad() {
        nLoaded = 0;
        miState = NONE;
    }
    virtual void SetEulerAngles(float x, float y, float z) {
        EulerAnglesX = x;
        EulerAnglesY = y;
        EulerAnglesZ = z;
        UpdateTransform();
    }
    virtual void UpdateTransform() {}

    bool IsShow() const { return miState == SHOWED; }
    uint8_t GetEntityType() const { return m_nType; }
    void SetPosition(float x, float y, float z) {
        PosX = x;
        PosY = y;
        PosZ = z;
        UpdateTransform();
    }
    OVVector3f GetPos() const { return {PosX, PosY, PosZ}; }
    OVVector3f GetEulerAngles() const { return {EulerAnglesX, EulerAnglesY, EulerAnglesZ}; }
    void SetScale(float x, float y, float z) {
        ScaleX = x;
        ScaleY = y;
        ScaleZ = z;
        UpdateTransform();
    }
    OVVector3f GetScale() const { return {ScaleX, ScaleY, ScaleZ}; }
    const std::string& GetResPath() const { return mszResPath; }
};

}  // namespace OrvaneEngine
