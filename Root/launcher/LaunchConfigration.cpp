#include "Root/launcher/LaunchConfigration.h"

#include "Platform/Reflect/JsonRecord.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"

// Records are made from their names ("$type"), so every kind is known once the library loads.
ORVANE_REGISTER(LaunchConfigrationObject);
ORVANE_REGISTER(SDKConfigration);
ORVANE_REGISTER(GameConfigration);
ORVANE_REGISTER(NetConfigration);
ORVANE_REGISTER(ResConfigration);
ORVANE_REGISTER(RemotePackageConfigration);
ORVANE_REGISTER(ModuleSigningConfigration);
ORVANE_REGISTER(LaunchConfigrationPakcage);
ORVANE_REGISTER(ShowDownloadSpeed);

std::string RemotePackageConfigration::ToString() const {
    return "[RemotePackageConfigration] 远程资源地址cdn:" + RemoteUrl + ",远程资源版本号:" + RemoteVersion;
}

void LaunchConfigrationPakcage::InitMaps() {
    if (init) return;
    init = true;
    configrationMap = {};
    configrationTypeMap = {};
    configrationMap.reserve(configrations.size());
    configrationTypeMap.reserve(configrations.size());
    for (const auto& record : configrations) {
        if (!record) continue;
        configrationMap[record->Key()] = record;
        configrationTypeMap.emplace(Platform::Reflect::MakeRef(record).type->name, record);  // the first of a type wins
    }
}

std::shared_ptr<LaunchConfigrationObject> LaunchConfigrationPakcage::GetConfigration(const std::string& key) {
    InitMaps();
    auto it = configrationMap.find(key);
    return it == configrationMap.end() ? nullptr : it->second;
}

bool LaunchConfigrationPakcage::ContainsConfigration(const std::string& key) {
    InitMaps();
    return configrationMap.count(key) > 0;
}

std::shared_ptr<LaunchConfigrationPakcage> LaunchConfigrationPakcage::FromJson(const Platform::Json& record) {
    return Platform::Reflect::JsonRecord::Read<LaunchConfigrationPakcage>(record);
}

void VornSDKHelper::SetConfigBeforeInitSDK(const SDKConfigration& conf) {
    using VornSpace::VornConfig;
    // A record file may have emptied a block: it copies as a new record's block.
    const TaConfig ta = conf.taConfig ? *conf.taConfig : TaConfig{};
    const Oreyun oreyun = conf.oreyun ? *conf.oreyun : Oreyun{};
    const TxGdtAD gdt = conf.txGdtAD ? *conf.txGdtAD : TxGdtAD{};
    if (auto asset = VornSpace::VornConfigManager::Instance().ConfigScriptable) {
        asset->domain = conf.domain;
        asset->miniGame.role_domain = conf.roleDomain;
        asset->channelId = conf.channelId;
        asset->isLandscape = conf.isLandscape;
        asset->inHouse = conf.inHouse;
        asset->miniGame.WX_APP_ID = conf.wxAppID;
        asset->miniGame.taConfig.APP_ID = ta.appId;
        asset->miniGame.taConfig.SERVER_URL = ta.url;
        asset->miniGame.taConfig.ENABLE_LOG = ta.enableLog;
        asset->miniGame.taConfig.AUTO_TRACK_APP_SHOW = ta.appShow;
        asset->miniGame.taConfig.AUTO_TRACK_APP_HIDE = ta.appHide;
    }
    VornConfig::domain = conf.domain;
    VornConfig::role_domain = conf.roleDomain;
    VornConfig::channelId = conf.channelId;
    VornConfig::isLandscape = conf.isLandscape;
    VornConfig::inHouse = conf.inHouse;
    VornConfig::mini_game_version = conf.gameVersion;
    VornConfig::OREYUN::OREYUN_ENABLED = oreyun.enable;
    VornConfig::OREYUN::OREYUN_APP_KEY = oreyun.appkey;
    VornConfig::TXAD::GDT_ENABLED = gdt.enable;
    VornConfig::TXAD::GDT_URL = gdt.url;
    VornConfig::TXAD::GDT_TOKEN = gdt.token;
}

void VornSDKHelper::SetConfigAfterInitSDK(const SDKConfigration& conf) { VornSpace::VornConfig::channelId = conf.channelId; }
