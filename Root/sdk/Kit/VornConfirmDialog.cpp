/*
 * Shows a tip with two choices and reports which was clicked. Awake must have found the widgets
 * before SetTips, which skips the ones that are null. Both buttons lead to OnClick, told apart by
 * a member pointer.
 */
#include "Root/sdk/Kit/VornConfirmDialog.h"

namespace VornSpace {

void VornConfirmDialog::Awake() {
    tips = FindChildComponent<Platform::Text>("bg/Tips");
    cancelBt = FindChildComponent<Platform::Button>("bg/CancelBt");
    confirmBt = FindChildComponent<Platform::Button>("bg/ConfirmBt");
    instance = Self();
}

void VornConfirmDialog::SetTips(const std::string& tipContent, OnClickLeftBtn onClickLeftBtn,
                                OnClickRightBtn onClickRightBtn) {
    if (tips) tips->SetText(tipContent);
    onClickLeft = std::move(onClickLeftBtn);
    onClickRight = std::move(onClickRightBtn);
    // Earlier handlers go first: a second call must not make one click call back twice.
    if (cancelBt) {
        cancelBt->onClick.RemoveAllListeners();
        cancelBt->onClick.AddListener([this] { OnClick(&VornConfirmDialog::onClickLeft); });
    }
    if (confirmBt) {
        confirmBt->onClick.RemoveAllListeners();
        confirmBt->onClick.AddListener([this] { OnClick(&VornConfirmDialog::onClickRight); });
    }
}

void VornConfirmDialog::OnClick(std::function<void()> VornConfirmDialog::*callback) {
    // Holds a reference so the component outlives its object's destruction until this method
    // returns.
    auto keep = Self();
    // Calls a copy, so a callback that uses SetTips does not replace the function being run.
    if (auto call = this->*callback) call();
    remove();
}

void VornConfirmDialog::remove() {
    if (auto o = gameObject()) Platform::DestroyNow(o);
}

}  // namespace VornSpace
