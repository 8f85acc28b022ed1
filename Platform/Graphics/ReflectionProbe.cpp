#include "Platform/Graphics/ReflectionProbe.h"

#include "Platform/Time/Time.h"

namespace Platform {

int ReflectionProbe::RenderProbe() {
    const int id = ++lastId_;
    startFrame_[id] = Time::frameCount();
    // Only the latest few matter to a caller; keep the table from growing with EveryFrame.
    startFrame_.erase(id - 8);
    return id;
}

bool ReflectionProbe::IsFinishedRendering(int renderId) const {
    auto it = startFrame_.find(renderId);
    if (it == startFrame_.end()) return renderId > 0 && renderId < lastId_ - 7;  // long done
    return Time::frameCount() > it->second;
}

void ReflectionProbe::Update() {
    if (mode == ReflectionProbeMode::Realtime && refreshMode == ReflectionProbeRefreshMode::EveryFrame) RenderProbe();
}

}  // namespace Platform
