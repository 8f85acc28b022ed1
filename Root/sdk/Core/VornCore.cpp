/*
 * Drives the SDK's start, exit and extension calls and translates the channel's result codes for
 * the game. PreInit sets up the helpers, registers two interceptors and chooses the channel; Init
 * then prepares the addresses and starts the channel's own SDK. When Init_Suc arrives,
 * CoreInterceptor holds it back until the URL table is ready, either generated locally or fetched
 * from Init_Url. Only then does Init_Suc_To_Game go out, which the game receives as Init_Suc.
 * Outcomes travel as codes through VornListenerHandler, and the URLs and login state are shared
 * through static fields.
 */
#include "Root/sdk/Core/VornCore.h"

#include <cstdint>
#include <exception>
#include <functional>

#include "Platform/Text/Strings.h"
#include "Root/sdk/Channel/VornSDKAndroid.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"
#include "Root/sdk/Kit/VornTimmer.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using R = VornListenerHandler::InterceptResult;
using C = VornSDKCode;

void Report(int code, const std::string& data) { VornListenerHandler::Instance().OnResult(code, data, false); }

// A channel call of the init steps; a throw is an SDK error and 102 "INIT_FAIL". False then.
bool InitStep(const std::function<void()>& step) {
    // Exceptions end here, so callers learn of a failure only from the return value and the
    // reported code.
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        Log::e(std::string("init vorn sdk error:") + e.what());
    } catch (...) {
        Log::e("init vorn sdk error:unknown error");
    }
    Report(C::Init_Fail, "INIT_FAIL");
    return false;
}

}  // namespace

// The registered lambdas capture this, so they must be removed before the object goes away.
// Without a completed registration in PreInit there is nothing to remove.
VornCore::~VornCore() {
    if (!registered_) return;
    auto& handler = VornListenerHandler::Instance();
    handler.RemoveInterceptor({this, "CoreInterceptor", nullptr});
    handler.RemoveInterceptor({this, "NotifyNative", nullptr});
}

// Call before Init: until this has run, or SetChannelSDK has supplied a channel, Init finds no
// channel and starts nothing.
void VornCore::PreInit() {
    VornSDKBridge::GetInstance();
    VornGlobal::Init();
    VornLocalizationManager::GetInstance();
    if (auto timer = VornTimmer::GetInstance()) timer->StartTimmer();
    VornServices::ShuShuSDK();
    Log::i("Init");
    auto& handler = VornListenerHandler::Instance();
    handler.SetInterceptor({this, "CoreInterceptor", [this](int code, const std::string& data) { return CoreInterceptor(code, data); }},
                           {C::Init_Suc_To_Game, C::Init_Suc, C::Init_Fail, C::Exit_Suc, C::Get_Init_Extra_Data_Suc,
                            C::Get_Init_Extra_Data_Fail, C::Extend_Fuc_Suc, C::Extend_Fuc_Fail});
    // The empty code list registers this interceptor for all codes, unlike the explicit list
    // above.
    handler.SetInterceptor({this, "NotifyNative", [this](int code, const std::string& data) { return NotifyNative(code, data); }},
                           {});
    registered_ = true;
    _channelSDK = InitializeVornChannelImpl();
}

// True for a missing id, one that does not parse as an integer, and any number below 100: "99" and
// "-1" are test ids, "100" is not.
bool VornCore::IsTestChannelId(const std::optional<std::string>& channelId) {
    if (!channelId) return true;
    auto id = Platform::Strings::ParseInteger<int64_t>(*channelId);
    return !id || *id < 100;
}

std::shared_ptr<IChannel> VornCore::InitializeVornChannelImpl() {
    try {
        auto android = std::make_shared<VornSDKAndroid>();
        // The native channel is used only if it is present and has a real id. Otherwise, and also
        // after an exception, control falls through to the default channel below.
        if (android->CheckChannelNative() && !IsTestChannelId(android->GetChannelId())) return android;
    } catch (const std::exception& e) {
        Log::w(std::string(e.what()));
    }
    EngineLog::Warning(NO_NATIVE_WARNING);
    VornTips::ShowTips(NO_NATIVE_TOAST);
    return VornServices::CreateDefaultChannel();
}

// An explicit initUrl replaces the channel's own address settings, so InitNormal is skipped.
// Without a channel only the log switch and the given URL take effect.
void VornCore::Init(bool isDebug, const std::string& initUrl) {
    Log::EnableLog(isDebug);
    auto channel = GetChannelSDK();
    if (initUrl.empty()) {
        // A failed preparation has already been reported by InitStep; returning here keeps InitSDK
        // from running and a second failure from being reported.
        if (channel && !InitStep([&] { InitNormal(channel); })) return;
    } else {
        VornSDKUrls::Init_Url = initUrl;
    }
    if (channel) InitStep([&] { channel->InitSDK(); });
}

// A test channel supplies one URL from which the table is fetched later; a real channel supplies
// the two domains from which it is generated. Missing values become empty text.
void VornCore::InitNormal(const std::shared_ptr<IChannel>& channel) {
    if (IsTestChannelId(channel->GetChannelId())) {
        VornSDKUrls::Init_Url = channel->GetInitUrl().value_or("");
        Log::i("Init_Url = " + Log::RedactText(VornSDKUrls::Init_Url));
        return;
    }
    VornSDKUrls::Center_Domain = channel->GetVornCenterDomain().value_or("");
    VornSDKUrls::Role_Domain = channel->GetVornRoleDomain().value_or("");
    VornSDKCache::channel_id = channel->GetChannelId().value_or("");
    Log::i("Center_Domain = " + VornSDKUrls::Center_Domain);
    Log::i("Role_Domain = " + VornSDKUrls::Role_Domain);
}

// Returns whether to deliver, and under which code.
R VornCore::CoreInterceptor(int code, const std::string& data) {
    switch (code) {
        case C::Init_Suc: {
            auto channel = GetChannelSDK();
            std::optional<std::string> id = channel ? channel->GetChannelId() : std::nullopt;
            // Id "99" takes the fetch path; id "120" with an empty Init_Url takes the generated
            // path. A non-empty Init_Url forces the fetch even for a real id.
            if (IsTestChannelId(id) || !VornSDKUrls::Init_Url.empty()) {
                GetVornSDKUrl();
            } else {
                // The URLs must be in place before the game hears of success, because it may start
                // requests at once.
                VornSDKUrls::GenerateUrls(id.value_or(""), VornGlobal::GetSysTemTag());
                Report(C::Init_Suc_To_Game, data);
            }
            // The channel's own success is withheld; on the fetch path the game hears nothing
            // until the answer has been processed.
            return {false, C::Init_Suc, data};
        }
        case C::Init_Suc_To_Game:
            VornUtils::StartNetMonitor();
            // The internal code is rewritten, so the game sees an ordinary Init_Suc.
            return {true, C::Init_Suc, data};
        case C::Exit_Suc:
            VornUtils::Exit();
            return {true, code, data};
        default: return {true, code, data};
    }
}

// Passes each code on to the channel. An exception there is logged and goes no further, so a
// failing channel does not break result handling.
R VornCore::NotifyNative(int code, const std::string& data) {
    // Reads the member directly because GetChannelSDK would log an error for each code that
    // arrives before a channel exists. The local copy keeps the channel alive during the call.
    if (auto channel = _channelSDK) {
        try {
            channel->NotifyNative(code, data);
        } catch (const std::exception& e) {
            // The data may be a login answer the channel's error quotes.
            Log::e("NotifyNative " + std::to_string(code) + ": " + Log::RedactText(e.what(), Log::SecretsIn(data)));
        }
    }
    return {false, code, data};
}

void VornCore::GetVornSDKUrl() {
    // Shared by the missing client and the failed request, so both end in the same report.
    auto onError = [](const std::string& m) {
        Log::e("init vorn sdk error:get vorn sdk url error " + Log::RedactText(m));
        Report(C::Init_Fail, "INIT_FAIL");
    };
    auto net = VornNetwork::Instance();
    if (!net) {
        onError("no HTTP client");
        return;
    }
    net->DoGet(VornSDKUrls::Init_Url, [](const std::string& result) { OnGetVornSDKUrlSuc(result); }, onError, true, true);
}

// Fills the URL table and the extra data from the answer, then reports success. A refusal by the
// server passes on its own message; failures while reading the data give "INIT_FAIL".
void VornCore::OnGetVornSDKUrlSuc(const std::string& result) {
    Log::i("init vorn sdk answer:" + Log::RedactText(result));
    VornNetworkBean bean = VornNetworkBean::Parse(result);
    if (!bean.IsSuccess()) {
        Report(C::Init_Fail, bean.GetMsg());
        return;
    }
    std::string extra;
    try {
        Platform::Json data = bean.GetData();
        // The "extra" of the expanded answer, as the filling reads it.
        Platform::Json copy = data;
        // ParseUrls changes its argument, so it gets the copy; FillFromInitAnswer expands the data
        // itself and needs it in its original form.
        Platform::Json table = VornUtils::ParseUrls(copy);
        if (!VornSDKUrls::FillFromInitAnswer(data)) {
            Report(C::Init_Fail, "INIT_FAIL");
            return;
        }
        auto it = table.find("extra");
        // The value is kept as JSON text: a missing "extra" becomes the text null, and a string
        // keeps its quotes.
        extra = (it == table.end() ? Platform::Json() : *it).dump();
        VornSDKCache::GameExtraData = extra;
    } catch (const std::exception& e) {
        Log::e(std::string("init vorn sdk error:") + Log::RedactText(e.what(), Log::SecretsIn(result)));
        Report(C::Init_Fail, "INIT_FAIL");
        return;
    }
    // Outside the try block, so an exception raised while reporting success is not reported as a
    // failed initialization.
    Report(C::Init_Suc_To_Game, extra);
}

// Needs Channel_Extra_Url, so it belongs after a successful initialization. That key is optional
// in the init answer, so the URL can be empty.
void VornCore::GetInitExtraData() {
    auto net = VornNetwork::Instance();
    if (!net) {
        Report(C::Get_Init_Extra_Data_Fail, "no HTTP client");
        return;
    }
    net->DoGet(VornSDKUrls::Channel_Extra_Url, [](const std::string& result) { OnGetInitExtraDataSuc(result); },
               [](const std::string& m) { Report(C::Get_Init_Extra_Data_Fail, m); }, false, true);
}

void VornCore::OnGetInitExtraDataSuc(const std::string& result) {
    Log::i("init extra data answer:" + Log::RedactText(result));
    VornNetworkBean bean = VornNetworkBean::Parse(result);
    if (!bean.IsSuccess()) {
        Report(C::Get_Init_Extra_Data_Fail, bean.GetMsg());
        return;
    }
    std::string text;
    try {
        text = bean.GetData().dump();
    } catch (const std::exception& e) {
        // The exception text may quote the answer, so secrets found in it are masked before the
        // message reaches either the log or the listener.
        std::string message = Log::RedactText(e.what(), Log::SecretsIn(result));
        Log::e("init extra data error:" + message);
        Report(C::Get_Init_Extra_Data_Fail, message);
        return;
    }
    Report(C::Get_Init_Extra_Data_Suc, text);
}

// False when there is no channel or the channel declines.
bool VornCore::Exit() {
    auto channel = GetChannelSDK();
    return channel && channel->Exit();
}

std::optional<std::string> VornCore::ExtendFuc(const std::string& funcName, const Platform::Json& dictionary) {
    auto channel = GetChannelSDK();
    if (!channel) return std::nullopt;
    // A null dictionary is replaced with an empty object, so the channel can look up keys without
    // a null check.
    return channel->ExtendFunc(funcName, dictionary.is_null() ? Platform::Json::object() : dictionary);
}

void VornCore::ShowExitDialog() {
    auto dialog = VornDialog::Instance();
    // Without a dialog nothing is shown and no exit code is reported.
    if (!dialog) return;
    dialog->SetAll("EXIT_GAME", "EXIT_GAME_MSG", "CANCEL", "CONFIRM");
    // Cancelling is reported as Exit_Fail with "EXIT_CANCEL", so that code does not always mean an
    // error.
    dialog->SetCallback([] { Report(C::Exit_Fail, "EXIT_CANCEL"); },
                        [] {
                            Report(C::Exit_Suc, "EXIT_SUC");
                            VornUtils::Exit();
                        },
                        nullptr);
    dialog->Show();
}

// Logs when no channel is set but still returns null, so callers must check the result.
std::shared_ptr<IChannel> VornCore::GetChannelSDK() {
    if (!_channelSDK) Log::e(NOT_READY);
    return _channelSDK;
}

// Replaces the channel chosen by PreInit; both interceptors use the new one from the next code on.
void VornCore::SetChannelSDK(std::shared_ptr<IChannel> channelSDK) { _channelSDK = std::move(channelSDK); }

}  // namespace VornSpace
