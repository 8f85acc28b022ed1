#pragma once
// Text widgets of the frame: OrvaneCoreText with a localisation key the game code turns into
// text when the widget is made; OrvaneCoreMixText with inline sprites drawn by atlas graphics.
// The layout step that reads the text's sprite marks and places show infos is the game's (it
// calls AddShowInfo on the graphic, records the info and graphic here, then UpdateSprite).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/MixText/OrvaneCoreMixTextGraphic.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

class MixTextManager;

class OrvaneCoreText : public Platform::Text {
public:
    // Set by the game code: the text shown for a language id.
    static inline std::function<std::string(const std::string& languageId, OrvaneCoreText& text)> OnAwake;

    const std::string& LanguageId() const { return mLanguageId; }
    std::string mLanguageId;

    void Awake() override;
};

ORVANE_REFLECT(OrvaneCoreText) {
    b.template Base<Platform::Text>();
    b.Field(ORVANE_F(mLanguageId), Platform::Reflect::Saved);
}

class OrvaneCoreMixText : public OrvaneCoreText {
public:
    Platform::Ref<MixTextManager> inlineManager;
    std::vector<std::shared_ptr<OrvaneCoreSpriteShowInfo>> mShowInfos;
    std::map<std::string, Platform::Ref<OrvaneCoreMixTextGraphic>> mShowGraphics;
    std::map<std::string, Platform::Ref<OrvaneCoreMixTextGraphic>> mDelGraphics;
    int mShowIndex = 0;
    std::shared_ptr<OrvaneCoreSpriteShowInfo> mTempInfo;
    Platform::Ref<Platform::SceneObject> stageVec;

    // Rich text on, then the vertex rebuild mark.
    void SetVerticesDirty() override;
    void UpdateText() { SetVerticesDirty(); }
    // Marks every show info overdue, forgets them and rebuilds their graphics.
    void ClearShowInfos();
    void UpdateSprite();

    void OnDisable() override;
    void OnDestroy() override;
};

ORVANE_REFLECT(OrvaneCoreMixText) {
    b.template Base<OrvaneCoreText>();
    b.Field(ORVANE_F(inlineManager), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
