// Any JSON as a launch configuration package: it is read whole or refused with the member path;
// what is read answers every lookup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/LaunchConfigration.h"
#include "Root/launcher/LauncherTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Platform::Log::SetSink([](const Platform::LogMessage&) {});
        RegisterLauncherTypes();
        return true;
    }();
    (void)ready;
    Platform::Json j = Platform::Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    std::shared_ptr<LaunchConfigrationPakcage> package;
    try {
        package = LaunchConfigrationPakcage::FromJson(j);
    } catch (const Platform::Reflect::JsonRecordError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();  // a refusal always says where
        return 0;
    }
    if (!package) __builtin_trap();
    for (const auto& record : package->configrations) {
        if (!record) continue;
        if (!package->ContainsConfigration(record->Key())) __builtin_trap();
        (void)package->GetConfigration<SDKConfigration>(record->Key());
    }
    if (auto remote = package->GetConfigration<RemotePackageConfigration>()) (void)remote->ToString();
    if (auto sdk = package->GetConfigration<SDKConfigration>()) VornSDKHelper::SetConfigBeforeInitSDK(*sdk);
    return 0;
}
