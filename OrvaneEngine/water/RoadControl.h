#pragma once
// The editing aid of a road: one sphere per node under "RoadControl" and a line through the
// samples. Tools move the spheres; UpdatePosChange carries the moves into the road.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/Road.h"
#include "Platform/Graphics/LineRenderer.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class RoadNode;

class RoadControl : public std::enable_shared_from_this<RoadControl> {
public:
    using SceneRef = Platform::Ref<Platform::SceneObject>;

    Road* m_pRoad = nullptr;  // the road owns its control
    SceneRef m_pCtlObj;
    Platform::Ref<Platform::LineRenderer> m_lineRender;
    std::shared_ptr<Platform::Material> m_pMaterial;
    std::vector<Platform::Ref<RoadNode>> m_listNode;
    Platform::Vec3 m_nodeOffect{0, 0.5f, 0};
    float m_fRaise = 0.01f;
    float m_fScale = 1;

    void Init(Road* road, const SceneRef& parent, float fRaise);
    Platform::Ref<RoadNode> CreateNode(const Platform::Vec3& position, int32_t nSegment);
    void AddNode(const Platform::Vec3& position, int32_t nSegment);
    void InsertNode(int32_t index, int32_t nSegment);
    void RemoveNode(int32_t index);
    Platform::Ref<RoadNode> GetNode(int32_t index) const;
    int32_t GetNodeIndex(const SceneRef& obj) const;
    bool CheckPick(const SceneRef& obj) const;
    void SetActive(bool b);
    void SetPointScale(float s);
    void Rebind(const SceneRef& root);
    bool UpdatePosChange();
    void ChangeOneSegment(const SceneRef& nodeObj, int32_t n);
    void ChangeAllNodeSegments(int32_t n);
    void SetRenderLine(bool on);
    void UpdateLineRender(const Road::Array<Road::PosInfo>& samples);
    void SetRaise(float r);
    void PosToTerrain(bool bCheckByRaycast);

    TerrainUtil* GetTerrainUtil() const { return m_TerrainUtil; }
    void SetTerrainUtil(TerrainUtil* value) { m_TerrainUtil = value; }

private:
    TerrainUtil* m_TerrainUtil = nullptr;
};

// On a node sphere: the node's position and segment count as the tools see them.
class RoadNode : public Platform::Behaviour {
public:
    Platform::Vec3 m_vPos;
    std::weak_ptr<RoadControl> m_pCtl;  // the control may go first
    int32_t m_nSegments = 10;

    RoadNode() = default;
    RoadNode(const RoadNode&) = delete;
    RoadNode& operator=(const RoadNode&) = delete;

    void Init(const std::shared_ptr<RoadControl>& control, int32_t nSegments, const Platform::Vec3& position);
    // Stores without telling the control.
    void InitSegments(int32_t n) { m_nSegments = n; }
    void SetSegments(int32_t n);
    int32_t GetSegments() const { return m_nSegments; }
};

}  // namespace OrvaneEngine
