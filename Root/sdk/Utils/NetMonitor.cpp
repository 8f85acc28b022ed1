// The network monitor of VornUtils: a repeating SDK timer entry that reports reachability changes.
#include "Platform/Reflect/Json.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Kit/VornTimmer.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

void VornUtils::StartNetMonitor() {
    Log::i("Set NetworkReachability Monitor");
    // Taken before the timer is added, so the first check reports a change and not the starting
    // state.
    lastNetType = GetNetType();
    auto entry = std::make_shared<VornTimmer::TimmerEntity>([] { CheckNetType(); }, true, -1, 0, 3, false);
    VornTimmer::GetInstance()->AddTimmer(entry);
}

void VornUtils::CheckNetType() {
    int n = GetNetType();
    if (n == lastNetType) return;
    // Stored before the report, so each change is reported once.
    lastNetType = n;
    Platform::Json data = Platform::Json::object();
    // Any other value is still reported, but as an empty object, so receivers must cope without
    // "netType".
    if (n >= 0 && n <= 2) data["netType"] = n;
    VornListenerHandler::Instance().OnResult(VornSDKCode::Net_Type_Change, data.dump(), false);
}

}  // namespace VornSpace
