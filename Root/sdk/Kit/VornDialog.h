#pragma once
// The SDK's modal dialog: a title, a message and up to three buttons, made from the packed
// screen "VornSDK/Prefabs/VornDialogView" (children "DialogPanel", "DialogPanel/Title",
// "DialogPanel/Message", "DialogPanel/LeftBtn", "DialogPanel/RightBtn", "DialogPanel/MiddleBtn",
// each button's label the text of its first child). Hidden until Show; a click on a button
// hides and destroys the dialog, then calls that button's callback, so the callback may open a
// new dialog. A child the screen lacks is reported once and then skipped. Main thread.
#include <functional>
#include <string>

#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornDialog : public VornSingleUI<VornDialog> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/VornDialogView"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};

    using OnClickLeftBtn = std::function<void()>;
    using OnClickRightBtn = std::function<void()>;
    using OnClickMiddleBtn = std::function<void()>;

    Platform::Ref<Platform::Text> titleText;
    Platform::Ref<Platform::Text> messageText;
    Platform::Ref<Platform::Button> leftBtn;
    Platform::Ref<Platform::Button> rightBtn;
    Platform::Ref<Platform::Button> middleBtn;
    Platform::Ref<Platform::Image> dialogPanel;
    OnClickLeftBtn onClickLeft;
    OnClickRightBtn onClickRight;
    OnClickMiddleBtn onClickMiddle;

    // Looks up the children, then hides the dialog.
    void Awake() override;
    // The first frame after the first Show: the click handlers and the optional restyling.
    void Start() override;

    // One button: the localised texts; left and right hidden, the middle one shown.
    void SetAll(const std::string& title, const std::string& msg, const std::string& middileBtnText);
    // Two buttons: the localised texts; which buttons show stays as the layout has it.
    void SetAll(const std::string& title, const std::string& msg, const std::string& leftBtnText,
                const std::string& rightBtnText);
    // One text each, unchanged (not localised).
    void SetTitle(const std::string& text);
    void SetMessage(const std::string& text);
    void SetLeftBtnText(const std::string& text);
    void SetRightBtnText(const std::string& text);
    void SetMiddleBtnText(const std::string& text);
    // Any may be empty.
    void SetCallback(OnClickLeftBtn onClickleft, OnClickRightBtn onClickRight, OnClickMiddleBtn onClickMiddle);
    void Show();
    void Hide();

private:
    void ChangeImage();
    void OnClick(std::function<void()> VornDialog::*callback);
};

}  // namespace VornSpace
