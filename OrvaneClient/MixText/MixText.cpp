/*
 * Links texts that hold inline sprites to the graphics that draw them. MixTextManager indexes the
 * graphics by atlas name, while a mixed text keeps the show infos and graphics it uses. The
 * graphics share those infos, so a text withdraws its sprites by marking them overdue and having
 * each graphic rebuild.
 */
#include "OrvaneClient/MixText/MixTextManager.h"
#include "OrvaneClient/MixText/OrvaneCoreText.h"
#include "Platform/App/Application.h"
#include "Platform/Threads/Log.h"

namespace OrvaneClient {

ORVANE_REGISTER(MixTextManager);
ORVANE_REGISTER(OrvaneCoreText);
ORVANE_REGISTER(OrvaneCoreMixText);

namespace {
template <typename F>
void EachActive(Platform::SceneObject& o, const F& f) {
    // The object itself is visited even when inactive; an inactive child is skipped with its whole
    // subtree.
    f(o);
    for (const auto& c : o.children())
        if (c->activeSelf() && !c->IsDestroyed()) EachActive(*c, f);
}
}  // namespace

void MixTextManager::Initialize() {
    mAllSpriteGraphicDic.clear();
    for (const auto& ref : spriteGraphics) {
        auto g = ref.lock();
        if (!g || !g->spriteAsset) continue;
        g->Init();
        const std::string& atlas = g->spriteAsset->atlasName;
        // The first graphic listed for an atlas wins; a later one has been initialised but is not
        // registered.
        if (mAllSpriteGraphicDic.count(atlas)) {
            Platform::Log::Warning("已有相同图集ID " + atlas);
            continue;
        }
        mAllSpriteGraphicDic.emplace(atlas, ref);
    }
}

void MixTextManager::UpdateAtlas() {
    Initialize();
    if (!owner()) return;
    EachActive(*owner(), [](Platform::SceneObject& o) {
        for (const auto& t : o.GetComponents<OrvaneCoreMixText>()) t->SetVerticesDirty();
    });
}

Platform::Ref<OrvaneCoreMixTextGraphic> MixTextManager::GetTovrinSpriteGraphic(const std::string& atlasName) const {
    auto it = mAllSpriteGraphicDic.find(atlasName);
    return it == mAllSpriteGraphicDic.end() ? Platform::Ref<OrvaneCoreMixTextGraphic>{} : it->second;
}

void MixTextManager::OnValidate() {
    // In play mode the index built by Awake is kept.
    if (!Platform::Application::isPlaying()) Initialize();
}

void OrvaneCoreText::Awake() {
    if (!mLanguageId.empty() && OnAwake) SetText(OnAwake(mLanguageId, *this));
}

void OrvaneCoreMixText::SetVerticesDirty() {
    supportRichText = true;
    OrvaneCoreText::SetVerticesDirty();
}

void OrvaneCoreMixText::ClearShowInfos() {
    // The flag has to be set before the list is cleared, because the graphics hold the same infos
    // and drop them by it when UpdateSprite rebuilds.
    for (const auto& info : mShowInfos)
        if (info) info->overdue = true;
    mShowInfos.clear();
    UpdateSprite();
}

void OrvaneCoreMixText::UpdateSprite() {
    for (const auto& [atlas, graphic] : mShowGraphics)
        if (auto g = graphic.lock()) g->UpdateMaterial();
}

void OrvaneCoreMixText::OnDisable() {
    ClearShowInfos();
    OrvaneCoreText::OnDisable();
}

void OrvaneCoreMixText::OnDestroy() { ClearShowInfos(); }

}  // namespace OrvaneClient
