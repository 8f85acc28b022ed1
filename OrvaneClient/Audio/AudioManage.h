#pragma once
// The sound manager's least form: a sound effect is refused with a warning naming it.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneClient/FrameWork/DataSingleton.h"
#include "Platform/Scene/Object.h"

namespace OrvaneClient {

class AudioManage : public DataSingleton<AudioManage> {
public:
    void Init() override {}
    void DoResetData() override {}

    // callback receives the clip.
    virtual void PlaySoundEffect(const std::string& dir, const std::string& fileName, float transitionTime, bool async,
                                 std::function<void(const std::shared_ptr<Platform::Object>& clip)> callback,
                                 float volume);
};

}  // namespace OrvaneClient
