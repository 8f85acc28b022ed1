#pragma once
// The launcher: the component on the first scene's kept "Launcher" object and the entry of the
// whole system. Its creation step installs the core logger's sink and level, instantiates the
// loading screen "Launcher/Loading", hands the packed SDK settings to the SDK configuration and
// starts the SDK bridge (VornLauncher), whose SDK results drive the rest of the start-up.
//
// The launch switches are set on the scene object (content/scene.json); the system reads
// LogLevel, UsedAssetBundle and configPackage, the code delivered at run time the others,
// through Launcher::Inst.
#include <cstdint>
#include <memory>
#include <string>

#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/Behaviour.h"
#include "Root/launcher/LaunchConfigration.h"

enum class LoginType : uint32_t { Normal = 0, EnterIpManually = 1, Tuoguan = 2 };
ORVANE_REFLECT_ENUM(LoginType) {
    b.Member("Normal", LoginType::Normal).Member("EnterIpManually", LoginType::EnterIpManually).Member("Tuoguan", LoginType::Tuoguan);
}

class Launcher : public Platform::Behaviour {
public:
    static inline Platform::Ref<Launcher> Inst;
    // A debug switch of the delivered code; the system neither reads nor writes it.
    static inline bool IsOpenDebug = false;
    static constexpr const char* winPath = "Launcher/Loading";

    std::string serverHost;
    int32_t serverPort = 0;
    bool ResourceLog = true;
    bool UsedAssetBundle = false;
    bool UsedAssetBundleMD5 = false;
    bool UseBinaryConfig = false;
    bool ShowPaymentTips = false;
    bool AgeConfirmation = true;
    bool NewGuide = false;
    OrvaneEngineCore::Log::LogLevel LogLevel = OrvaneEngineCore::Log::LogLevel::Off;
    LoginType TheLoginType = LoginType::Normal;
    bool IsDropSend = false;
    bool IsDropRecv = false;
    bool EnableFightGuide = false;
    bool IsShowBlockCube = false;
    bool IsEmptySetVirtualBlock = false;
    bool IsChapterBlockClose = false;
    bool IsOpenMainCityCache = true;
    bool IsOpenDianjiangCache = true;
    bool IsOpenShowHeroCache = true;
    bool IsOpenEmBattleCache = true;
    bool IsOpenNotchRule = true;
    bool IsShowPing = false;
    std::shared_ptr<Platform::TextAsset> canSleectLang;
    Platform::Ref<Platform::SceneObject> loadingWin;
    std::shared_ptr<Platform::TextAsset> loadingLang;
    std::string releaseDate;
    bool EnableMapHUD = true;
    std::string ResousNumber = "0.10.0";
    bool isSaveRecord = false;
    // The engine layer has no video player; the delivered code may set any component here.
    Platform::Ref<Platform::Component> m_videoPlayer;
    Platform::Ref<Platform::SceneObject> m_GameTips;
    bool IsShowUIClcickEffect = false;
    bool UseRemoteAsset = false;
    std::string RemoteResCDNURL;
    std::shared_ptr<LaunchConfigrationPakcage> configPackage;

    // The creation step. A package without an SDKConfigration or a missing loading screen stops
    // the start-up with a platform error naming what is missing.
    void Awake() override;

    // The record of type T in configPackage, or null.
    template <typename T>
    std::shared_ptr<T> GetConfigration() {
        return configPackage ? configPackage->GetConfigration<T>() : nullptr;
    }
    int GetRuntimePlatFormInfo() const { return 2; }
    std::shared_ptr<Platform::TextAsset> GetTA() const { return canSleectLang; }

    // Whether the SDK starts in debug mode for a level: any bit but the error bit.
    static bool IsDebugLevel(OrvaneEngineCore::Log::LogLevel level);
};
ORVANE_REFLECT(Launcher) {
    using Platform::Reflect::Saved;
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(serverHost), Saved);
    b.Field(ORVANE_F(serverPort), Saved);
    b.Field(ORVANE_F(ResourceLog), Saved);
    b.Field(ORVANE_F(UsedAssetBundle), Saved);
    b.Field(ORVANE_F(UsedAssetBundleMD5), Saved);
    b.Field(ORVANE_F(UseBinaryConfig), Saved);
    b.Field(ORVANE_F(ShowPaymentTips), Saved);
    b.Field(ORVANE_F(AgeConfirmation), Saved);
    b.Field(ORVANE_F(NewGuide), Saved);
    b.Field(ORVANE_F(LogLevel), Saved);
    b.Field(ORVANE_F(TheLoginType), Saved);
    b.Field(ORVANE_F(IsDropSend), Saved);
    b.Field(ORVANE_F(IsDropRecv), Saved);
    b.Field(ORVANE_F(EnableFightGuide), Saved);
    b.Field(ORVANE_F(IsShowBlockCube), Saved);
    b.Field(ORVANE_F(IsEmptySetVirtualBlock), Saved);
    b.Field(ORVANE_F(IsChapterBlockClose), Saved);
    b.Field(ORVANE_F(IsOpenMainCityCache), Saved);
    b.Field(ORVANE_F(IsOpenDianjiangCache), Saved);
    b.Field(ORVANE_F(IsOpenShowHeroCache), Saved);
    b.Field(ORVANE_F(IsOpenEmBattleCache), Saved);
    b.Field(ORVANE_F(IsOpenNotchRule), Saved);
    b.Field(ORVANE_F(IsShowPing), Saved);
    b.Field(ORVANE_F(canSleectLang), Saved);
    b.Field(ORVANE_F(loadingWin), Saved);
    b.Field(ORVANE_F(loadingLang), Saved);
    b.Field(ORVANE_F(releaseDate), Saved);
    b.Field(ORVANE_F(EnableMapHUD), Saved);
    b.Field(ORVANE_F(ResousNumber), Saved);
    b.Field(ORVANE_F(isSaveRecord), Saved);
    b.Field(ORVANE_F(m_videoPlayer), Saved);
    b.Field(ORVANE_F(m_GameTips), Saved);
    b.Field(ORVANE_F(IsShowUIClcickEffect), Saved);
    b.Field(ORVANE_F(UseRemoteAsset), Saved);
    b.Field(ORVANE_F(RemoteResCDNURL), Saved);
    b.Field(ORVANE_F(configPackage), Saved);
}
