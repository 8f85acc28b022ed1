#include "OrvaneEngine/scene/OVSceneManager.h"

namespace OrvaneEngine {
bool OVSceneManager::loadConfigAsync = true;
Platform::Ref<OVScene> OVSceneManager::activeScene_;
OVSceneManager::ConfigConversion OVSceneManager::conversion_;
}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::OVScene);
