#pragma once
// Draws the sprites of one atlas placed in texts: one quad per show info, in one mesh made only
// by UpdateMaterial (the graphic's own mesh steps do nothing), with animated sprites stepped on
// a timer of unscaled time while the graphic is enabled.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/MixText/SpriteAtlas.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

class OrvaneCoreMixTextGraphic : public Platform::MaskableGraphic {
public:
    std::shared_ptr<OrvaneCoreSpriteAsset> spriteAsset;
    int animationSpeed = 3;  // frames per second; 0 or less: no frame advances
    std::map<std::string, const OrvaneCoreSpriteInforGroup*> mDic;
    std::vector<std::shared_ptr<OrvaneCoreSpriteShowInfo>> mShowInfos;

    // Indexes the asset's groups by name; ArgumentException naming the atlas and the name for a
    // name used twice.
    void Init();
    void AddShowInfo(std::shared_ptr<OrvaneCoreSpriteShowInfo> info) { mShowInfos.push_back(std::move(info)); }
    const OrvaneCoreSpriteInforGroup* GetTovrinSpriteInforGroup(const std::string& spriteName) const;
    // Made once: named after the atlas ("UIMash" without an asset), hidden and never saved.
    const std::shared_ptr<Platform::Mesh>& GetMesh();
    // Rebuilds the mesh from the show infos (dropping the overdue ones) and refreshes the material.
    void UpdateMaterial() override;
    // One animation step of every animated show info that has a quad.
    void UpdateTime();
    std::shared_ptr<Platform::Texture> mainTexture() const override;

    void Rebuild() override {}
    void OnRectTransformDimensionsChange() override {}
    void OnEnable() override;
    void OnDisable() override;

protected:
    void UpdateGeometry() override {}
    void OnPopulateMesh(Platform::Mesh&) override {}

private:
    OrvaneEngineCore::Action TimerAction();
    std::shared_ptr<Platform::Mesh> mMesh;
};

ORVANE_REFLECT(OrvaneCoreMixTextGraphic) {
    b.template Base<Platform::MaskableGraphic>();
    b.Field(ORVANE_F(spriteAsset), Platform::Reflect::Saved);
    b.Field(ORVANE_F(animationSpeed), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
