#pragma once
// The analytics client the engine offers (on device an outside SDK; here a stand-in of our own):
// started with an app id and a collection-server URL, it takes events with properties, user and
// super properties, the account id of a login, and keeps a device identifier per install. Every
// call is recorded in order as JSON for tests; Flush appends the pending events as JSON lines to
// a file (FlushFile). With its log switch on it names each call in the log, never a property
// value, the device identifier or the account id. Main thread; the recording is guarded anyway.
#include <memory>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class Analytics {
public:
    // The settings key of the device identifier, made once per install (persistent settings).
    static constexpr const char* kDeviceIdKey = "analytics.device_id";

    static void Start(const std::string& appId, const std::string& serverUrl);
    static bool IsStarted();
    // The mask of automatic events (the client's own event kinds), passed through.
    static void EnableAutoTrack(int events);
    static void Track(const std::string& eventName, const Json& properties);
    static void UserSet(const Json& properties);
    static void SetSuperProperties(const Json& properties);
    static void Login(const std::string& accountId);
    // The install's identifier: read from the settings, made and saved on first use.
    static std::string DeviceId();
    // Appends each pending event as one JSON line to FlushFile; a failed write keeps them pending.
    static void Flush();
    static void EnableLog(bool on);
    static bool LogEnabled();

    // The file Flush appends to; "" (the default) means <persistent data>/analytics.jsonl.
    static void SetFlushFile(std::string path);
    static std::string FlushFile();

    // Tests: every call so far, oldest first: {"call": name, ...its arguments}.
    static Json Calls();
    // Tests: the events not flushed yet.
    static Json Pending();
    // Tests: forgets calls, pending events, start and switches (the saved identifier stays).
    static void ResetForTests();
};

// One project of the analytics component: where its events go.
struct AnalyticsProject {
    std::string appId;
    std::string serverUrl;
};
ORVANE_REFLECT(AnalyticsProject) {
    b.Field(ORVANE_F(appId), Reflect::Saved);
    b.Field(ORVANE_F(serverUrl), Reflect::Saved);
}

// The analytics client's component on its carrier object: its projects and log switch. Scene
// files hold object fields as references only, so a template carries the component and its log
// switch, and the project list starts with one empty entry that the owner fills.
class AnalyticsConfig : public Behaviour {
public:
    Platform::List<std::shared_ptr<AnalyticsProject>> projects{std::make_shared<AnalyticsProject>()};
    bool enableLog = false;
};
ORVANE_REFLECT(AnalyticsConfig) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(projects));
    b.Field(ORVANE_F(enableLog), Reflect::Saved);
}

}  // namespace Platform
