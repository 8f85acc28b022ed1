#pragma once
// The account server's HTTP GET client: one component on the scene object
// "(ovsdk_net_utils)", kept across scene changes. Each request runs as a routine on later frames
// and ends in one callback on the main thread. The address's query carries the password digest,
// so a request goes out only over https, or over http to the host of the SDK domain (the back
// end the SDK already talks to); and no log line shows a query. Main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"

namespace OVSDKSpace {

using OnNetSuccess = std::function<void(const std::string& data)>;
using OnNetError = std::function<void(const std::string& data)>;

class OVNetUtils : public Platform::Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "(ovsdk_net_utils)";
    static constexpr uint64_t MAX_ANSWER_BYTES = 1u << 20;

    static inline Platform::Ref<OVNetUtils> _instance;
    // Each request's limit (tests may shorten it).
    std::chrono::milliseconds timeout{10000};

    // The client: the one made before, else the one on "(ovsdk_net_utils)" (added there when the
    // object has none), else a new kept object with it.
    static Platform::Ref<OVNetUtils> Instance();

    // Logs "OV request: " and the address without its query, then runs GET. An address the rule
    // above refuses, or a start that fails (it throws, or the client's object is inactive),
    // ends in onNetError at once.
    void doGET(const std::string& url, OnNetSuccess onNetSuccess, OnNetError onNetError);
    Platform::Routine GET(std::string url, OnNetSuccess onNetSuccess, OnNetError onNetError);

    // The rule for the query's secrets: https, or http on the SDK domain's host.
    static bool MaySend(const std::string& url, std::string* why);
    // The address up to its first "?".
    static std::string WithoutQuery(const std::string& url);
};

ORVANE_REFLECT(OVNetUtils) { b.template Base<Platform::Behaviour>(); }

}  // namespace OVSDKSpace
