// Any stored "UserInfo" value in, the saved account out: never a crash; a value that reads gives
// its text and is sealed afterwards, one that does not gives "" and is gone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/Log.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "fuzz/AccountFuzzWorld.h"

using OVSDKSpace::OVUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        AccountFuzz::Prepare("account_saved_user", std::make_shared<AccountFuzz::Reports>());
        Platform::Log::SetSink([](const Platform::LogMessage&) {});
        return true;
    }();
    (void)ready;
    const std::string stored(reinterpret_cast<const char*>(data), size);
    Platform::Settings::SetString(OVUtils::USER_INFO_KEY, stored);
    const std::string user = OVUtils::getUser();
    if (stored.empty()) {
        if (!user.empty()) __builtin_trap();
    } else if (user.empty()) {
        if (Platform::Settings::HasKey(OVUtils::USER_INFO_KEY) &&
            !Platform::Settings::GetString(OVUtils::USER_INFO_KEY).empty() &&
            Platform::ProtectedStore::GetString(OVUtils::USER_INFO_KEY).value_or("") != "")
            __builtin_trap();
    } else if (Platform::ProtectedStore::GetString(OVUtils::USER_INFO_KEY) != user) {
        __builtin_trap();
    }
    Platform::Settings::DeleteKey(OVUtils::USER_INFO_KEY);
    return 0;
}
