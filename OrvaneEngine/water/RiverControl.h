#pragma once
// The editing aid of a river: one sphere per node under "RiverControl" and a line through the
// samples. Tools move the spheres; UpdatePosChange carries the moves into the river.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/StripControl.h"

namespace OrvaneEngine {

class RiverNode;

class RiverControl : public StripControl<RiverControl, River, RiverNode> {
public:
    River* m_pRiver = nullptr;  // the river owns its control
    float m_fDepth = 1;

    void Init(River* river, const SceneRef& parent, float fDepth);
    void AddNode(const River::NodeInfo& info);
    void ChangeOneWidth(const SceneRef& nodeObj, float fLWidth, float fRWidth);
    void UpdateLineRender(const std::shared_ptr<River::Samples>& samples);
    void SetDepth(float depth);

private:
    using Base = StripControl<RiverControl, River, RiverNode>;
    friend Base;
    static constexpr const char* kObjectName = "RiverControl";
    River* StripOwner() const { return m_pRiver; }
    void AddDefaultOwnerNode(const Platform::Vec3& position) { m_pRiver->AddNode(position, 10, 1, 1); }
    void SetOwnerMeshObj(const SceneRef& list) { m_pRiver->m_pMeshObj = list; }
};

// On a node sphere: the node's position, segment count and widths as the tools see them.
class RiverNode : public StripNode<RiverControl> {
public:
    float m_fLWidth = 1;
    float m_fRWidth = 1;

    void SetWidth(float fLWidth, float fRWidth);
    float GetLWidth() const { return m_fLWidth; }
    float GetRWidth() const { return m_fRWidth; }
};

}  // namespace OrvaneEngine
