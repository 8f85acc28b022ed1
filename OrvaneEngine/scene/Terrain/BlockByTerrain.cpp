/*
 * Takes one terrain block from an asynchronous asset request to a placed scene object and back,
 * with an optional simple mesh object that is hidden once the terrain arrives. Load starts the
 * request and its callback creates the object; UnLoad destroys what was made and returns the asset
 * reference. The flag gone_ is shared with the callback, so a block that was unloaded, reloaded or
 * destroyed meanwhile is not touched. _nLoaded is 1 while a request is pending and 2 once it was
 * answered, whether or not a terrain came out of it.
 */
#include "OrvaneEngine/scene/Terrain/BlockByTerrain.h"

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {

void OnTerrainLayer(Platform::SceneObject& obj) {
    // A negative index means the project has no such layer; the object then keeps the layer it
    // has.
    const int layer = Platform::LayerMask::NameToLayer("Terrain");
    if (layer >= 0) obj.layer = layer;
}

}  // namespace

// This stops a pending callback from using a destroyed block. Returning the asset of a finished
// load is the work of UnLoad.
BlockByTerrain::~BlockByTerrain() { *gone_ = true; }

void BlockByTerrain::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                          LoadCallback callBack) {
    *gone_ = true;
    // Each load needs its own flag: the callback of an earlier request holds the old one, which
    // stays true, and resetting that one would bring the cancelled request back to life.
    gone_ = std::make_shared<bool>(false);
    strResPath = strPath + "/" + _pos.ToShortString() + "_d";
    _nLoaded = 1;
    EngineIO::Instance()->LoadAssetAsync(
        strResPath, [this, gone = gone_, layerGone = mLayerCancelled, parent, callBack](
                        std::shared_ptr<Platform::Object> obj, std::string name) {
            // Has to come before any use of a member, since the block may no longer exist; both
            // flags are captured copies for that reason. The reference is returned here because
            // UnLoad skips a pending request.
            if (*gone || (layerGone && *layerGone)) {
                EngineIO::Instance()->UnLoadAsset(name);
                return;
            }
            auto tmpl = std::dynamic_pointer_cast<Platform::SceneObject>(obj);
            Platform::Ref<Platform::Terrain> terrain;
            if (tmpl) {
                auto made = Platform::Instantiate(*tmpl, parent);
                terrain = made ? made->GetComponent<Platform::Terrain>() : Platform::Ref<Platform::Terrain>{};
                if (!terrain) {
                    Platform::Log::Error("Terrain block " + _pos.ToShortString() + ": " + name +
                                         " has no Terrain component");
                    if (made) Platform::DestroyNow(made);
                } else {
                    const auto& device = SceneLayers::Hooks().device;
                    if (device.supportsInstancing && !device.supportsInstancing()) terrain->drawInstanced = false;
                    OnTerrainLayer(*made);
                    made->transform()->localPosition =
                        Platform::Vec3(_blockWidth * static_cast<float>(_pos.u), 0, _blockWidth * static_cast<float>(_pos.v));
                    // SetVisible calls made during the load changed only _bVisible, so the state
                    // is applied here.
                    made->SetActive(_bVisible);
                    if (m_LodMesh) m_LodMesh->SetActive(false);
                    Obj = made;
                    terr = terrain;
                    asset = terrain->terrainData;
                }
            }
            // The name is kept either way: the reference the load took is given back at UnLoad.
            strResPath = name;
            _nLoaded = 2;
            // Runs after a failed load too, with Obj, terr and asset left untouched, so the
            // receiver cannot take the call as proof of a terrain.
            if (callBack) callBack(this);
        });
}

void BlockByTerrain::InitLodMesh(std::shared_ptr<Platform::Mesh> mesh, std::shared_ptr<Platform::Material> material,
                                 const Platform::Ref<Platform::SceneObject>& parent) {
    // A second call keeps the first mesh object; DestroyLodMesh must run before another can be
    // made.
    if (m_LodMesh) return;
    m_LodMesh = Platform::SceneObject::Create(_pos.ToShortString() + "_mesh");
    OnTerrainLayer(*m_LodMesh);
    m_LodMesh->AddComponent<Platform::MeshFilter>()->sharedMesh = std::move(mesh);
    auto renderer = m_LodMesh->AddComponent<Platform::MeshRenderer>();
    renderer->sharedMaterial = std::move(material);
    renderer->shadowCastingMode = Platform::ShadowCastingMode::Off;
    m_LodMesh->AddComponent<Platform::BoxCollider>();
    if (parent) m_LodMesh->transform()->SetParent(parent->transform(), false);
    m_LodMesh->transform()->localPosition =
        Platform::Vec3(_blockWidth * static_cast<float>(_pos.u), 216, _blockWidth * static_cast<float>(_pos.v));
}

void BlockByTerrain::DestroyLodMesh() {
    if (m_LodMesh) Platform::Destroy(m_LodMesh);
    m_LodMesh = {};
}

// May be called in any state. Cancelling comes first, so a pending callback finds the flag set and
// builds nothing.
void BlockByTerrain::UnLoad() {
    *gone_ = true;
    DestroyLodMesh();
    asset.reset();
    // The terrain normally sits on Obj itself, which is destroyed below; the comparison avoids
    // destroying the same object twice.
    if (terr && terr->gameObject() && terr->gameObject() != Obj) Platform::Destroy(terr->gameObject());
    terr = {};
    if (Obj) Platform::Destroy(Obj);
    Obj = {};
    // In state 1 the cancelled callback returns the reference itself, so releasing here as well
    // would count twice. Clearing the path afterwards makes a repeated UnLoad release nothing.
    if (!strResPath.empty() && _nLoaded == 2) EngineIO::Instance()->UnLoadAsset(strResPath);
    strResPath.clear();
}

// World position in, world height out: the terrain's own corner stands for the block's, so a
// moved origin is followed without a copy of it here.
float BlockByTerrain::GetInterpolatedHeight(float x, float z) {
    if (!asset || !terr) return 0;
    const Platform::Vec3 corner = terr->GetPosition();
    // The data is sampled by fractions of the block: with the corner at (2000, 5, 0) and a width
    // of 1000, the position (2250, 500) reads (0.25, 0.5) and 5 is added to the result.
    return corner.y + asset->GetInterpolatedHeight((x - corner.x) / _blockWidth, (z - corner.z) / _blockWidth);
}

std::shared_ptr<Platform::Texture2D> BlockByTerrain::GetHeightMap() {
    return asset ? asset->heightmapTexture() : nullptr;
}

void BlockByTerrain::SetVisible(bool bVisible) {
    if (bVisible == _bVisible) return;
    _bVisible = bVisible;
    // Before the object exists only the flag changes, and the load callback applies it later.
    if (Obj) {
        Obj->SetActive(bVisible);
        if (terr) terr->allowAutoConnect = bVisible;
    }
}

}  // namespace OrvaneEngine
