#pragma once
// The launcher's SDK bridge, the second component on the launcher's object: installs the SDK
// listener, maps result codes to actions, initialises the SDK, applies the back end's init extra
// data (the "debugLevel" switch of all loggers), keeps the app information, routes extension
// answers, reports start-up steps to analytics and offers the exit flow. Main thread only: every
// SDK result arrives from the SDK's per-frame drain.
//
// Every answer it logs goes through the SDK's redaction (VornSpace::Log::RedactText); answers
// that are no JSON object, or nest deeper than the SDK's cap, count as none.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Behaviour.h"
#include "Root/sdk/Core/VornSDKListener.h"

class VornLauncher : public Platform::Behaviour {
public:
    using Response = std::function<void(const std::string& answer)>;
    using ExtendResponse = std::function<void(bool isSuc, const std::string& answer)>;

    // The resources of the debug tools "debugLevel" creates, each kept once (looked up by its
    // instance name, "<resource>(Clone)").
    static constexpr const char* kLogConsole = "LogConsole";
    static constexpr const char* kNodeDebuger = "NodeDebuger";

    static inline Platform::Ref<VornLauncher> Ins;

    std::function<void()> mInitSucAction;  // runs once after init success, then cleared
    Platform::Json appInfo;                // the 1701 answer, or null
    std::string mMsg;                      // scratch text of SendMsg
    std::map<int32_t, Response> mResponses;
    std::map<std::string, ExtendResponse> mExtendResponses;
    Platform::Json mShuShuStepDic = Platform::Json::object();  // reused by every "app_step" event

    // The init extra data of the last 2201 answer and the data of the 101 answer (null: none).
    const Platform::Json& extraData() const { return extraData_; }
    void extraData(Platform::Json value) { extraData_ = std::move(value); }
    const Platform::Json& initData() const { return initData_; }
    void initData(Platform::Json value) { initData_ = std::move(value); }
    // "app_version" of the app information; the hot version of a pending hot update.
    const std::string& appVersion() const { return appVersion_; }
    void appVersion(std::string value) { appVersion_ = std::move(value); }
    const std::string& resVersion() const { return resVersion_; }
    void resVersion(std::string value) { resVersion_ = std::move(value); }

    void Awake() override;

    // Installs the listener, builds the action table, initialises the SDK (empty init URL).
    void Init(bool isDebug, std::function<void()> callback);
    // Sets or replaces a code's action (which may be empty: the code is consumed silently).
    void AddResponse(int32_t code, Response action);
    void RemoveResponse(int32_t code);
    void OnGetMessage(int32_t code, const std::string& jsonData);
    // Starts the loading screen's update check; the arguments are not used.
    void InitExtraDataFinish(const std::vector<bool>& args = {});
    // For the delivered code: an SDK interface this bridge does not know, forwarded as an
    // extension call (each argument's text names its entry of the map).
    void SendMsg(const std::string& funcName, const std::vector<Platform::Json>& args = {});
    void ExtendFunc(const std::string& methodName, const Platform::Json& map, ExtendResponse onAction);
    void AddExtendResponse(const std::string& methodName, ExtendResponse onAction);
    void ParseExtendData(bool isSuc, const std::string& jsonData);
    void SendBiStepMsg(int step);
    void SendShuShuStepMsg(int step);
    void ExitGame();

private:
    void OnInitSuc(const std::string& answer);
    void OnInitExtraData(const std::string& answer);
    void OnNotch(const std::string& answer);
    // The rows of "debugLevel"; true when the debug tools were made.
    static bool ApplyDebugLevel(const std::string& level);
    static void CreateDebugTools();

    Platform::Json extraData_;
    Platform::Json initData_;
    std::string appVersion_;
    std::string resVersion_;
};
ORVANE_REFLECT(VornLauncher) { b.template Base<Platform::Behaviour>(); }

// The SDK listener of the bridge: logs each result with its constant's name, then hands it on.
class SDKListner : public VornSpace::VornSDKListener {
public:
    // Code to constant name (VornSDKCode and ToolSDK), filled on the first result.
    std::map<int32_t, std::string> mConstNameKv;
    void OnResult(int code, const std::string& data) override;
};
