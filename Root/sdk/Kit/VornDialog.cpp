/*
 * Presents a message with buttons and hands the click to the caller's callback. Awake finds the
 * widgets; the caller then fills in texts and callbacks and calls Show. Start attaches the click
 * handlers, and OnClick closes the dialog and runs the chosen callback. Lookups that failed leave
 * null references, which the helpers here tolerate.
 */
#include "Root/sdk/Kit/VornDialog.h"

#include "Root/sdk/Kit/VornLocalizationManager.h"

namespace VornSpace {
namespace {

// The label is found by position, so the text must stay the button's first child; without one the
// call does nothing.
void SetButtonText(const Platform::Ref<Platform::Button>& button, const std::string& text) {
    if (!button) return;
    auto label = button->gameObject()->GetChild(0);
    if (auto t = label ? label->GetComponent<Platform::Text>() : Platform::Ref<Platform::Text>{}) t->SetText(text);
}

void SetShown(const Platform::Ref<Platform::Button>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}

Platform::Ref<Platform::Image> ImageOf(const Platform::Ref<Platform::Button>& button) {
    return button ? button->GetComponent<Platform::Image>() : Platform::Ref<Platform::Image>{};
}

}  // namespace

// Replaces the base Awake without calling it, so m_instance is set by Instance, not here.
void VornDialog::Awake() {
    dialogPanel = FindChildComponent<Platform::Image>("DialogPanel");
    titleText = FindChildComponent<Platform::Text>("DialogPanel/Title");
    messageText = FindChildComponent<Platform::Text>("DialogPanel/Message");
    leftBtn = FindChildComponent<Platform::Button>("DialogPanel/LeftBtn");
    rightBtn = FindChildComponent<Platform::Button>("DialogPanel/RightBtn");
    middleBtn = FindChildComponent<Platform::Button>("DialogPanel/MiddleBtn");
    gameObject()->SetActive(false);
}

void VornDialog::Start() {
    // The handler holds a member pointer and reads the callback at click time, so SetCallback
    // works before or after Start.
    if (leftBtn) leftBtn->onClick.AddListener([this] { OnClick(&VornDialog::onClickLeft); });
    if (rightBtn) rightBtn->onClick.AddListener([this] { OnClick(&VornDialog::onClickRight); });
    if (middleBtn) middleBtn->onClick.AddListener([this] { OnClick(&VornDialog::onClickMiddle); });
    ChangeImage();
}

void VornDialog::ChangeImage() {
    // The middle button shares the right button's sprite. A sprite that cannot be loaded leaves
    // the image from the layout in place.
    ChangeImageAtPath(ImageOf(middleBtn), "Images/CustomStyle/Vorn_right");
    ChangeImageAtPath(dialogPanel, "Images/CustomStyle/Vorn_bg");
    ChangeImageAtPath(ImageOf(leftBtn), "Images/CustomStyle/Vorn_left");
    ChangeImageAtPath(ImageOf(rightBtn), "Images/CustomStyle/Vorn_right");
}

void VornDialog::OnClick(std::function<void()> VornDialog::*callback) {
    auto keep = Self();  // destroying the object below must not free this component mid-call
    // Copied first, so the call below does not depend on the member once the dialog is destroyed.
    auto call = this->*callback;
    gameObject()->SetActive(false);
    // Also clears m_instance, so a callback that asks for Instance gets a new dialog and not this
    // one.
    DestroySelf();
    if (call) call();
}

void VornDialog::SetAll(const std::string& title, const std::string& msg, const std::string& middileBtnText) {
    // The arguments are text keys; one the table lacks is shown as it stands, so plain text works
    // too.
    SetTitle(VornLocalizationManager::GetLocalText(title));
    SetMessage(VornLocalizationManager::GetLocalText(msg));
    SetMiddleBtnText(VornLocalizationManager::GetLocalText(middileBtnText));
    SetShown(leftBtn, false);
    SetShown(rightBtn, false);
    SetShown(middleBtn, true);
}

void VornDialog::SetAll(const std::string& title, const std::string& msg, const std::string& leftBtnText,
                        const std::string& rightBtnText) {
    SetTitle(VornLocalizationManager::GetLocalText(title));
    SetMessage(VornLocalizationManager::GetLocalText(msg));
    SetLeftBtnText(VornLocalizationManager::GetLocalText(leftBtnText));
    SetRightBtnText(VornLocalizationManager::GetLocalText(rightBtnText));
}

void VornDialog::SetTitle(const std::string& text) {
    if (titleText) titleText->SetText(text);
}
void VornDialog::SetMessage(const std::string& text) {
    if (messageText) messageText->SetText(text);
}
void VornDialog::SetLeftBtnText(const std::string& text) { SetButtonText(leftBtn, text); }
void VornDialog::SetRightBtnText(const std::string& text) { SetButtonText(rightBtn, text); }
void VornDialog::SetMiddleBtnText(const std::string& text) { SetButtonText(middleBtn, text); }

void VornDialog::SetCallback(OnClickLeftBtn onClickleft, OnClickRightBtn onClickRight, OnClickMiddleBtn onClickMiddle) {
    // The qualifier is needed where a parameter hides the member of the same name. All three are
    // replaced together, so passing an empty function clears an earlier callback.
    this->onClickLeft = std::move(onClickleft);
    this->onClickRight = std::move(onClickRight);
    this->onClickMiddle = std::move(onClickMiddle);
}

void VornDialog::Show() { gameObject()->SetActive(true); }
// Unlike a click, this keeps the object with its texts and callbacks, so Show can bring it back.
void VornDialog::Hide() { gameObject()->SetActive(false); }

}  // namespace VornSpace
