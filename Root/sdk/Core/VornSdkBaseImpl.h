#pragma once
// The base of the SDK implementation: the lazily made singleton, the per-operation executors and
// the virtual operations in slot order. The base bodies of SetListener, PreInit and Init do
// nothing; every other one reports its operation's analytics step, and only while the analytics
// client is started. The implementation calls a base body just before the handler (inside a
// throttled action), so a dropped call reports no step. Main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Root/sdk/Core/VornSDKListener.h"
#include "Root/sdk/Executor/Executors.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

template <typename T>
class VornSdkBaseImpl {
public:
    virtual ~VornSdkBaseImpl() = default;

    // The singleton, made with T's parameterless constructor on the first call.
    static T& GetInstance() {
        if (!_instance) _instance.reset(new T());
        return *_instance;
    }
    static bool HasInstance() { return static_cast<bool>(_instance); }
    // Drops the singleton (test isolation).
    static void ResetInstanceForTests() { _instance.reset(); }

    virtual void SetListener(const std::shared_ptr<VornSDKListener>&) {}
    virtual void PreInit() {}
    virtual void Init(bool, const std::string&) {}
    virtual void GetInitExtraData() { ReportStep("-20210"); }
    virtual void GetGameResUpdataInfo(const std::string&) { ReportStep("-30100"); }
    virtual void StartDownloadGameRes() { ReportStep("-30111"); }
    virtual void GetHotUpdateInfo() { ReportStep("-40100"); }
    virtual void StartHotUpdate() { ReportStep("-40200"); }
    virtual void GetHotUpdateInfo2() { ReportStep("-40100"); }
    virtual void StartHotUpdate2() { ReportStep("-40200"); }
    virtual void ForceUpdate() { ReportStep("-40104"); }
    virtual void GetDownloadInfo(const std::string&, const std::string&) { ReportStep("-70100"); }
    virtual void StartDownload(int) { ReportStep("-70200"); }
    virtual void LoginChannel() { ReportStep("-50100"); }
    virtual void GetGameNotices(const std::optional<std::string>&) { ReportStep("-50200"); }
    virtual void GetRecentServerAndRole() { ReportStep("-50302"); }
    virtual void GetServerList(bool) { ReportStep("-60100"); }
    virtual void GetServer(const std::string&, const std::vector<std::string>&) { ReportStep("-60110"); }
    virtual void LoginServer(const std::string&) { ReportStep("-60200"); }
    virtual void GetAppInfo() { ReportStep("-60500"); }
    virtual void GetProductList(const std::optional<std::string>&, const std::optional<std::string>&) {
        ReportStep("-60600");
    }

protected:
    VornSdkBaseImpl() = default;

    // Each looks the executor up by name and makes it on first use with the values given; later
    // calls keep the first executor and its settings (the debounce delay and maximum count are
    // passed on every call). The executor is held while it runs: an action may add to the maps.
    void SerialExecutor(const std::string& methodName, std::function<void()> action, float interval) {
        auto& e = _methodExecutors[methodName];
        if (!e) e = std::make_shared<SerialExecute>(interval);
        std::shared_ptr<SerialExecute> keep = e;
        keep->Execute(std::move(action));
    }
    void DebounceExecutor(const std::string& methodName, std::function<void()> action, bool executeFirst, float t,
                          int maxCount) {
        auto& e = _methodDebounceExecutors[methodName];
        if (!e) e = std::make_shared<Debounce>(executeFirst);
        std::shared_ptr<Debounce> keep = e;
        keep->Execute(std::move(action), t, maxCount);
    }
    void ThrottleExecutor(const std::string& methodName, const std::function<void()>& action, float t) {
        auto& e = _methodThrottleExecutors[methodName];
        if (!e) e = std::make_shared<Throttle>(t);
        std::shared_ptr<Throttle> keep = e;
        keep->Execute(action);
    }

    static void ReportStep(const std::string& step) {
        if (VornServices::ShuShuSDK()->IsStarted()) VornServices::ToolSDK()->GameStepInfo(step, nullptr);
    }

    std::map<std::string, std::shared_ptr<SerialExecute>> _methodExecutors;
    std::map<std::string, std::shared_ptr<Debounce>> _methodDebounceExecutors;
    std::map<std::string, std::shared_ptr<Throttle>> _methodThrottleExecutors;

private:
    static inline std::unique_ptr<T> _instance;
};

}  // namespace VornSpace
