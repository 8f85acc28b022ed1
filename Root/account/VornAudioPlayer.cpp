#include "Root/account/VornAudioPlayer.h"

#include <chrono>

#include "Platform/Net/Url.h"
#include "Platform/Net/WebRequest.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

void VornAudioPlayer::InitData() {
    audioSource = gameObject()->AddComponent<Platform::AudioSource>();
    _IsStop = false;
    _IsLoaded = false;
}

void VornAudioPlayer::StartAudio(const std::string& url, OnPlay onPlay) {
    Log::i("准备播放...");
    if (!_IsLoaded) {
        LoadAudio(url, std::move(onPlay));
        return;
    }
    audioSource->Play();
    if (onPlay) onPlay();
}

void VornAudioPlayer::LoadAudio(const std::string& url, OnPlay onPlay) {
    Log::i("加载音频资源...");
    // A file:// address or a local path would read any file of the device.
    auto parts = Platform::Url::Split(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
        Log::w(std::string("Load Audio Error: ") + "unsupported address");
        return;
    }
    auto request = Platform::WebRequest::GetAudioClip(url, Platform::AudioType::WAV);
    Platform::WebRequest::Limits limits;
    limits.connect = std::chrono::seconds(kConnectSeconds);
    limits.answer = std::chrono::seconds(kAnswerSeconds);
    limits.stall = std::chrono::seconds(kStallSeconds);
    request->SetLimits(limits);
    // The request lives in the frame's web stage until its completion; nothing else keeps it.
    request->Send([self = Self(), onPlay = std::move(onPlay)](Platform::WebRequest& done) {
        if (!self) return;
        if (done.result() != Platform::WebRequest::Result::Success) {
            Log::w("Load Audio Error: " + done.error());
            return;
        }
        auto* handler = dynamic_cast<Platform::WebRequest::AudioClipHandler*>(done.receiveHandler());
        if (!handler || !handler->clip()) {
            Log::w(std::string("Load Audio Error: ") + "no clip");
            return;
        }
        // A second load that was already under way does not replace the first clip.
        if (!self->_IsLoaded) self->audioSource->clip(handler->clip());
        self->_IsLoaded = true;
        if (!self->_IsStop && !self->audioSource->isPlaying()) {
            self->audioSource->Play();
            if (onPlay) onPlay();
        }
        self->_IsStop = false;
    });
}

void VornAudioPlayer::StopAudio(OnStop onStop) {
    if (!_IsLoaded || !audioSource || !audioSource->isPlaying()) return;
    Log::i("停止播放...");
    _IsStop = true;
    audioSource->Stop();
    if (onStop) onStop();
}

}  // namespace VornSpace
