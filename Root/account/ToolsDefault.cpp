/*
 * Simulates voice messages with two timer entries and answers the other device queries with fixed
 * or engine-supplied facts. StartRecord arms pendingUpload; its expiry or StopRecord leads to
 * Upload, which posts the test sound and turns the answer into a result code, while CancelRecord
 * only drops the entry. PlayVideo reaches OnPlay through the player's callback, and OnPlay arms
 * pendingComplete. Timer and player callbacks that need this object hold it weakly, so it must be
 * owned by a shared_ptr for them to do anything.
 */
#include "Root/account/ToolsDefault.h"

#include <cstdint>

#include "Platform/App/Application.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Net/Url.h"
#include "Platform/Reflect/Json.h"
#include "Root/account/VornAudioPlayer.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"

namespace VornSpace {

using Platform::JavaClass;
using Platform::JavaObject;

namespace {

// An unset optional means "not computed yet"; audioFile and ForgetAudioFile share this one slot.
std::optional<std::string>& AudioFileSlot() {
    static std::optional<std::string> path;
    return path;
}

// Texts from outside (permission names, upload answers) need not be UTF-8.
std::string Text(const Platform::Json& j) { return j.dump(-1, ' ', false, Platform::Json::error_handler_t::replace); }

// The top two bits of a UTF-8 continuation byte are 10: 0xA1 & 0xC0 gives 0x80, while the ASCII
// byte 0x41 gives 0x40.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// The reference points into the slot and ends with ForgetAudioFile, so Upload takes a copy.
const std::string& ToolsDefault::audioFile() {
    auto& slot = AudioFileSlot();
    if (!slot) slot = Platform::Application::dataPath() + "/VornSDK/Resources/VornSDK/test_Audio.wav";
    return *slot;
}

void ToolsDefault::ForgetAudioFile() { AudioFileSlot().reset(); }

// The entry comes by reference so that the caller's member is nulled too. An empty entry is a
// no-op, and without a timer instance the member is still released.
void ToolsDefault::Drop(VornTimmer::Entity& entry) {
    if (!entry) return;
    if (auto timer = VornTimmer::GetInstance()) timer->RemoveTimmer(entry);
    entry = nullptr;
}

// ---- Voice

void ToolsDefault::StartRecord(const std::string& serverHost, const std::string&, int duration) {
    _ServerHost = serverHost;
    _interval = duration;
    _IsCancelAutoUpload = false;
    // An earlier recording's entry would fire with the flag false again and upload twice.
    Drop(pendingUpload);
    // A strong pointer would make a cycle: this object owns pendingUpload, whose callback would
    // own this object.
    std::weak_ptr<ToolsDefault> weak = weak_from_this();
    pendingUpload = std::make_shared<VornTimmer::TimmerEntity>(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->pendingUpload = nullptr;
            if (!self->_IsCancelAutoUpload) self->Upload();
        },
        false, 1, duration, 0, false);
    if (auto timer = VornTimmer::GetInstance()) timer->AddTimmer(pendingUpload);
    VornSDKBridge::OnPCResult(ToolSDK::AUDIO_RECORD_START, "Recording....");
}

void ToolsDefault::CancelRecord() {
    _IsCancelAutoUpload = true;
    Drop(pendingUpload);
    VornSDKBridge::OnPCResult(ToolSDK::AUDIO_RECORD_CANCEL, "cancel record audio");
}

void ToolsDefault::StopRecord() {
    // The flag and the drop keep the timer from uploading this recording as well; the upload
    // happens here instead.
    _IsCancelAutoUpload = true;
    Drop(pendingUpload);
    Upload();
}

// For "success~a/b.wav|" the tilde is at 7, so start is 8; the last character is at 15, and the 7
// bytes between give "a/b.wav".
std::string ToolsDefault::AddressOfAnswer(const std::string& answer) {
    const size_t tilde = answer.find('~');
    const size_t start = tilde == std::string::npos ? 0 : tilde + 1;
    if (answer.empty()) return "";
    // The last character: a lead byte with as many continuation bytes as it announces; anything
    // else (a stray byte) counts as a character of its own.
    size_t last = answer.size() - 1, p = last;
    // Counts the continuation bytes stepped over. For a closing E3 80 82, p moves back two bytes
    // to E3, which announces 3 = back + 1, so the whole character is cut. For "v" followed by a
    // lone 82, p stops at "v", the lengths differ, and only the stray byte goes.
    size_t back = 0;
    while (back < 3 && p > 0 && IsContinuation(static_cast<unsigned char>(answer[p]))) --p, ++back;
    const unsigned char lead = static_cast<unsigned char>(answer[p]);
    const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 1;
    if (!IsContinuation(lead) && length == back + 1) last = p;
    // Without this test last - start could wrap: "ok~" has start 3 and last 2, and gives "".
    return last > start ? answer.substr(start, last - start) : "";
}

void ToolsDefault::Upload() {
    const std::string file = audioFile();
    EngineLog::Info(file);
    // The length of this recording, even when another starts before the answer.
    const int interval = _interval;
    // Captures only the length, so the result is reported even when this object is gone by then.
    auto onSuc = [interval](const std::string& answer) {
        if (answer.find("success") == std::string::npos) {
            VornSDKBridge::OnPCResult(ToolSDK::AUDIO_RECORD_FAIL, answer);
            return;
        }
        // "time" is the duration asked for in StartRecord, also when StopRecord ended the
        // recording earlier.
        VornSDKBridge::OnPCResult(ToolSDK::AUDIO_RECORD_SUC,
                                  Text(Platform::Json{{"url", AddressOfAnswer(answer)}, {"time", interval}}));
    };
    auto onError = [](const std::string& error) { VornSDKBridge::OnPCResult(ToolSDK::AUDIO_RECORD_FAIL, error); };
    auto network = VornNetwork::Instance();
    if (!network) {
        // Reported before Upload returns, under the same code as a failed transfer.
        onError("network unavailable");
        return;
    }
    network->UploadFile(_ServerHost, file, onSuc, onError);
}

void ToolsDefault::PlayVideo(const std::string& voiceUrl) {
    Log::i(Log::RedactText("默认渠道，播放默认测试音频: " + voiceUrl));
    _StopPlayAudio = false;
    // A completion still pending belongs to an earlier playback.
    Drop(pendingComplete);
    auto player = VornAudioPlayer::Instance();
    if (!player) return;
    std::weak_ptr<ToolsDefault> weak = weak_from_this();
    player->StartAudio(voiceUrl, [weak] {
        if (auto self = weak.lock()) self->OnPlay();
    });
}

void ToolsDefault::OnPlay() {
    VornSDKBridge::OnPCResult(ToolSDK::AUDIO_PLAY_START, "Start Play");
    // Two quick PlayVideo calls can both get here; the later start replaces the earlier entry, so
    // one completion is left.
    Drop(pendingComplete);
    std::weak_ptr<ToolsDefault> weak = weak_from_this();
    pendingComplete = std::make_shared<VornTimmer::TimmerEntity>(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->pendingComplete = nullptr;
            // A stop that came before OnPlay found no entry to drop, so the flag has to silence
            // this completion.
            if (!self->_StopPlayAudio) VornSDKBridge::OnPCResult(ToolSDK::AUDIO_PLAY_COMPLETE, "Complete!");
        },
        false, 1, PLAY_COMPLETE_SECONDS, 0, false);
    if (auto timer = VornTimmer::GetInstance()) timer->AddTimmer(pendingComplete);
}

void ToolsDefault::StopPlayingVideo() {
    _StopPlayAudio = true;
    Drop(pendingComplete);
    auto player = VornAudioPlayer::Instance();
    if (!player) return;
    player->StopAudio([] { VornSDKBridge::OnPCResult(ToolSDK::AUDIO_PLAY_STOP, "Stop Play"); });
}

// ---- Notch

void ToolsDefault::SetUpNotch() {
    // notchObject doubles as the "set up" mark. If the activity or the instance lookup throws, it
    // stays null and the next call tries again.
    if (notchObject) return;
    jo = JavaClass(Platform::Java::kPlayerClass).GetStatic<JavaObject>(Platform::Java::kCurrentActivityField);
    notchObject = JavaClass(NOTCH_CLASS).CallStatic<JavaObject>("getInstance");
    notchObject.Set("activity", jo);
    notchObject.Call("hasNotch");
    // The default address goes in first; a SetCenterUrl that triggered the set-up then sends its
    // own address after it. The method is looked up by this exact spelling on the Java side.
    notchObject.Call("setCenterURl", VornConfigManager::Instance().GetDomain() + NOTCH_CENTER_PATH);
}

void ToolsDefault::SetCenterUrl(const std::string& centerUrl) {
    SetUpNotch();
    notchObject.Call("setCenterURl", centerUrl);
}
void ToolsDefault::GetNotchScreen() {
    SetUpNotch();
    notchObject.Call("getNotchScreen");
}
void ToolsDefault::OpenNotchScreen() {
    SetUpNotch();
    notchObject.Call("openNotchScreen");
}
void ToolsDefault::GetDeviceInfo() {
    SetUpNotch();
    notchObject.Call("getDeviceInfo");
}

// ---- Device facts and permissions

std::string ToolsDefault::GetMemory() {
    // Widened before multiplying: 4096 MB is 4294967296 bytes, more than a 32-bit int holds.
    const int64_t bytes = static_cast<int64_t>(Platform::Application::systemMemorySize()) * 1048576LL;
    return Platform::Json{{"freeMemory", bytes}, {"maxMemory", bytes}}.dump();
}

void ToolsDefault::GetBatteryInfo() {
    VornListenerHandler::Instance().OnResult(ToolSDK::BATTERY_INFO_SUC,
                                             Platform::Json{{"level", 100}, {"scale", 100}, {"isCharging", 1}}.dump());
}

std::string ToolsDefault::GetOSVersion() { return Platform::Application::operatingSystem(); }

void ToolsDefault::RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                                      const std::optional<std::string>&, const std::optional<std::string>&,
                                      const std::optional<std::string>&, const std::optional<std::string>&) {
    std::vector<std::string> none;
    // A reference, so appending grows the caller's list: other {A} with must {B} leaves {A, B}
    // there and in "grantedList". With a null other, the local list takes its place.
    std::vector<std::string>& granted = other ? *other : none;
    if (must) {
        const std::vector<std::string> added = *must;  // `must` may be the caller's list itself
        granted.insert(granted.end(), added.begin(), added.end());
    }
    Platform::Json result = {{"allGranted", true}, {"grantedList", granted}, {"deniedList", Platform::Json::array()}};
    VornListenerHandler::Instance().OnResult(ToolSDK::REQUEST_PERMISSION_RESULT_SUC, Text(result));
}

// ---- Web view

std::string ToolsDefault::UrlOfConfig(const std::string& configJson) {
    // Exceptions are off, so bad JSON becomes a discarded value, which fails the object test below
    // and gives "".
    auto j = Platform::Json::parse(configJson, nullptr, false);
    if (!j.is_object()) return "";
    auto it = j.find("url");
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The first hook stores the address and the second opens it. The address lives in this object, not
// in the manager, so managers made here share the last one stored.
std::shared_ptr<WebViewManager> ToolsDefault::ShowWebview(const WebViewManager::Config& config) {
    std::weak_ptr<ToolsDefault> weak = weak_from_this();
    auto manager = std::make_shared<WebViewManager>(
        [weak](const std::string& json) {
            if (auto self = weak.lock()) self->url = UrlOfConfig(json);
        },
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The desktop opener starts whatever handler a scheme names.
            auto parts = Platform::Url::Split(self->url);
            if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
                // The log names only the scheme, made printable, and leaves out the address.
                auto scheme = Platform::Url::Scheme(self->url);
                Log::e("ShowWebview: not opened, no absolute http(s) URL with a host (scheme: " +
                       (scheme ? Platform::SafePath::Printable(*scheme) : std::string("none")) + ")");
                return;
            }
            Platform::Url::OpenUrl(self->url);
        });
    manager->SetConfig(config);
    return manager;
}

}  // namespace VornSpace
