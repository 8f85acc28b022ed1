/*
 * Turns show infos into a mesh of quads and steps the animated ones by rewriting only texture
 * coordinates. UpdateMaterial drops overdue infos and writes quad q from mShowInfos[q]; UpdateTime
 * relies on that same order, which AddShowInfo keeps by appending. The timer that drives
 * UpdateTime runs from OnEnable to OnDisable.
 */
#include "OrvaneClient/MixText/OrvaneCoreMixTextGraphic.h"

#include <limits>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Graphics/Texture2D.h"

namespace OrvaneClient {

ORVANE_REGISTER(OrvaneCoreMixTextGraphic);

void OrvaneCoreMixTextGraphic::Init() {
    mDic.clear();
    if (!spriteAsset) return;
    // mDic points into the asset's own list, so Init must run again after the asset or its groups
    // are replaced.
    for (const auto& group : spriteAsset->spriteGroupDic)
        if (!mDic.emplace(group.name, &group).second)
            throw OrvaneEngineCore::ArgumentException("atlas '" + spriteAsset->atlasName + "': the sprite name '" +
                                                      group.name + "' is used twice");
}

const OrvaneCoreSpriteInforGroup* OrvaneCoreMixTextGraphic::GetTovrinSpriteInforGroup(const std::string& spriteName) const {
    auto it = mDic.find(spriteName);
    return it == mDic.end() ? nullptr : it->second;
}

const std::shared_ptr<Platform::Mesh>& OrvaneCoreMixTextGraphic::GetMesh() {
    if (!mMesh) {
        mMesh = std::make_shared<Platform::Mesh>();
        mMesh->name = spriteAsset ? spriteAsset->atlasName : "UIMash";
        mMesh->hideFlags = Platform::HideFlags::HideAndDontSave;
    }
    return mMesh;
}

void OrvaneCoreMixTextGraphic::UpdateMaterial() {
    std::vector<Platform::Vec3> vertices;
    std::vector<Platform::Vec2> uv;
    std::vector<int> triangles;
    std::erase_if(mShowInfos, [](const auto& info) { return !info || info->overdue; });
    vertices.reserve(4 * mShowInfos.size());
    uv.reserve(4 * mShowInfos.size());
    triangles.reserve(6 * mShowInfos.size());
    for (const auto& info : mShowInfos) {
        const int b = static_cast<int>(vertices.size());
        // GetNowUv does not advance the frame, so a rebuild leaves the animation where it was.
        auto coords = info->GetNowUv();
        for (int k = 0; k < 4; ++k) {
            vertices.push_back(info->position[k] + info->offset);
            uv.push_back(coords[k]);
        }
        // Corners 0-1-2 and 0-2-3 make the quad; for the third info b is 8, giving 8, 9, 10 and 8,
        // 10, 11.
        triangles.insert(triangles.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    const auto& mesh = GetMesh();
    mesh->Clear();
    mesh->SetVertices(vertices);
    mesh->SetUVs(uv);
    mesh->SetTriangles(triangles);
    if (auto cr = canvasRenderer()) cr->SetMesh(mesh);
    MaskableGraphic::UpdateMaterial();
}

void OrvaneCoreMixTextGraphic::UpdateTime() {
    if (animationSpeed <= 0 || !mMesh) return;
    std::vector<Platform::Vec2> uv = mMesh->uv();
    const size_t quads = uv.size() / 4;
    bool changed = false;
    // Infos added since the last UpdateMaterial have no quad yet.
    for (size_t q = 0; q < mShowInfos.size() && q < quads; ++q) {
        auto& info = *mShowInfos[q];
        // Skipped infos keep their old coordinates, and an overdue one keeps its quad until the
        // next UpdateMaterial.
        if (info.infos.size() <= 1 || info.overdue) continue;
        auto coords = info.GetUv();
        for (int k = 0; k < 4; ++k) uv[4 * q + k] = coords[k];
        changed = true;
    }
    if (!changed) return;
    mMesh->SetUVs(uv);
    if (auto cr = canvasRenderer()) cr->SetMesh(mMesh);
    // The base version is enough here; this class's own override would rebuild the whole mesh.
    MaskableGraphic::UpdateMaterial();
}

std::shared_ptr<Platform::Texture> OrvaneCoreMixTextGraphic::mainTexture() const {
    if (spriteAsset && spriteAsset->texSource) return spriteAsset->texSource;
    return Platform::Texture2D::whiteTexture();
}

// Adding and removing both build their action here, with the same object and name, so that they
// refer to the same timer.
OrvaneEngineCore::Action OrvaneCoreMixTextGraphic::TimerAction() {
    return OrvaneEngineCore::Action(this, "OrvaneCoreMixTextGraphic.UpdateTime", [this] { UpdateTime(); });
}

void OrvaneCoreMixTextGraphic::OnEnable() {
    MaskableGraphic::OnEnable();
    // The interval is fixed on enabling: a speed of 3 gives about 0.333 seconds, and a later
    // change of animationSpeed alters it only after the graphic is enabled again. Zero or less
    // gives an infinite delay instead of a division by zero.
    float delay = animationSpeed > 0 ? 1.0f / static_cast<float>(animationSpeed) : std::numeric_limits<float>::infinity();
    OrvaneEngineCore::TimerManager::AddTimer(delay, TimerAction(), false, true);
}

void OrvaneCoreMixTextGraphic::OnDisable() {
    OrvaneEngineCore::TimerManager::RemoveTimer(TimerAction());
    MaskableGraphic::OnDisable();
}

}  // namespace OrvaneClient
