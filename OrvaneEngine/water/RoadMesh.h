#pragma once
// One chunk of a road: a strip over a run of the road's samples, two vertices or nSegments + 1
// across, its width wobbling with noise and narrowing towards the road's ends, its vertex alpha
// fading out at both ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/StripTypes.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class TerrainUtil;

class RoadMesh {
public:
    using Samples = std::vector<Road::PosInfo>;
    using MaterialPtr = std::shared_ptr<Platform::Material>;

    Platform::Ref<Platform::SceneObject> m_pObj;
    std::shared_ptr<Platform::Mesh> m_pMesh;
    MaterialPtr m_pMaterial;
    std::shared_ptr<Road::RoadPara> m_pPara;  // the road's own record, not a copy
    float m_fWidth = 5;
    float m_fRandomWidth = 0;
    int32_t m_nSegments = 1;
    bool m_bUVSwap = false;
    bool m_bNarrowDis = false;
    Platform::Vec2 m_vNarrowDis1{0, 0};
    Platform::Vec2 m_vNarrowDis2{0, 0};
    Platform::Vec3 m_vAlphaDisStart{0, 0, 1};
    Platform::Vec3 m_vAlphaDisEnd{0, 0, 1};
    float m_fRaise = 0.01f;
    int32_t m_nStart = 0;
    int32_t m_nEnd = 0;

    RoadMesh() = default;
    explicit RoadMesh(const std::shared_ptr<Road::RoadPara>& para);
    RoadMesh(float fWidth, int32_t nSegments, float fRaise);

    Platform::Ref<Platform::SceneObject> Create(const MaterialPtr& material, const Samples& samples, int32_t nStart,
                                                int32_t nEnd);
    void CreateOneSegment(const Samples& samples, int32_t nStart, int32_t nEnd);
    void CreateMultSegment(const Samples& samples, int32_t nStart, int32_t nEnd);

    void SetMaterial(const MaterialPtr& material);
    const MaterialPtr& GetMaterial() const { return m_pMaterial; }
    const std::shared_ptr<Platform::Mesh>& GetMesh() const { return m_pMesh; }
    const Platform::Ref<Platform::SceneObject>& GetSceneObject() const { return m_pObj; }

    // The width factor at fDis on a road of length fMaxDis (1 away from the ends).
    float GetNarrow(float fDis, float fMaxDis) const;
    // The alpha at fDis, s across (0 left, 1 right).
    float GetAlpha(float fDis, float fMaxDis, float s) const;
    void UpdateAlpha(const Samples& samples, const Platform::Vec3& start, const Platform::Vec3& end);
    void SetAlpha(float a);
    void RefuseMeshCollider();
    bool GetBlockIndex(std::vector<int64_t>& list, const TerrainUtil& terrain) const;
    void Destroy();

private:
    // The shared steps; S quads across. False (the mesh kept) when nothing is built.
    bool Build(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t S, bool mult);
};

}  // namespace OrvaneEngine
