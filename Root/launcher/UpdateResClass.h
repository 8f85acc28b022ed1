#pragma once
// The launcher's dialogue with the SDK's update module during start-up: registers its actions for
// the update results on the SDK bridge, asks for the hot-update information, offers a forced app
// update, asks before large downloads, starts the download, shows its progress on the loading
// screen, offers a retry on failures and finally hands the hot-update folder (the information
// answer's "path") to the loading screen's completion step. Main thread only: every action runs
// from the SDK's per-frame result drain.
//
// The SDK drops an information request made within 1.5 s of the previous one without an answer,
// so a retry waits (on real time, the throttle's clock) until that window has passed since this
// flow's last request, then asks once.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Object.h"
#include "Platform/Time/Timers.h"

class GameLoading;

class UpdateResClass : public std::enable_shared_from_this<UpdateResClass> {
public:
    static constexpr int64_t SizeMb = 1048576;
    // Downloads of more than this many bytes (7 MiB or more) are asked about first.
    static constexpr int64_t kAskAbove = 7340031;
    // The SDK's throttle window of the information request, in seconds.
    static constexpr double kRequestWindow = 1.5;
    // The result codes the flow registers, in registration order.
    static const std::vector<int32_t>& Codes();

    int64_t mDownTotalSize = std::numeric_limits<int64_t>::min();
    std::string mNewVersion;
    bool mIsStartDown = false;
    bool mIsStartDown_GO_Res = false;
    Platform::Ref<GameLoading> mGameLoad;
    std::function<void(const std::string&)> mOnCompleteCall;
    std::string mHotResPath;
    Platform::Json mTempParam;
    int64_t mTempDownloadSize = 0, mTempTotalSize = 0, mTempSpeed = 0;
    double mTempProgress = 0;

    ~UpdateResClass();

    void Init(Platform::Ref<GameLoading> gameLoad, std::function<void(const std::string&)> call);
    void StartCheck();
    void GetDynamicUpdate();
    void OnGetDynamicUpdateSuccess(const std::string& jsonData);
    void OnGetDynamicUpdateFailed(const std::string& jsonData);
    void StartHotUpdate();
    void OnHotUpdateIng(const std::string& jsonData);
    void OnHotUpdateFail(const std::string& jsonData);
    void OnHotUpdateSuccess(const std::string& jsonData);
    void OnComplete();

private:
    // A retry's request: at once when the window since the last one has passed, else when it has.
    void RequestAgain();
    // The tips dialog with these language entries; cancel (and close) quit the app.
    void Ask(const std::string& content, const std::vector<double>& params, std::function<void()> ok,
             const std::string& okLabel, const std::string& cancelLabel);
    // A dialog action that runs `step` while the flow is still alive.
    std::function<void()> Then(void (UpdateResClass::*step)());

    double lastRequest_ = -1;  // real time of this flow's last information request; -1: none
    Platform::Timers::Id retryTimer_ = 0;
};
