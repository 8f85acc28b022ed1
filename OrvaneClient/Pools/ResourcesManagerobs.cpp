#include "OrvaneClient/Pools/ResourcesManagerobs.h"

namespace OrvaneClient {

void ResourcesManagerobs::Init(const OrvaneEngineCore::CallBack<>& next) {
    if (next) next();
}

}  // namespace OrvaneClient
