// SDK results through the launcher's listener and bridge: the first byte picks a registered code
// (or, from 240 on, the next four bytes give any code), the rest is the answer text. No handler
// may throw or crash, whatever the answer (no JSON object, wrong types, deep, huge).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Root/launcher/LauncherTypes.h"
#include "Root/launcher/VornLauncher.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace {
// 101 is left out: it sends requests whose frames outlive the input (its answer is read as 1701's).
constexpr int32_t kCodes[] = {102, 1701, 1702, 2201, 2202, 700, 151, 152, 1112};

SDKListner& Setup() {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetSink([](const Platform::LogMessage&) {});
    VornSpace::EngineLog::SetSink([](VornSpace::EngineLog::Channel, const std::string&) {});
    VornSpace::Log::enable = false;
    VornSpace::VornConfig::domain = "http://127.0.0.1:1";  // nothing listens: requests fail at once
    RegisterLauncherTypes();
    static auto object = Platform::SceneObject::Create("Launcher");
    object->AddComponent<VornLauncher>();
    VornLauncher::Ins->Init(false, nullptr);
    // The SDK's init request fails at once (102); its frames must run out before inputs come.
    for (int i = 0; i < 300 && !VornSpace::VornDialog::m_instance; ++i) {
        Platform::Player::Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static SDKListner listener;
    return listener;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SDKListner& listener = Setup();
    if (size == 0) return 0;
    int32_t code = kCodes[data[0] % std::size(kCodes)];
    size_t skip = 1;
    if (data[0] >= 240 && size >= 5) {
        std::memcpy(&code, data + 1, sizeof code);
        skip = 5;
    }
    listener.OnResult(code, std::string(reinterpret_cast<const char*>(data + skip), size - skip));
    VornSpace::VornSDKBridge::ClearQueue();  // no frames run here: drop what the handlers queued
    return 0;
}
