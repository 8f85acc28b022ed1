#pragma once
// The SDK's two-button confirmation, made from "VornSDK/Prefabs/VornSecondConfirmView"
// (children "bg/Tips", "bg/CancelBt", "bg/ConfirmBt"). A click on cancel calls onClickLeft, on
// confirm onClickRight (when set), then the dialog is destroyed at once. Its text is shown
// unchanged. Main thread.
#include <functional>
#include <string>

#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornConfirmDialog : public VornSingleUI<VornConfirmDialog> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/VornSecondConfirmView"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};

    using OnClickLeftBtn = std::function<void()>;
    using OnClickRightBtn = std::function<void()>;

    static inline Platform::Ref<VornConfirmDialog> instance;
    Platform::Ref<Platform::Text> tips;
    Platform::Ref<Platform::Button> cancelBt;
    Platform::Ref<Platform::Button> confirmBt;
    OnClickLeftBtn onClickLeft;
    OnClickRightBtn onClickRight;

    // Looks up the children and records itself in `instance`.
    void Awake() override;
    // Sets the text and the callbacks; each button gets one click handler, however often this
    // is called.
    void SetTips(const std::string& tipContent, OnClickLeftBtn onClickLeftBtn, OnClickRightBtn onClickRightBtn);
    // Destroys the dialog object at once.
    void remove();

private:
    void OnClick(std::function<void()> VornConfirmDialog::*callback);
};

}  // namespace VornSpace
