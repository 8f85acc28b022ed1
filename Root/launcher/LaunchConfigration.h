#pragma once
// Launch configuration records: one package asset lists named records made at authoring time
// (SDK settings, game, network, resource-loading and remote-package switches, the keys that sign
// delivered code). The package looks records up by name or by record type.
//
// The package is a record resource ("Launcher/LaunchConfig"), read with Reflect's JsonRecord:
//
//   {"configrations": [{"$type": "SDKConfigration", "$name": "SDKConfigration", "domain": "..."},
//                      null,
//                      {"$type": "GameConfigration", "$name": "GameConfigration"}]}
//
// "$type" is the record's type, "$name" its asset name (its Key), null an empty slot.
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Object.h"
#include "TovrinLog/Log.h"

class ILaunchConfigration {
public:
    virtual ~ILaunchConfigration() = default;
    virtual std::string Key() const = 0;
};
ORVANE_REFLECT(ILaunchConfigration) { b.AsInterface(); }

// The base of every record: a named configuration asset whose Key is its name.
class LaunchConfigrationObject : public Platform::Object, public ILaunchConfigration {
public:
    std::string Key() const override { return name; }
};
ORVANE_REFLECT(LaunchConfigrationObject) {
    b.template Interface<ILaunchConfigration>();
    b.Field("$name", static_cast<std::string LaunchConfigrationObject::*>(&Platform::Object::name));
}

// For record classes: the name shown by the authoring tool and the record's key.
class LaunchConfigrationAttribute : public Platform::Reflect::Attribute {
public:
    LaunchConfigrationAttribute(std::string name, std::string key) : DisplayName(std::move(name)), Key(std::move(key)) {}
    explicit LaunchConfigrationAttribute(std::string name) : LaunchConfigrationAttribute(std::move(name), "") {}
    std::string DisplayName;
    std::string Key;
};

// For fields shown by the authoring tool.
class LabelAttribute : public Platform::Reflect::Attribute {
public:
    explicit LabelAttribute(std::string label) : name(std::move(label)) {}
    const std::string& Name() const { return name; }

private:
    std::string name;
};

// ---- SDKConfigration and its blocks

struct WxPayConfig {
    bool sandbox = true;
    std::string iosPayAppID;
    std::string iosPayURL;
    std::string wxPayZoneID;
    std::string wxPayOfferID;
};
ORVANE_REFLECT(WxPayConfig) {
    b.Field(ORVANE_F(sandbox));
    b.Field(ORVANE_F(iosPayAppID));
    b.Field(ORVANE_F(iosPayURL));
    b.Field(ORVANE_F(wxPayZoneID));
    b.Field(ORVANE_F(wxPayOfferID));
}

// Analytics.
struct TaConfig {
    std::string appId;
    std::string url;
    bool enableLog = false;
    bool appShow = true;
    bool appHide = true;
};
ORVANE_REFLECT(TaConfig) {
    b.Field(ORVANE_F(appId));
    b.Field(ORVANE_F(url));
    b.Field(ORVANE_F(enableLog));
    b.Field(ORVANE_F(appShow));
    b.Field(ORVANE_F(appHide));
}

struct ChannelArgs {
    std::string appkey;
};
ORVANE_REFLECT(ChannelArgs) { b.Field(ORVANE_F(appkey)); }

struct Oreyun {
    bool enable = false;
    std::string appkey;
};
ORVANE_REFLECT(Oreyun) {
    b.Field(ORVANE_F(enable));
    b.Field(ORVANE_F(appkey));
}

struct TxGdtAD {
    bool enable = false;
    std::string url;
    std::string token;
};
ORVANE_REFLECT(TxGdtAD) {
    b.Field(ORVANE_F(enable));
    b.Field(ORVANE_F(url));
    b.Field(ORVANE_F(token));
}

class SDKConfigration : public LaunchConfigrationObject {
public:
    std::string domain;
    std::string roleDomain;
    std::string channelId;
    bool isLandscape = false;
    bool inHouse = false;
    bool logEnable = false;
    std::string gameVersion;
    std::string wxAppID;
    // The blocks are always there in a new record; a record file may set one to null.
    std::shared_ptr<WxPayConfig> wxPayConfig = std::make_shared<WxPayConfig>();
    std::shared_ptr<TaConfig> taConfig = std::make_shared<TaConfig>();
    std::shared_ptr<ChannelArgs> channelArgs = std::make_shared<ChannelArgs>();
    std::shared_ptr<Oreyun> oreyun = std::make_shared<Oreyun>();
    std::shared_ptr<TxGdtAD> txGdtAD = std::make_shared<TxGdtAD>();
};
ORVANE_REFLECT(SDKConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(domain));
    b.Field(ORVANE_F(roleDomain));
    b.Field(ORVANE_F(channelId));
    b.Field(ORVANE_F(isLandscape));
    b.Field(ORVANE_F(inHouse));
    b.Field(ORVANE_F(logEnable));
    b.Field(ORVANE_F(gameVersion));
    b.Field(ORVANE_F(wxAppID));
    b.Field(ORVANE_F(wxPayConfig));
    b.Field(ORVANE_F(taConfig));
    b.Field(ORVANE_F(channelArgs));
    b.Field(ORVANE_F(oreyun));
    b.Field(ORVANE_F(txGdtAD));
}

// ---- Game, network, resource and remote-package switches (read by the delivered code)

enum class DevelopControllerType : int32_t { Develop = 0, Trusteeship = 1 };
ORVANE_REFLECT_ENUM(DevelopControllerType) {
    b.Member("Develop", DevelopControllerType::Develop).Member("Trusteeship", DevelopControllerType::Trusteeship);
}

class GameConfigration : public LaunchConfigrationObject {
public:
    int32_t gameSpeed = 1;
    Tovrin::Log::Log::LogLevel logLevel = Tovrin::Log::Log::LogLevel::Debug;
    DevelopControllerType developType = DevelopControllerType::Develop;
    bool isOpenRecharge = true;
    bool skipGuide = false;
    bool isLocalScript = true;
    bool isOpenGUITestShow = true;
    bool isCombatDebug = false;
    bool isStoryDebug = false;
    bool isCloseAllStory = false;
    bool openBattleDarkMask = false;
    bool battleFast = false;
    bool GM = false;
    bool maskDebug = false;
    bool ignoreUpdate = false;
    bool isDebugConnect = false;
    bool disconnetNoRecieve = false;
    bool disconnetNoAccess = false;
    bool isFightLogPrint = false;
    bool isSaveLog = false;
    bool isAlertExcept = false;
    std::string nonage = "1";
    bool showEditorGui = true;
    bool saveLastBattle = true;
    bool pauseBattle = false;
    bool stepBattle = false;

    void Init() {}
};
ORVANE_REFLECT(GameConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(gameSpeed));
    b.Field(ORVANE_F(logLevel));
    b.Field(ORVANE_F(developType));
    b.Field(ORVANE_F(isOpenRecharge));
    b.Field(ORVANE_F(skipGuide));
    b.Field(ORVANE_F(isLocalScript));
    b.Field(ORVANE_F(isOpenGUITestShow));
    b.Field(ORVANE_F(isCombatDebug));
    b.Field(ORVANE_F(isStoryDebug));
    b.Field(ORVANE_F(isCloseAllStory));
    b.Field(ORVANE_F(openBattleDarkMask));
    b.Field(ORVANE_F(battleFast));
    b.Field(ORVANE_F(GM));
    b.Field(ORVANE_F(maskDebug));
    b.Field(ORVANE_F(ignoreUpdate));
    b.Field(ORVANE_F(isDebugConnect));
    b.Field(ORVANE_F(disconnetNoRecieve));
    b.Field(ORVANE_F(disconnetNoAccess));
    b.Field(ORVANE_F(isFightLogPrint));
    b.Field(ORVANE_F(isSaveLog));
    b.Field(ORVANE_F(isAlertExcept));
    b.Field(ORVANE_F(nonage));
    b.Field(ORVANE_F(showEditorGui));
    b.Field(ORVANE_F(saveLastBattle));
    b.Field(ORVANE_F(pauseBattle));
    b.Field(ORVANE_F(stepBattle));
}

class NetConfigration : public LaunchConfigrationObject {
public:
    bool isNormalTcp = false;
    bool isNormalHttp = true;
    bool connectDebug = false;
    bool showPbMsg = false;
};
ORVANE_REFLECT(NetConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(isNormalTcp));
    b.Field(ORVANE_F(isNormalHttp));
    b.Field(ORVANE_F(connectDebug));
    b.Field(ORVANE_F(showPbMsg));
}

enum class ResLoadEnum : int32_t { Resource = 0, AssetBundle = 1 };
ORVANE_REFLECT_ENUM(ResLoadEnum) { b.Member("Resource", ResLoadEnum::Resource).Member("AssetBundle", ResLoadEnum::AssetBundle); }
enum class AbLoadEnum : int32_t { None = 0, Local = 1, Sdk = 2 };
ORVANE_REFLECT_ENUM(AbLoadEnum) {
    b.Member("None", AbLoadEnum::None).Member("Local", AbLoadEnum::Local).Member("Sdk", AbLoadEnum::Sdk);
}

class ResConfigration : public LaunchConfigrationObject {
public:
    ResLoadEnum loadType = ResLoadEnum::Resource;
    AbLoadEnum abLoadType = AbLoadEnum::None;
    float loadDelay = 0;
    bool asyncInitResourceManager = false;
    bool showResourceLog = false;
    uint64_t assetBundleOffset = 0;
};
ORVANE_REFLECT(ResConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(loadType));
    b.Field(ORVANE_F(abLoadType));
    b.Field(ORVANE_F(loadDelay));
    b.Field(ORVANE_F(asyncInitResourceManager));
    b.Field(ORVANE_F(showResourceLog));
    b.Field(ORVANE_F(assetBundleOffset));
}

class RemotePackageConfigration : public LaunchConfigrationObject {
public:
    bool Enable = false;
    bool SaveToDisk = false;
    bool UseWWWRequest = false;
    bool UseRemoteConfig = false;
    bool UseRemoteManifest = false;
    bool CacheVersionFiles = true;
    std::string RemoteUrl;
    std::string RemoteVersion;

    std::string ToString() const;
};
ORVANE_REFLECT(RemotePackageConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(Enable));
    b.Field(ORVANE_F(SaveToDisk));
    b.Field(ORVANE_F(UseWWWRequest));
    b.Field(ORVANE_F(UseRemoteConfig));
    b.Field(ORVANE_F(UseRemoteManifest));
    b.Field(ORVANE_F(CacheVersionFiles));
    b.Field(ORVANE_F(RemoteUrl));
    b.Field(ORVANE_F(RemoteVersion));
}

// The Ed25519 public keys (base64 of the 32 raw bytes each) that delivered code modules must be
// signed with; the loading screen verifies every module with them.
class ModuleSigningConfigration : public LaunchConfigrationObject {
public:
    Platform::List<std::string> publicKeys;
};
ORVANE_REFLECT(ModuleSigningConfigration) {
    b.template Base<LaunchConfigrationObject>();
    b.Field(ORVANE_F(publicKeys));
}

// State of the delivered code's remote-resource loading; the system only makes it.
class RemoteResLoadingProcesser {
public:
    explicit RemoteResLoadingProcesser(std::shared_ptr<RemotePackageConfigration> config = nullptr)
        : configration(std::move(config)) {}

    std::shared_ptr<RemotePackageConfigration> configration;
    std::queue<std::function<void()>> retryCalls;
    bool isDialogShow = false;
    std::vector<std::function<void()>> currentCalls;
    std::function<void()> mAction;
};

class ShowDownloadSpeed : public Platform::Behaviour {};
ORVANE_REFLECT(ShowDownloadSpeed) { b.template Base<Platform::Behaviour>(); }

// ---- The package

class LaunchConfigrationPakcage : public Platform::Object {
public:
    static constexpr const char* RECORD = "LaunchConfigrationPakcage";

    Platform::List<std::shared_ptr<LaunchConfigrationObject>> configrations;
    // Both maps are built on the first lookup and never again: records added later are not found.
    bool init = false;
    std::unordered_map<std::string, std::shared_ptr<LaunchConfigrationObject>> configrationMap;
    std::unordered_map<std::string, std::shared_ptr<LaunchConfigrationObject>> configrationTypeMap;

    // The record whose Key is key, or null.
    std::shared_ptr<LaunchConfigrationObject> GetConfigration(const std::string& key);
    // The first record of the list whose type is T's (by its registered type name), as T.
    template <typename T>
    std::shared_ptr<T> GetConfigration() {
        InitMaps();
        auto it = configrationTypeMap.find(Platform::Reflect::TypeOf<T>().name);
        return it == configrationTypeMap.end() ? nullptr : As<T>(it->second);
    }
    // The record with that key when it is a T.
    template <typename T>
    std::shared_ptr<T> GetConfigration(const std::string& key) {
        return As<T>(GetConfigration(key));
    }
    bool ContainsConfigration(const std::string& key);

    // Reads a package record (JsonRecord); throws Platform::Reflect::JsonRecordError.
    static std::shared_ptr<LaunchConfigrationPakcage> FromJson(const Platform::Json& record);

private:
    void InitMaps();
    template <typename T>
    static std::shared_ptr<T> As(const std::shared_ptr<LaunchConfigrationObject>& record) {
        return record ? Platform::Reflect::MakeRef(record).template Cast<T>() : nullptr;
    }
};
ORVANE_REFLECT(LaunchConfigrationPakcage) { b.Field(ORVANE_F(configrations), Platform::Reflect::Saved); }

// Copies of an SDKConfigration into the SDK configuration, for the delivered code.
class VornSDKHelper {
public:
    // Into the configuration asset: domain, miniGame.role_domain, channelId, isLandscape,
    // inHouse, miniGame.WX_APP_ID, the analytics block; then into VornConfig: domain,
    // role_domain, channelId, isLandscape, inHouse, mini_game_version, OREYUN, TXAD. The payment
    // block, logEnable and channelArgs are not copied.
    static void SetConfigBeforeInitSDK(const SDKConfigration& conf);
    static void SetConfigAfterInitSDK(const SDKConfigration& conf);
};
