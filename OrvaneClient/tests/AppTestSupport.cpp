/*
 * Puts the static state of the application frame, the asset and audio layers, timers,
 * configuration and log back to its starting values, so that neither the order of tests nor the
 * rows inside one test affect the next result. The fixture runs it around each test, and row loops
 * call it again after resetting the player.
 */
#include "OrvaneClient/tests/AppTestSupport.h"

#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Audio/AudioManage.h"
#include "OrvaneClient/Pools/ResourceCommon.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneClient/tests/AssetTestSupport.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"

namespace AppTest {

void ResetFrame() {
    OVApplication::Exist = false;
    OVApplication::IsInited = false;
    OVApplication::BINARYCONFIG = false;
    // Assigning an empty set destroys the installed lambdas and, with them, their shares of the
    // UiFake.
    UiFrameworkHooks::Get() = {};
    OrvaneBridge::IResourceRef::ResRefWare::Bind({}, {}, {}, {}, {}, {});
    ResourceManage::INSTANCE.reset();
    ResourceManage::LIST.clear();
    AssetTest::ResetAssetLayer();
    AudioManage::INSTANCE.reset();
    AudioManage::LIST.clear();
    ResourcesManagerobs::DebugMode = false;
    ResourcesManagerobs::RESROOT.clear();
    ResourcesManagerobs::TransformRoot = {};
    ResourceManage::AB_EDITOR = false;
    ResourceCommon::assetbundleFilePathCache.clear();
    OrvaneEngineCore::TimerManager::Dispose();
    OrvaneEngineCore::ConfigManager::Reset();
    OrvaneEngineCore::Log::Init(nullptr);
}

}  // namespace AppTest
