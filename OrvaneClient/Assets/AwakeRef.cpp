#include "OrvaneClient/Assets/AwakeRef.h"

namespace AssetBundleManager {

ORVANE_REGISTER(AwakeRef);

void AwakeRef::AddSleepy(const std::shared_ptr<IResourceRef>& rr) {
    if (rr) SleepyRefs.insert(rr);
}

void AwakeRef::RemoveSleepy(const std::shared_ptr<IResourceRef>& rr) { SleepyRefs.erase(rr); }

void AwakeRef::OnDestroy() {
    // Taken out first: a release may park or wake holders meanwhile.
    auto sleepers = std::move(SleepyRefs);
    SleepyRefs.clear();
    for (const auto& rr : sleepers) rr->OnDestroy();
}

}  // namespace AssetBundleManager
