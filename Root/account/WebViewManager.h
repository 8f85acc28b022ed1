#pragma once
// The settings of one in-app web page and the manager that hands them, as one JSON text, and then
// the order to show the page, to two hooks the tools implementation supplies. The builder adds
// the player's SDK identity to the page address; the access token only for an http(s) address on
// a host of the token list (VornConfig::WEBVIEW::TOKEN_HOSTS). Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VornSpace {

class WebViewManager {
public:
    static constexpr int32_t ContentFollow = 0;
    static constexpr int32_t ContentPortrait = 1;
    static constexpr int32_t ContentLandscape = 2;
    static constexpr const char* Full = "FULL";
    static constexpr const char* Large = "LARGE";
    static constexpr const char* Medium = "MEDIUM";
    static constexpr const char* Small = "SMALL";
    static constexpr const char* BtnBack = "BACK";
    static constexpr const char* BtnForward = "FORWARD";
    static constexpr const char* BtnRefresh = "REFRESH";
    static constexpr const char* BtnCancel = "CANCEL";

    using OnInvokeSetConfig = std::function<void(const std::string& configJson)>;
    using OnInvokeShow = std::function<void()>;

    class Config {
    public:
        std::string Url;
        std::string Tittle;
        bool IsModal = false;
        int32_t ContentOrientation = ContentFollow;
        bool IsNeedShowBar = true;
        std::vector<std::string> DisplayBtns{BtnBack, BtnForward, BtnRefresh, BtnCancel};
        double WidthScale = 0;
        double HeightScale = 0;
        double AbsoluteWidth = 0;
        double AbsoluteHeight = 0;
        std::string PresetSize = Medium;

        class Builder;
    };

    WebViewManager(OnInvokeSetConfig onInvokeSetConfig, OnInvokeShow onInvokeShow);

    // The settings JSON to the set-config hook at once; the manager itself.
    WebViewManager& SetConfig(const Config& mConfig);
    // The show hook.
    void Create();
    // Keys in the order url, tittle, isModal, orientation, isNeedShowBar, displayBtns,
    // absoluteWidth, absoluteHeight, widthScale, heightScale, presetSize.
    static std::string GetConfigJson(const Config& config);

    // The address with "vorn_uid", "vorn_token", "channel_id" and "channel_uid" of the login
    // state added: a key the address already sets after "?" or "&" is skipped, a blank value
    // too, "vorn_token" unless the address is http(s) on a token host; values escaped.
    static std::string AddParams(const std::string& url);
    // The hosts that get the access token: the setting, else the host of the SDK domain.
    static bool IsTokenHost(const std::string& url);

private:
    OnInvokeSetConfig _onInvokeSetConfig;
    OnInvokeShow _onInvokeShow;
};

class WebViewManager::Config::Builder {
public:
    Builder() : config(std::make_shared<Config>()) {}
    Builder& SetUrl(const std::string& url);
    Builder& SetTittle(const std::string& tittle);
    Builder& IsModal(bool isModal);
    Builder& SetOrientation(int32_t contentOrientation);
    Builder& ShowBar(bool isNeedShowBar);
    // false removes the button; true changes nothing.
    Builder& ShowBtnBack(bool show);
    Builder& ShowBtnForWard(bool show);
    Builder& ShoeBtnRefresh(bool show);
    Builder& ShowBtnCancel(bool show);
    Builder& SetSize(double absWidth, double absHeight);
    Builder& SetPercentage(double widthScale, double heightScale);
    Builder& SetPresetSizeMode(const std::string& presetSize);
    // The same configuration on every call.
    std::shared_ptr<Config> Build() const { return config; }

private:
    Builder& Hide(bool show, const char* button);
    std::shared_ptr<Config> config;
};

}  // namespace VornSpace
