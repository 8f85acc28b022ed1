#pragma once
// Registers the atlas graphics of a UI subtree by atlas name, for the texts below it.
#include <map>
#include <string>
#include <vector>

#include "OrvaneClient/MixText/OrvaneCoreMixTextGraphic.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class MixTextManager : public Platform::Behaviour {
public:
    std::vector<Platform::Ref<OrvaneCoreMixTextGraphic>> spriteGraphics;  // set in the editor
    std::map<std::string, Platform::Ref<OrvaneCoreMixTextGraphic>> mAllSpriteGraphicDic;

    // Re-registers every graphic that has an asset; a second one of an atlas name is skipped
    // with a warning. A graphic whose Init fails stops it with that ArgumentException.
    void Initialize();
    // Initialize, then a vertex rebuild of every mixed text in the object and its active
    // descendants.
    void UpdateAtlas();
    Platform::Ref<OrvaneCoreMixTextGraphic> GetTovrinSpriteGraphic(const std::string& atlasName) const;

    void Awake() override { Initialize(); }
    // The editor's step after its settings are edited: outside play mode it registers again.
    void OnValidate();
    bool RunInEditMode() const override { return true; }
};

ORVANE_REFLECT(MixTextManager) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(spriteGraphics), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
