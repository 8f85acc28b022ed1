#pragma once
// The editing aid of a road: one sphere per node under "RoadControl" and a line through the
// samples. Tools move the spheres; UpdatePosChange carries the moves into the road.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/Road.h"
#include "OrvaneEngine/water/StripControl.h"

namespace OrvaneEngine {

class RoadNode;

class RoadControl : public StripControl<RoadControl, Road, RoadNode> {
public:
    Road* m_pRoad = nullptr;  // the road owns its control
    float m_fRaise = 0.01f;

    void Init(Road* road, const SceneRef& parent, float fRaise);
    void AddNode(const Platform::Vec3& position, int32_t nSegment);
    void UpdateLineRender(const Road::Array<Road::PosInfo>& samples);
    void SetRaise(float r);

private:
    using Base = StripControl<RoadControl, Road, RoadNode>;
    friend Base;
    static constexpr const char* kObjectName = "RoadControl";
    Road* StripOwner() const { return m_pRoad; }
    void AddDefaultOwnerNode(const Platform::Vec3& position) { m_pRoad->AddNode(position, 10); }
    void SetOwnerMeshObj(const SceneRef& list);  // the road's mesh list is private to its control
};

// On a node sphere: the node's position and segment count as the tools see them.
class RoadNode : public StripNode<RoadControl> {};

}  // namespace OrvaneEngine
