#pragma once
// The SDK's toast, made from "VornSDK/Prefabs/VornTipsView" (child "Tips/Text"): shown for
// showTime seconds of game time, then destroyed, so the next toast is a new object. Main thread.
#include <string>
#include <vector>

#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornTips : public VornSingleUI<VornTips> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/VornTipsView"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};

    Platform::Ref<Platform::Text> tipsText;
    float showTime = 3;

    void Awake() override;
    // The localised text of tips followed by each of adds. An empty result shows nothing (and
    // makes no toast); so does a toast that cannot be made.
    static void ShowTips(const std::string& tips, const std::vector<std::string>& adds = {});
    // Deactivates and destroys the toast.
    void Hide();
};

}  // namespace VornSpace
