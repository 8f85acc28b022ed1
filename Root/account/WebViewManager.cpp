/*
 * Turns the settings of a web page into JSON and passes them to one injected hook, then triggers a
 * second hook to show the page. Call SetConfig before Create, which carries no settings itself.
 * The builder collects the settings in one shared Config, and its SetUrl adds the login identity
 * as it stands at that moment, so the login state has to be filled in first.
 */
#include "Root/account/WebViewManager.h"

#include <algorithm>

#include "Platform/Net/Url.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Config/VornSDKCache.h"

namespace VornSpace {

WebViewManager::WebViewManager(OnInvokeSetConfig onInvokeSetConfig, OnInvokeShow onInvokeShow)
    : _onInvokeSetConfig(std::move(onInvokeSetConfig)), _onInvokeShow(std::move(onInvokeShow)) {}

WebViewManager& WebViewManager::SetConfig(const Config& mConfig) {
    // The hook gets a snapshot: later changes to the Config reach it only through another
    // SetConfig. The test matters because calling an empty std::function throws.
    if (_onInvokeSetConfig) _onInvokeSetConfig(GetConfigJson(mConfig));
    return *this;
}

void WebViewManager::Create() {
    if (_onInvokeShow) _onInvokeShow();
}

std::string WebViewManager::GetConfigJson(const Config& c) {
    Platform::Json j = {{"url", c.Url},
                        {"tittle", c.Tittle},
                        {"isModal", c.IsModal},
                        {"orientation", c.ContentOrientation},
                        {"isNeedShowBar", c.IsNeedShowBar},
                        {"displayBtns", c.DisplayBtns},
                        {"absoluteWidth", c.AbsoluteWidth},
                        {"absoluteHeight", c.AbsoluteHeight},
                        {"widthScale", c.WidthScale},
                        {"heightScale", c.HeightScale},
                        {"presetSize", c.PresetSize}};
    // Invalid UTF-8 in an address or title is replaced instead of making dump throw.
    return j.dump(-1, ' ', false, Platform::Json::error_handler_t::replace);
}

bool WebViewManager::IsTokenHost(const std::string& url) {
    auto parts = Platform::Url::Split(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
    // A copy, so the fallback host added below does not end up in the setting.
    std::vector<std::string> hosts = VornConfig::WEBVIEW::TOKEN_HOSTS;
    // The SDK domain's host counts only while the list is empty; once the list has an entry, that
    // host must be listed too.
    if (hosts.empty()) {
        try {
            if (auto own = Platform::Url::Host(VornConfigManager::Instance().GetDomain())) hosts.push_back(*own);
        } catch (const std::exception&) {
            return false;  // no configuration: no host is trusted
        }
    }
    // Whole host names are compared, ignoring case, so a subdomain needs its own entry.
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const std::string& h) { return Platform::Strings::EqualsNoCase(h, parts->host); });
}

// With uid 7, channel id 1 and the other two values blank, "page" becomes
// "page?vorn_uid=7&channel_id=1".
std::string WebViewManager::AddParams(const std::string& url) {
    const std::pair<const char*, const std::string*> pairs[] = {{"vorn_uid", &VornSDKCache::vorn_uid},
                                                                {"vorn_token", &VornSDKCache::vorn_token},
                                                                {"channel_id", &VornSDKCache::channel_id},
                                                                {"channel_uid", &VornSDKCache::channel_uid}};
    const bool tokenHost = IsTokenHost(url);
    std::string out = url;
    for (const auto& [key, value] : pairs) {
        std::string k = key;
        // The leading "?" or "&" keeps a longer key such as "my_channel_id=" from counting as
        // "channel_id=".
        if (out.find("?" + k + "=") != std::string::npos || out.find("&" + k + "=") != std::string::npos) continue;
        if (Platform::Strings::Trim(*value).empty()) continue;
        if (k == "vorn_token" && !tokenHost) continue;
        out += out.find('?') != std::string::npos ? "&" : "?";
        // Trimming serves only the blank test above; the value goes in untrimmed and escaped.
        out += k + "=" + Platform::Url::Escape(*value);
    }
    return out;
}

using Builder = WebViewManager::Config::Builder;

Builder& Builder::SetUrl(const std::string& url) {
    // The finished address is stored, so a login that changes later needs another SetUrl.
    config->Url = AddParams(url);
    return *this;
}
Builder& Builder::SetTittle(const std::string& tittle) {
    config->Tittle = tittle;
    return *this;
}
Builder& Builder::IsModal(bool isModal) {
    config->IsModal = isModal;
    return *this;
}
Builder& Builder::SetOrientation(int32_t contentOrientation) {
    config->ContentOrientation = contentOrientation;
    return *this;
}
Builder& Builder::ShowBar(bool isNeedShowBar) {
    config->IsNeedShowBar = isNeedShowBar;
    return *this;
}
Builder& Builder::Hide(bool show, const char* button) {
    // Removal is final for this builder, as none of its methods adds a button back. The remaining
    // buttons keep their order.
    if (!show) std::erase(config->DisplayBtns, std::string(button));
    return *this;
}
Builder& Builder::ShowBtnBack(bool show) { return Hide(show, BtnBack); }
Builder& Builder::ShowBtnForWard(bool show) { return Hide(show, BtnForward); }
Builder& Builder::ShoeBtnRefresh(bool show) { return Hide(show, BtnRefresh); }
Builder& Builder::ShowBtnCancel(bool show) { return Hide(show, BtnCancel); }
// The absolute size, the scales and the preset are stored side by side; setting one does not clear
// the others, and all of them go into the JSON.
Builder& Builder::SetSize(double absWidth, double absHeight) {
    config->AbsoluteWidth = absWidth;
    config->AbsoluteHeight = absHeight;
    return *this;
}
Builder& Builder::SetPercentage(double widthScale, double heightScale) {
    config->WidthScale = widthScale;
    config->HeightScale = heightScale;
    return *this;
}
Builder& Builder::SetPresetSizeMode(const std::string& presetSize) {
    config->PresetSize = presetSize;
    return *this;
}

}  // namespace VornSpace
