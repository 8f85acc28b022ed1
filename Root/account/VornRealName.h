#pragma once
// The SDK's real-name verification window, made from "VornSDK/Prefabs/VornRealNameDialogView":
// the player types a name and an identity-card number, the window sends both, signed, to the
// real-name service the login answer named, and waits up to about 30 s of game time for the
// verification, asking the status service at 5, 15 and 30 s. It answers through three callbacks
// (verified, failed: the window stays, closed). An answer that arrives after the window is gone
// is dropped. The name, card number and signature never reach a log line. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Time/Routine.h"
#include "Platform/UI/InputField.h"
#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornRealName : public VornSingleUI<VornRealName> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/VornRealNameDialogView"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};

    using OnRealNameSuc = std::function<void(int32_t flag, const std::string& crc)>;
    using OnRealNameFail = std::function<void(const std::string& msg)>;
    using OnRealNameClose = std::function<void()>;

    Platform::Ref<Platform::Text> title;
    Platform::Ref<Platform::Text> content;
    Platform::Ref<Platform::Text> nameTitle;
    Platform::Ref<Platform::Text> cardTitle;
    Platform::Ref<Platform::InputField> nameInput;
    Platform::Ref<Platform::Text> nameHint;
    Platform::Ref<Platform::InputField> cardInput;
    Platform::Ref<Platform::Text> cardHint;
    Platform::Ref<Platform::Button> confirmBtn;
    Platform::Ref<Platform::Image> mainPanel;
    Platform::Ref<Platform::Button> closeBtn;
    // The window that woke last.
    static inline Platform::Ref<VornRealName> instance;
    OnRealNameSuc onRealNameSuc;
    OnRealNameFail onRealNameFail;
    OnRealNameClose onRealNameClose;
    // Seconds left in the status wait.
    int32_t totalTime = 30;
    bool isQueryStatus = false;
    std::vector<Platform::Ref<Platform::InputField>> inputs;

    // Looks up the children and becomes `instance`.
    void Awake() override;
    // Collects the input fields and applies the style images that exist.
    void Start() override;
    // Tab moves the focus to the next input field.
    void Update() override;

    void show(OnRealNameSuc realNameSuc, OnRealNameFail realNameFail, OnRealNameClose realNameClose);
    void onConfirmClick();
    void OnClickClose();
    // Starts the status wait; a running one stops.
    void startQueryRealNameStatus();
    void remove();

    // The name as it goes into the address: escaped, a blank as "%20" (the signature reads it
    // back unescaped, so "+" would sign a different name).
    static std::string EscapeName(const std::string& name);

private:
    Platform::Routine QueryRealNameStatus();
    void QueryStatus();
    // Toast, end of the wait, the window gone, then the verified callback.
    void Verified(int32_t flag, const Platform::Json& data);
    void EndWait();
    void SetInteractable(bool on);
    Platform::RoutineHandle wait_;
    bool bound_ = false;
};

}  // namespace VornSpace
