/*
 * Holds named debug switches and spreads each change. setSwitchValue stores the value before
 * running the listeners, so a listener that reads the switch sees the new state, and then applies
 * it to the active scene or the instanced renderer. Most keys have no built-in effect and act
 * through their listeners or through code that reads them.
 */
#include "OrvaneEngine/render/Tools/DebugToolManager.h"

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

DebugToolManager& DebugToolManager::Instance() {
    static DebugToolManager manager;
    return manager;
}

void DebugToolManager::setSwitchValue(SwitchKey key, bool value) {
    switchValueDict[key] = value;
    if (auto it = switchCallBackDict.find(key); it != switchCallBackDict.end() && it->second) {
        const auto chain = it->second;  // a listener may replace the chain
        chain(value);
    }
    // Fetched after the listeners have run, so it is the scene active at that point.
    auto scene = OVSceneManager::GetActiveScene();
    switch (key) {
    case SwitchKey::ShowSceneObj:
        if (scene) scene->SetEnable(value, static_cast<int32_t>(SceneLoadType::Entity));
        break;
    case SwitchKey::ShowTerrain:
        if (scene) scene->SetEnable(value, static_cast<int32_t>(SceneLoadType::Terrain));
        break;
    case SwitchKey::ShowGeometryInst:
        if (const auto& hook = SceneLayers::Hooks().instancedRenderer)
            if (auto* renderer = hook()) renderer->SetVisible(value);
        break;
    default:
        break;
    }
}

bool DebugToolManager::getSwitchValue(SwitchKey key) const {
    // Because an unset key counts as on, the first click on its button stores false.
    auto it = switchValueDict.find(key);
    return it == switchValueDict.end() || it->second;
}

void DebugToolManager::addOneSwitchCallBack(SwitchKey key, OrvaneEngineCore::CallBack<bool> callBack1) {
    // Indexing creates an empty chain for a new key, and the callback joins any listeners already
    // there.
    switchCallBackDict[key] += std::move(callBack1);
}

void DebugToolManager::setOneSwitchCallBack(SwitchKey key, OrvaneTerrain::CallBack1<bool> callBack1) {
    // Drops the listeners added before; an empty chain silences the key.
    switchCallBackDict[key] = std::move(callBack1);
}

void DebugToolManager::beginTimeWatch(bool needRest) {
    if (needRest) timeWatch.Reset();
    timeWatch.Start();
}

double DebugToolManager::stopTimeWatch(bool showLog, const std::string& logString) {
    timeWatch.Stop();
    const double ms = timeWatch.ElapsedSeconds() * 1000.0;
    if (showLog) Platform::Log::Info(logString + std::to_string(ms));
    return ms;
}

void DebugToolManager::Reset() {
    // Clears the records only: anything already hidden in the scene isn't shown again by this.
    switchValueDict.clear();
    switchCallBackDict.clear();
    timeWatch.Reset();
}

}  // namespace OrvaneEngine
