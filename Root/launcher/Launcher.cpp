/*
 * Carries the start-up through one pass of Awake: publish the instance, set up the core logger,
 * show the loading screen, copy the SDK settings and start the SDK bridge. The settings are
 * written before the bridge is added. If the loading screen or the SDK record is missing, Awake
 * returns early and the bridge is not started.
 */
#include "Root/launcher/Launcher.h"

#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/VornLauncher.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"

ORVANE_REGISTER(Launcher);

bool Launcher::IsDebugLevel(OrvaneEngineCore::Log::LogLevel level) {
    // The error bit is cleared first, so zero or the error bit alone gives false and any further
    // bit gives true.
    return (static_cast<uint32_t>(level) & ~OrvaneEngineCore::Log::LEVEL_MASK_ERROR) != 0;
}

void Launcher::Awake() {
    Inst = Platform::Ref<Launcher>(std::static_pointer_cast<Launcher>(self_.lock()));
    Platform::DontDestroyOnLoad(gameObject());

    OrvaneEngineCore::Log::Init(std::make_shared<OrvaneClient::EngineLoggerUtility>(""));
    OrvaneEngineCore::Log::Level = LogLevel;

    auto loading = Platform::Resources::LoadTemplate(winPath);
    if (!loading) {
        Platform::Log::Error(std::string("Launcher: 未找到启动资源 ") + winPath + "，启动中止");
        return;
    }
    auto screen = Platform::Instantiate(*loading);  // the screen's creation step sets GameLoading::Ins
    screen->transform()->localRotation = Platform::Quat::identity;
    screen->transform()->localScale = {1, 1, 1};
    screen->transform()->localPosition = {0, 0, 0};

    OrvaneEngineCore::Log::Debug("初始化sdk");

    // Null as well when configPackage itself is not set; the loading screen made above is then
    // left in place.
    auto sdk = GetConfigration<SDKConfigration>();
    if (!sdk) {
        Platform::Log::Error("Launcher: 启动配置中没有SDKConfigration记录，启动中止");
        return;
    }
    // Only these four, in this order; VornSDKHelper's fuller copy is for the delivered code.
    auto& config = VornSpace::VornConfigManager::Instance().GetConfig();
    config.domain = sdk->domain;
    config.channelId = sdk->channelId;
    config.isLandscape = sdk->isLandscape;
    config.inHouse = sdk->inHouse;
    VornSpace::VornConfig::inHouse = sdk->inHouse;
    OrvaneEngineCore::Log::Debug("domain:" + config.domain + ",channelId:" + config.channelId +
                                 ",appId:" + config.miniGame.taConfig.APP_ID);

    gameObject()->AddComponent<VornLauncher>();
    // Init is reached through Ins, so the component has to be added first.
    VornLauncher::Ins->Init(IsDebugLevel(LogLevel), nullptr);
}
