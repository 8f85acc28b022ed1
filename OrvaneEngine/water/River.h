#pragma once
// One river: its nodes and parameters, the sample line through the nodes, the water and bank
// strips built chunk by chunk over it and draped on the terrain, its materials and their shader
// values, and the test whether a point lies on the water. RiverControl (RiverControl.h) is the
// editing aid. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class RiverControl;
class RiverEdgeMesh;
class RiverManager;
class RiverMesh;
class TerrainUtil;

class River : public Platform::Behaviour {
public:
    struct NodeInfo {
        Platform::Vec3 vPos;
        int32_t nSegment = 0;
        float fLWidth = 0;  // factor of the left half-width
        float fRWidth = 0;  // factor of the right half-width
    };
    struct PosInfo {
        Platform::Vec3 vPos;
        float fDis = 0;
        float fLWidth = 0;
        float fRWidth = 0;
    };
    // Defaults of a new river; a river file overwrites them at creation.
    struct RiverPara {
        bool bMeshToTerrain = false;
        bool bCheckByRaycast = false;
        int32_t nCutMesh = 100;
        int32_t nNodeSegments = -1;
        int32_t nOrder = 0;
        bool bRiverWave = true;
        float fWaterSpeed = 0.74f;
        std::shared_ptr<Platform::Material> pMaterial;
        std::string strMaterial = "GameAssets/Materials/River";
        Platform::Color WaterColor{0.1137f, 0.1765f, 0.2824f, 1};
        bool bRiverEdge = true;
        bool bEdgeMeshToTerrain = false;
        std::shared_ptr<Platform::Material> pMatEdge;
        std::string strMatEdge = "GameAssets/Materials/RiverEdge";
        Platform::Vec2 vEdgeUV{1, 1};
        Platform::Vec2 vEdgeUV_Border{1, 1};
        float fWidth = 10;
        float fRandomWidth = 0;
        float fNodeRandomWidth = 0;
        int32_t nSegments = 4;
        bool bUVSwap = false;
        Platform::Vec2 vTiling{1, 1};
        bool bAlphaDis = false;
        Platform::Vec3 vAlphaDis1{0, 0, 1};
        Platform::Vec3 vAlphaDis2{0, 0, 1};
        float fDepth = 1;
        bool bClipRiverBed = true;
        bool bEdgeWidthScaleByNode = false;
        float fEdgeRaise = 0.01f;
        float fEdgeWidth = 2;
    };

    using MaterialPtr = std::shared_ptr<Platform::Material>;
    using SceneRef = Platform::Ref<Platform::SceneObject>;
    using Samples = std::vector<PosInfo>;

    static int32_t BaseRenderQueue;      // 2900
    static int32_t BaseRenderQueueEdge;  // 2890

    std::shared_ptr<RiverControl> m_Control;
    SceneRef m_pMeshObj;
    SceneRef m_pMeshEdgeObj;
    RiverManager* m_pRiverManager = nullptr;  // not owned; the manager outlives its rivers
    TerrainUtil* m_TerrainUtil = nullptr;
    int32_t m_nID = -1;
    SceneRef m_pRoot;
    std::vector<NodeInfo> m_listNode;
    std::shared_ptr<Samples> m_BeizerPos;
    std::vector<std::shared_ptr<RiverMesh>> m_listMesh;
    std::vector<std::shared_ptr<RiverEdgeMesh>> m_listEdgeMesh;
    std::unique_ptr<RiverPara> m_pPara = std::make_unique<RiverPara>();

    River();
    River(const River&) = delete;
    River& operator=(const River&) = delete;
    ~River() override;

    // Life and structure.
    static Platform::Ref<River> Create(int32_t id, RiverManager* manager, const SceneRef& parent);
    void Init(int32_t id, RiverManager* manager);
    void InitControl(const SceneRef& root);
    void Destroy();
    int32_t GetID() const { return m_nID; }
    TerrainUtil* GetTerrainUtil() const { return m_TerrainUtil; }
    SceneRef GetSceneObject() const { return m_pRoot; }
    void SetName(const std::string& name);
    std::string GetName() const;
    RiverPara& Parameter() { return *m_pPara; }
    RiverControl* GetControl() const { return m_Control.get(); }

    // Nodes.
    void AddNode(const Platform::Vec3& position, int32_t nSegment, float fLWidth, float fRWidth);
    void InsertNode(int32_t index, int32_t nSegment, float fLWidth, float fRWidth);
    void RemoveNode(int32_t index);
    std::vector<NodeInfo>& GetNodeList() { return m_listNode; }
    void ChangeOnePos(int32_t index, const Platform::Vec3& position, bool bUpdateRender);
    void ChangeOneSegment(int32_t index, int32_t nSegment);
    void ChangeOneWidth(int32_t index, float fLWidth, float fRWidth);
    void ChangeAllNodeSegments(int32_t n);

    // Samples and strips.
    void UpdateLine(bool bUpdateMesh);
    void UpdateMesh();
    void AddMesh(int32_t nStart, int32_t nEnd);
    void ClearAllMesh();
    void MeshToTerrain(int64_t blockId);
    const std::shared_ptr<Samples>& GetPosInfo() const { return m_BeizerPos; }
    int32_t GetMeshNum() const { return static_cast<int32_t>(m_listMesh.size()); }
    std::shared_ptr<Platform::Mesh> GetMesh(int32_t index) const;
    std::shared_ptr<std::vector<int64_t>> GetBlockIndex() const;
    bool CheckPick(const SceneRef& obj) const;
    bool CheckOnRiver(const Platform::Vec3& position, float objectRadius) const;
    Platform::Vec3 GetDirByIndex(int32_t index) const;
    // The horizontal distance; every distance of CheckOnRiver goes through it.
    static float FastDistance(const Platform::Vec3& a, const Platform::Vec3& b);
    // Calls of FastDistance since start (tests measure the cost of CheckOnRiver with it).
    static uint64_t FastDistanceCalls();

    // Materials.
    using MaterialCallback = std::function<void(const MaterialPtr&)>;
    void LoadMaterial(const std::string& path, MaterialCallback callback);
    void SetMaterialFile(const std::string& path);
    const std::string& GetMaterialFile() const { return m_pPara->strMaterial; }
    void SetMaterial(MaterialPtr material);
    const MaterialPtr& GetMaterial() const { return m_pPara->pMaterial; }
    void SetEdgeMatFile(const std::string& path);
    const std::string& GetEdgeMatFile() const { return m_pPara->strMatEdge; }
    void SetEdgeMat(MaterialPtr material);
    const MaterialPtr& GetEdgeMat() const { return m_pPara->pMatEdge; }
    void ReLoadMaterial();
    void UpdateMaterial();
    void SetSortingOrder(int32_t n);
    int32_t GetSortingOrder() const { return m_pPara->nOrder; }
    static void switchKeyword(const MaterialPtr& material, const std::string& keyword1, const std::string& keyword2,
                              bool on);
    static void switchKeyword(const MaterialPtr& material, const std::string& keyword, bool on);

    // Parameters: each setter acts only on a changed value.
    void SetMeshToTerrain(bool b);
    bool GetMeshToTerrain() const { return m_pPara->bMeshToTerrain; }
    void SetEdgeMeshToTerrain(bool b);
    bool GetEdgeMeshToTerrain() const { return m_pPara->bEdgeMeshToTerrain; }
    void SetCheckByRaycast(bool b);
    bool GetCheckByRaycast() const { return m_pPara->bCheckByRaycast; }
    void SetClipRiverBed(bool b);
    bool GetClipRiverBed() const { return m_pPara->bClipRiverBed; }
    void SetEdgeWidthScaleByNode(bool b);
    bool GetEdgeWidthScaleByNode() const { return m_pPara->bEdgeWidthScaleByNode; }
    void SetRiverEdge(bool b);
    bool GetRiverEdge() const { return m_pPara->bRiverEdge; }
    void SetUVSwap(bool b);
    bool GetUVSwap() const { return m_pPara->bUVSwap; }
    void SetWidth(float f);
    float GetWidth() const { return m_pPara->fWidth; }
    void SetEdgeWidth(float f);
    float GetEdgeWidth() const { return m_pPara->fEdgeWidth; }
    void SetRandomWidth(float f);
    float GetRandomWidth() const { return m_pPara->fRandomWidth; }
    void SetEdgeRaise(float f);
    float GetEdgeRaise() const { return m_pPara->fEdgeRaise; }
    void SetSegments(int32_t n);
    int32_t GetSegments() const { return m_pPara->nSegments; }
    void SetNodeRandomWidth(float f);
    float GetNodeRandomWidth() const { return m_pPara->fNodeRandomWidth; }
    void SetCutMesh(int32_t n);
    int32_t GetCutMesh() const { return m_pPara->nCutMesh; }
    void SetDepth(float f);
    float GetDepth() const { return m_pPara->fDepth; }
    void SetRiverWave(bool b);
    bool GetRiverWave() const { return m_pPara->bRiverWave; }
    void SetUVTiling(const Platform::Vec2& v);
    Platform::Vec2 GetUVTiling() const { return m_pPara->vTiling; }
    void SetWaterSpeed(float f);
    float GetWaterSpeed() const { return m_pPara->fWaterSpeed; }
    void SetWaterColor(const Platform::Color& c);
    Platform::Color GetWaterColor() const { return m_pPara->WaterColor; }
    void SetEdgeUV(const Platform::Vec2& v);
    Platform::Vec2 GetEdgeUV() const { return m_pPara->vEdgeUV; }
    void SetEdgeUV_Border(const Platform::Vec2& v);
    Platform::Vec2 GetEdgeUV_Border() const { return m_pPara->vEdgeUV_Border; }
    void SetAlphaDis(bool on, const Platform::Vec3& start, const Platform::Vec3& end);
    bool GetAlphaDis() const { return m_pPara->bAlphaDis; }
    Platform::Vec3 GetAlphaDis1() const { return m_pPara->vAlphaDis1; }
    Platform::Vec3 GetAlphaDis2() const { return m_pPara->vAlphaDis2; }

    void OnDestroy() override;

private:
    enum class Slot { Water, Edge };
    Platform::Ref<River> Self() const;
    // A material load for a slot; without a manager the arrival's engine reference is kept while
    // the slot uses it (the one it replaces goes back at once), else given back.
    void LoadFor(Slot slot, const std::string& path, MaterialCallback apply);
    void SettleReference(Slot slot, const std::string& path, const MaterialPtr& arrived);
    void GiveBackReferences();
    // The private copy of a preloaded material, or the material itself.
    MaterialPtr Private(MaterialPtr material);
    void DropCopy(const MaterialPtr& replaced);
    void DestroyCopies();

    std::string m_heldWater, m_heldEdge;  // engine references held (manager-less rivers)
    bool m_bHeldWater = false, m_bHeldEdge = false;
    std::vector<MaterialPtr> m_listCopies;  // private copies, destroyed with the river
};

}  // namespace OrvaneEngine
