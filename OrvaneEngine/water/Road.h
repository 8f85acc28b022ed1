#pragma once
// One road: its nodes, the sample line through them, the chunks of strips laid over it, their
// material and the look settings; the node and sample records the curve builders read. Main
// thread only.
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

class RoadControl;
class RoadMesh;
class RoadManager;
class TerrainUtil;

// A scene component on "Road " + id.
class Road : public Platform::Behaviour {
public:
    struct NodeInfo {
        Platform::Vec3 vPos;   // relative to the road's scene object
        int32_t nSegment = 0;  // samples from this node to the next
    };
    struct PosInfo {
        Platform::Vec3 vPos;
        float fDis = 0;  // along the sample line from the first sample
    };
    // Defaults of a new road; the chunks share the road's record.
    struct RoadPara {
        bool bMeshToTerrain = true;
        bool bCheckByRaycast = false;
        int32_t nCutMesh = 100;
        int32_t nNodeSegments = -1;
        int32_t nOrder = 0;
        std::shared_ptr<Platform::Material> pMaterial;
        std::string strMaterial = "GameAssets/Materials/Road";
        Platform::Color RoadColor{1, 1, 1, 1};
        float fWidth = 5;
        float fRandomWidth = 0;
        int32_t nSegments = 1;
        bool bSmoothCorner = false;
        int32_t nCornerAngle = 45;
        bool bUVSwap = false;
        Platform::Vec2 vTiling{1, 1};
        bool bNarrowDis = false;
        Platform::Vec2 vNarrowDis1{0, 0};
        Platform::Vec2 vNarrowDis2{0, 0};
        bool bAlphaDis = false;
        Platform::Vec3 vAlphaDis1{0, 0, 1};
        Platform::Vec3 vAlphaDis2{0, 0, 1};
        float fRaise = 0.01f;

        bool IsNarrowDis() const {
            return bNarrowDis && (vNarrowDis1.x > 0 || vNarrowDis1.y > 0 || vNarrowDis2.x > 0 || vNarrowDis2.y > 0);
        }
        bool IsAlphaDis() const {
            return bAlphaDis && (vAlphaDis1.x > 0 || vAlphaDis1.y > 0 || vAlphaDis2.x > 0 || vAlphaDis2.y > 0);
        }
    };
    using MaterialPtr = std::shared_ptr<Platform::Material>;
    template <class T>
    using Array = std::shared_ptr<std::vector<T>>;

    static int32_t BaseRenderQueue;  // 1950

    Road();
    ~Road() override;
    // One road owns its chunks and references: never copied.
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    static Platform::Ref<Road> Create(int32_t nID, RoadManager* pManager, const Platform::Ref<Platform::SceneObject>& parent);
    void Destroy();
    int32_t GetID() const { return m_nID; }
    TerrainUtil* GetTerrainUtil() const { return m_TerrainUtil; }
    const Platform::Ref<Platform::SceneObject>& GetSceneObject() const { return m_pRoot; }
    void SetName(const std::string& name);
    std::string GetName() const;
    RoadPara& Parameter() { return *m_pPara; }

    void AddNode(const Platform::Vec3& pos, int32_t nSegment);
    void InsertNode(int32_t nIndex, int32_t nSegment);
    void RemoveNode(int32_t nIndex);
    void ChangeOnePos(int32_t nIndex, const Platform::Vec3& pos, bool bUpdateRender);
    void ChangeOneSegment(int32_t nIndex, int32_t nSegment);
    void ChangeAllNodeSegments(int32_t n);
    const std::vector<NodeInfo>& GetNodeList() const { return m_listNode; }
    const Array<PosInfo>& GetPosInfo() const { return m_BeizerPos; }
    void UpdateLine(bool bUpdateMesh);
    void UpdateMesh();
    int32_t GetMeshNum() const { return static_cast<int32_t>(m_listMesh.size()); }
    std::shared_ptr<Platform::Mesh> GetMesh(int32_t index) const;
    // The chunk itself (its range and object), or null.
    const RoadMesh* GetRoadMesh(int32_t index) const;
    void ClearAllMesh();
    void MeshToTerrain();
    void NodeToTerrain();
    Array<int64_t> GetBlockIndex() const;
    bool CheckPick(const Platform::Ref<Platform::SceneObject>& obj) const;
    // Makes the editing helper under pRoot (or the road's object) once.
    void InitControl(const Platform::Ref<Platform::SceneObject>& pRoot);
    const std::shared_ptr<RoadControl>& GetControl() const { return m_Control; }

    void LoadMaterial(const std::string& path, std::function<void(MaterialPtr)> callback);
    void SetMaterial(MaterialPtr material);
    void UpdateMaterial();
    void SetMaterialFile(const std::string& path);
    void ReLoadMaterial();
    void SetSortingOrder(int32_t order);
    int32_t GetSortingOrder() const { return m_pPara->nOrder; }
    float GetRaise() const { return m_pPara->fRaise; }
    const std::string& GetMaterialFile() const { return m_pPara->strMaterial; }
    const MaterialPtr& GetMaterial() const { return m_pPara->pMaterial; }

    void SetMeshToTerrain(bool b);
    bool GetMeshToTerrain() const { return m_pPara->bMeshToTerrain; }
    void SetCheckByRaycast(bool b);
    bool GetCheckByRaycast() const { return m_pPara->bCheckByRaycast; }
    void SetWidth(float f);
    float GetWidth() const { return m_pPara->fWidth; }
    void SetRandomWidth(float f);
    float GetRandomWidth() const { return m_pPara->fRandomWidth; }
    void SetSegments(int32_t n);
    int32_t GetSegments() const { return m_pPara->nSegments; }
    void SetSmoothCorner(bool b, int32_t nAngle);
    void SetUVSwap(bool b);
    bool GetUVSwap() const { return m_pPara->bUVSwap; }
    void SetUVTiling(const Platform::Vec2& v);
    Platform::Vec2 GetUVTiling() const { return m_pPara->vTiling; }
    void SetNarrowDis(bool b, const Platform::Vec2& start, const Platform::Vec2& end);
    void SetAlphaDis(bool b, const Platform::Vec3& start, const Platform::Vec3& end);
    void SetRaise(float f);
    void SetCutMesh(int32_t n);
    int32_t GetCutMesh() const { return m_pPara->nCutMesh; }
    void SetRoadColor(const Platform::Color& c);
    Platform::Color GetRoadColor() const { return m_pPara->RoadColor; }

private:
    friend class RoadControl;  // Rebind takes over an existing "MeshList"
    void Init(int32_t nID, RoadManager* pManager);
    void AddMesh(int32_t nStart, int32_t nEnd);
    // Takes over a material reference loaded by path (given back when replaced or at Destroy).
    void HoldLoaded(const std::string& path, const MaterialPtr& material);
    void ReleaseHeld();
    void DestroyCopies();

    std::shared_ptr<RoadControl> m_Control;
    Platform::Ref<Platform::SceneObject> m_pMeshObj;
    RoadManager* m_pRoadManager = nullptr;
    TerrainUtil* m_TerrainUtil = nullptr;
    int32_t m_nID = -1;
    Platform::Ref<Platform::SceneObject> m_pRoot;
    std::vector<NodeInfo> m_listNode;
    Array<PosInfo> m_BeizerPos;
    std::vector<std::unique_ptr<RoadMesh>> m_listMesh;
    std::shared_ptr<RoadPara> m_pPara = std::make_shared<RoadPara>();

    // Material references this road holds by path (manager-less loads), and its private copies.
    struct Held {
        std::string path;
        MaterialPtr material;
    };
    std::vector<Held> m_held;
    std::vector<MaterialPtr> m_copies;
    // Read by pending loads: a load arriving after Destroy gives its reference back.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace OrvaneEngine
