#include "OrvaneClient/Components/DeserializationPrefabAbs.h"

namespace OrvaneClient {

ORVANE_REGISTER(DeserializationPrefabAbs);

void DeserializationPrefabAbs::OnLoadOver() {
    if (!loadOverCb) return;
    // Forgotten before it runs, so a callback that starts another load keeps its new one.
    auto cb = std::move(loadOverCb);
    loadOverCb = nullptr;
    cb();
}

void DeserializationPrefabAbs::DoSomeThing(const OrvaneEngineCore::CallBack<>& cb, bool sync, bool doOnChildren) {
    loadOverCb = cb;
    OnLoadOver();
}

}  // namespace OrvaneClient
