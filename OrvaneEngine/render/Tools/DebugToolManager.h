#pragma once
// The debug switch board: toggles read by the scene, the instanced renderer and the delivered
// code, with listener chains, and a stopwatch for ad-hoc timings.
#include <map>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneTerrain {

// A one-argument callback that may hold several listeners, called in the order they were added.
template <typename T>
class CallBack1 {
public:
    CallBack1() = default;
    CallBack1(OrvaneEngineCore::CallBack<T> one) {
        if (one) list_.push_back(std::move(one));
    }
    CallBack1& operator+=(OrvaneEngineCore::CallBack<T> one) {
        if (one) list_.push_back(std::move(one));
        return *this;
    }
    void operator()(T value) const {
        const auto list = list_;  // a listener may change the chain
        for (const auto& f : list) f(value);
    }
    explicit operator bool() const { return !list_.empty(); }
    size_t size() const { return list_.size(); }

private:
    std::vector<OrvaneEngineCore::CallBack<T>> list_;
};

}  // namespace OrvaneTerrain

namespace OrvaneEngine {

enum class SwitchKey {
    GeometryInstancingManagerUpdate = 0,
    OVObjViewManagerUpdate = 1,
    ShowBullet = 2,
    ShowSceneObj = 3,
    ShowTerrain = 4,
    ShowEffect = 5,
    ShowGeometryInst = 6,
    ShowUI = 7,
    ShowHero = 8,
    ShowHeroIcon = 9,
    ShowDust = 10,
    UseGpuTrail = 11,
    TrailMove = 12,
    TrailUpdate = 13,
    DrawTrail = 14,
    CameraDist = 15,
};

class DebugToolManager {
public:
    static DebugToolManager& Instance();

    // Stores, calls the key's chain with the value, then acts for the scene and instancing keys.
    void setSwitchValue(SwitchKey key, bool value);
    // An unset switch reads true.
    bool getSwitchValue(SwitchKey key) const;
    void onSwitchBtnClicked(SwitchKey key) { setSwitchValue(key, !getSwitchValue(key)); }
    void addOneSwitchCallBack(SwitchKey key, OrvaneEngineCore::CallBack<bool> callBack1);
    void setOneSwitchCallBack(SwitchKey key, OrvaneTerrain::CallBack1<bool> callBack1);

    void resetTimeWatch() { timeWatch.Reset(); }
    void beginTimeWatch(bool needRest);
    // The elapsed milliseconds; logged after logString when showLog.
    double stopTimeWatch(bool showLog, const std::string& logString);

    // Test isolation: no switches, no chains, the stopwatch reset.
    void Reset();

    std::map<SwitchKey, bool> switchValueDict;
    std::map<SwitchKey, OrvaneTerrain::CallBack1<bool>> switchCallBackDict;
    Platform::Stopwatch timeWatch;
};

}  // namespace OrvaneEngine
