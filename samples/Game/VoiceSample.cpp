/*
 * Polls on Update until the application object is ready, then builds the clip's URL from the
 * launch configuration and hands it to the device tools.
 */
#include "samples/Game/VoiceSample.h"

#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"
#include "Root/account/ToolSDK.h"
#include "Root/launcher/LaunchConfigration.h"

namespace SampleGame {

void VoiceSample::Update() {
    if (started_ || !OrvaneClient::OVApplication::IsInited) return;
    // Set before the lookups, so a missing package or empty domain ends the attempt for good.
    started_ = true;
    auto package = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
    auto sdk = package ? package->GetConfigration<SDKConfigration>() : nullptr;
    if (!sdk || sdk->domain.empty()) return;
    const std::string url = sdk->domain + "/voice/sample.wav";
    Platform::Log::Info("VoiceSample: playing " + url);
    VornSpace::ToolSDK::GetInstance()->PlayVideo(url);
}

}  // namespace SampleGame
