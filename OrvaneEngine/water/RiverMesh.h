#pragma once
// The river's strip meshes: a water strip (two vertices or several segments across) and a bank
// strip whose middle stays open, laid across the river's samples, with end fades in the alpha.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/StripTypes.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class TerrainUtil;

class RiverMesh {
public:
    using Samples = std::vector<River::PosInfo>;
    using MaterialPtr = std::shared_ptr<Platform::Material>;

    // Largest strip a builder makes (samples x vertices across); above it: nothing, an error.
    static int64_t MaxVertices;  // 4,000,000
    // a x 255 as a vertex alpha byte: the low 8 bits of a finite product within 32 bits, else 255.
    static uint8_t AlphaByte(float a);

    Platform::Ref<Platform::SceneObject> m_pObj;
    std::shared_ptr<Platform::Mesh> m_pMesh;
    MaterialPtr m_pMaterial;
    float m_fWidth = 5;
    float m_fRandomWidth = 4;
    int32_t m_nSegments = 4;
    bool m_bUVSwap = false;
    Platform::Vec3 m_vAlphaDisStart{0, 0, 1};
    Platform::Vec3 m_vAlphaDisEnd{0, 0, 1};
    float m_fRaise = 1;
    int32_t m_nStart = 0;
    int32_t m_nEnd = 0;
    std::unique_ptr<std::vector<int64_t>> m_listBlock;

    RiverMesh() = default;
    explicit RiverMesh(const River::RiverPara& para);
    RiverMesh(float fWidth, int32_t nSegments, float fRaise);
    virtual ~RiverMesh() = default;

    virtual void SetMaterial(const MaterialPtr& material);
    virtual Platform::Ref<Platform::SceneObject> Create(const MaterialPtr& material, const Samples& samples,
                                                        int32_t nStart, int32_t nEnd);

    void CreateOneSegment(const Samples& samples, int32_t nStart, int32_t nEnd) {
        CreateOneSegment(samples, nStart, nEnd, m_fWidth);
    }
    void CreateOneSegment(const Samples& samples, int32_t nStart, int32_t nEnd, float width);
    void CreateMultSegment(const Samples& samples, int32_t nStart, int32_t nEnd) {
        CreateMultSegment(samples, nStart, nEnd, m_fWidth, 0);
    }
    void CreateMultSegment(const Samples& samples, int32_t nStart, int32_t nEnd, float width, float edge);

    static bool CheckPos(const Platform::Vec3& pos, const Platform::Vec3& prev, const Platform::Vec3& dir);
    void UpdateAlpha(const Samples& samples, const Platform::Vec3& start, const Platform::Vec3& end);
    void SetAlpha(float a);
    float GetAlpha(float fDis, float fMaxDis, float t) const;
    bool GetBlockIndex(std::vector<int64_t>& list, const TerrainUtil& terrain) const;
    bool CheckInBlock(TerrainUtil& terrain, int64_t id);
    void RefuseMeshCollider();

    const MaterialPtr& GetMaterial() const { return m_pMaterial; }
    const std::shared_ptr<Platform::Mesh>& GetMesh() const { return m_pMesh; }
    const Platform::Ref<Platform::SceneObject>& GetSceneObject() const { return m_pObj; }
    void Destroy();

protected:
    // Vertices of one cross-section, left edge first, from its centre, left side and width terms.
    using Section = void (*)(const Platform::Vec3& c, const Platform::Vec3& side, float wL, float wR, int32_t S,
                             float edge, int32_t a, Platform::Vec3* out, float* across);
    // The shared steps, m quads across, width terms scale x factor + add. The bank form leaves
    // its middle quad open and measures across by distance. False (the mesh kept) when nothing
    // is built.
    bool Build(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t m, float width, float scale, float add,
               float edge, int32_t a, Section section, bool bank);
    void MakeObject();
};

class RiverEdgeMesh : public RiverMesh {
public:
    float m_fEdgeWidth = 2;
    bool m_bClipRiverBed = true;
    bool m_bEdgeWidthScaleByNode = false;

    RiverEdgeMesh() = default;
    explicit RiverEdgeMesh(const River::RiverPara& para);

    Platform::Ref<Platform::SceneObject> Create(const MaterialPtr& material, const Samples& samples, int32_t nStart,
                                                int32_t nEnd) override;
    void CreateEdgeSegment(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t nSegments, float width,
                           float edge);
};

}  // namespace OrvaneEngine
