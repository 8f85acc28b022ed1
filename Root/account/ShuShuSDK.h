#pragma once
// The analytics wrapper of the SDK layer: starts the platform's analytics client, sends events,
// user and super properties with the common properties, and turns SDK result codes into the
// funnel's "app_step" step codes through its interceptor, the first of the result pipeline (the
// SDK core creates it before any other). The interceptor never delivers, never alters a result
// and passes on the step code only. No property holds a secret. Main thread.
#include <map>
#include <memory>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Kit/VornSingleUI.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

// The fixed map from SDK result code to step code.
class ShuShuConstConfiguration {
public:
    static const std::map<int, std::string>& TrackingEventMap();
    // The step of a code, "" for a code not in the map.
    static std::string GetTrackingStep(int code);
};

// The hidden scene object that carries the analytics client's component (AnalyticsConfig).
class VornShushu : public VornSingleUI<VornShushu> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/AnalyticsCarrier"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};

    void Init() {}
    // App id and server URL into the component's first project entry (made when there is none),
    // and the component's log switch.
    void SetParams(const std::string& appId, const std::string& serverUrl, bool enableLog);
};

class ShuShuSDK : public IShuShuSDK {
public:
    static inline bool mInited = false;
    static inline bool startDownloadHotCalled = false;

    // Made on the first call: the interceptor (every code), then the carrier object.
    static std::shared_ptr<ShuShuSDK> GetInstance();

    bool IsStarted() const override { return mInited; }

    // Channel parameters first, then the arguments; starts the client or logs why not.
    void SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events);
    // "app_step" with "step"; a map that already holds "step" throws ArgumentException.
    void StepTrack(const std::string& step, const Platform::Json& properties);
    void Track(const std::string& eventName, const Platform::Json& properties);
    void UserSet(const Platform::Json& properties);
    void ShushuData_SuperProperties(const Platform::Json& properties);
    void SetAccountID(const std::string& id);
    // The client's device identifier (not the account id).
    std::string GetAccountID();
    void Flush();
    // One fixed test event without properties, then a flush.
    void Test();

    // The seven common properties, a new map on every call.
    static Platform::Json GetCommonParam();
    // A copy of the caller's map with every common key it lacks (the caller's map stays as it
    // was, its own value for a common key wins); null or no map: the common map.
    static Platform::Json AddCommonParams(const Platform::Json& properties);
    // The entries whose value is present and not the empty text, order kept.
    static Platform::Json deleteEmpty(const Platform::Json& properties);
    // Event names and property keys: a letter, then up to 49 ASCII letters, digits or "_", the
    // whole text (a final line break does not pass).
    static bool IsValidName(const std::string& name);

    // Drops the singleton and its flags (test isolation).
    static void ResetForTests();

private:
    ShuShuSDK();
    void StartClient(const std::string& appId, const std::string& serverUrl, bool enableLog, int events);
    static VornListenerHandler::InterceptResult Intercept(int code, const std::string& data);
    static inline std::shared_ptr<ShuShuSDK> instance;
};

}  // namespace VornSpace
