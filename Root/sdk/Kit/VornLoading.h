#pragma once
// The SDK's busy spinner, made from "VornSDK/Prefabs/VornLoadingView": while shown it turns at
// -200 degrees per second of frame time about the screen's depth axis, and it hides itself 28 s
// of game time after the last show (an entry on the SDK timer). Main thread.
#include "Root/sdk/Kit/VornSingleUI.h"
#include "Root/sdk/Kit/VornTimmer.h"

namespace VornSpace {

class VornLoading : public VornSingleUI<VornLoading> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/VornLoadingView"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};
    static constexpr int AUTO_HIDE_SECONDS = 28;

    // The pending auto-hide entry while shown, else null.
    VornTimmer::Entity timer;

    void Update() override;
    // Shows the spinner (made when absent) with a fresh auto-hide entry in place of the last.
    static void show();
    // Hides the spinner and drops its auto-hide entry; nothing when there is no spinner.
    static void hide();

private:
    void HideSelf();
};

}  // namespace VornSpace
