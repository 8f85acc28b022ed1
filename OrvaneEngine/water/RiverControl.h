#pragma once
// The editing aid of a river: one sphere per node under "RiverControl" and a line through the
// samples. Tools move the spheres; UpdatePosChange carries the moves into the river.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/River.h"
#include "Platform/Graphics/LineRenderer.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class RiverNode;

class RiverControl : public std::enable_shared_from_this<RiverControl> {
public:
    using SceneRef = Platform::Ref<Platform::SceneObject>;

    River* m_pRiver = nullptr;  // the river owns its control
    SceneRef m_pCtlObj;
    Platform::Ref<Platform::LineRenderer> m_lineRender;
    std::shared_ptr<Platform::Material> m_pMaterial;
    std::vector<Platform::Ref<RiverNode>> m_listNode;
    Platform::Vec3 m_nodeOffect{0, 0.5f, 0};
    float m_fDepth = 1;
    float m_fScale = 1;

    void Init(River* river, const SceneRef& parent, float fDepth);
    Platform::Ref<RiverNode> CreateNode(const Platform::Vec3& position, int32_t nSegment);
    void AddNode(const River::NodeInfo& info);
    void InsertNode(int32_t index, int32_t nSegment);
    void RemoveNode(int32_t index);
    Platform::Ref<RiverNode> GetNode(int32_t index) const;
    int32_t GetNodeIndex(const SceneRef& obj) const;
    bool CheckPick(const SceneRef& obj) const;
    void SetActive(bool b);
    void SetPointScale(float s);
    void Rebind(const SceneRef& root);
    bool UpdatePosChange();
    void ChangeOneSegment(const SceneRef& nodeObj, int32_t n);
    void ChangeOneWidth(const SceneRef& nodeObj, float fLWidth, float fRWidth);
    void ChangeAllNodeSegments(int32_t n);
    void SetRenderLine(bool on);
    void UpdateLineRender(const std::shared_ptr<River::Samples>& samples);
    void SetDepth(float depth);
    void PosToTerrain(bool bCheckByRaycast);

    TerrainUtil* GetTerrainUtil() const { return m_TerrainUtil; }
    void SetTerrainUtil(TerrainUtil* value) { m_TerrainUtil = value; }

private:
    TerrainUtil* m_TerrainUtil = nullptr;
};

// On a node sphere: the node's position, segment count and widths as the tools see them.
class RiverNode : public Platform::Behaviour {
public:
    Platform::Vec3 m_vPos;
    std::weak_ptr<RiverControl> m_pCtl;  // the control may go first
    int32_t m_nSegments = 10;
    float m_fLWidth = 1;
    float m_fRWidth = 1;

    RiverNode() = default;
    RiverNode(const RiverNode&) = delete;
    RiverNode& operator=(const RiverNode&) = delete;

    void Init(const std::shared_ptr<RiverControl>& control, int32_t nSegments, const Platform::Vec3& position);
    // Stores without telling the control.
    void InitSegments(int32_t n) { m_nSegments = n; }
    void SetSegments(int32_t n);
    int32_t GetSegments() const { return m_nSegments; }
    void SetWidth(float fLWidth, float fRWidth);
    float GetLWidth() const { return m_fLWidth; }
    float GetRWidth() const { return m_fRWidth; }
};

}  // namespace OrvaneEngine
