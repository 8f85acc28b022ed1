#include "OrvaneClient/Audio/AudioManage.h"

#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"

namespace OrvaneClient {

void AudioManage::PlaySoundEffect(const std::string& dir, const std::string& fileName, float transitionTime, bool,
                                  std::function<void(const std::shared_ptr<Platform::Object>&)>, float volume) {
    Platform::Log::Warning("AudioManage.PlaySoundEffect: no sound manager; " + dir + "/" + fileName + " (transition " +
                           Platform::ToText(transitionTime) + ", volume " + Platform::ToText(volume) + ") not played");
}

}  // namespace OrvaneClient
