/*
 * Defines the configuration asset as plain value structs: a top-level record holding channel
 * arguments and a mini game block with one struct per integrated service. Default member
 * initializers define what a new asset contains, and some of them copy VornConfig values when the
 * object is constructed. FromJson and ToJson move the whole tree to and from JSON.
 */
#pragma once
// The packed configuration asset "VornConfigScriptable": a JSON record whose keys are the field
// names below, in this order. Members absent from the record keep the values a new asset starts with.
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Config/VornConfig.h"

namespace VornSpace {

// Both parts are free text; nothing here requires keys to be unique or non-empty.
struct ChannelArg {
    std::string key;
    std::string value;
};

// The numbers are the stored form in the JSON record, so changing them changes the meaning of
// existing assets.
enum class WxEnvType { DEBUG = 1, RELEASE = 0 };

struct WxPay {
    WxPay() = default;
    WxPay(std::string iosPayAppID, std::string iosPayURL, std::string wxPayZoneId, std::string wxPayOfferID, WxEnvType env)
        : ENV(env), IOS_PAY_APP_ID(std::move(iosPayAppID)), IOS_PAY_URL(std::move(iosPayURL)),
          WX_PAY_ZONE_ID(std::move(wxPayZoneId)), WX_PAY_OFFER_ID(std::move(wxPayOfferID)) {}
    // A new asset starts in DEBUG; release has to be chosen explicitly.
    WxEnvType ENV = WxEnvType::DEBUG;
    std::string IOS_PAY_APP_ID;
    std::string IOS_PAY_URL;
    std::string WX_PAY_ZONE_ID;
    std::string WX_PAY_OFFER_ID;
};

struct TA_CONFIG {
    TA_CONFIG() = default;
    TA_CONFIG(std::string appID, std::string serverURL, bool enableLOG, bool autoTrackAppShow, bool autoTrackAppHide)
        : APP_ID(std::move(appID)), SERVER_URL(std::move(serverURL)), ENABLE_LOG(enableLOG),
          AUTO_TRACK_APP_SHOW(autoTrackAppShow), AUTO_TRACK_APP_HIDE(autoTrackAppHide) {}
    std::string APP_ID;
    std::string SERVER_URL;
    bool ENABLE_LOG = false;
    // Both tracking switches start on, while logging starts off.
    bool AUTO_TRACK_APP_SHOW = true;
    bool AUTO_TRACK_APP_HIDE = true;
};

struct OREYUN {
    OREYUN() = default;
    OREYUN(std::string oreyunAppKey, bool oreyunEnabled) : OREYUN_ENABLED(oreyunEnabled), OREYUN_APP_KEY(std::move(oreyunAppKey)) {}
    bool OREYUN_ENABLED = false;
    std::string OREYUN_APP_KEY;
};

struct TXAD {
    TXAD() = default;
    // The parameter order differs from the member order: token, id, then URL. Both texts are
    // strings, so swapping them still compiles.
    TXAD(bool gdtEnabled, std::string gdtToken, int actionSetID, std::string gdtURL)
        : GDT_ENABLED(gdtEnabled), GDT_URL(std::move(gdtURL)), GDT_TOKEN(std::move(gdtToken)), ACTION_SET_ID(actionSetID) {}
    bool GDT_ENABLED = false;
    std::string GDT_URL = VornConfig::TXAD::GDT_URL;
    std::string GDT_TOKEN;
    int ACTION_SET_ID = 0;
};

struct MiniGame {
    MiniGame() = default;
    // The first three parameters are all strings, so the compiler does not catch a mix-up.
    MiniGame(std::string wxAppID, std::string roleDomain, std::string miniGameVersion, WxPay wxPay, TA_CONFIG taConfig,
             OREYUN oreyun, TXAD txad)
        : WX_APP_ID(std::move(wxAppID)), role_domain(std::move(roleDomain)), mini_game_version(std::move(miniGameVersion)),
          wxPay(std::move(wxPay)), taConfig(std::move(taConfig)), Oreyun(std::move(oreyun)), Txad(std::move(txad)) {}
    std::string WX_APP_ID;
    std::string role_domain;
    std::string mini_game_version;
    WxPay wxPay;
    TA_CONFIG taConfig;
    OREYUN Oreyun;
    TXAD Txad;
};

class VornConfigScriptable {
public:
    // The resource path to load, distinct from the record type name under which the loader is
    // registered.
    static constexpr const char* RESOURCE = "VornSDK/VornConfigScriptable";

    bool isEnableScriptableObject = true;
    // Copied at construction; a later change of VornConfig does not reach an existing object.
    std::string domain = VornConfig::domain;
    std::string channelId = VornConfig::channelId;
    bool isLandscape = VornConfig::isLandscape;
    bool inHouse = VornConfig::inHouse;
    std::vector<ChannelArg> ChannelArgs;
    MiniGame miniGame;

    // Throws ArgumentException naming the member path for a member of the wrong type.
    static VornConfigScriptable FromJson(const Platform::Json& record);
    Platform::Json ToJson() const;
};

}  // namespace VornSpace
