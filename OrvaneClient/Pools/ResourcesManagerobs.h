#pragma once
// The pool holder's least form: Init passes control on at once; no pools yet.
#include "OrvaneClient/FrameWork/SingletonManager.h"
#include "OrvaneEngineCore/Utils/CallBack.h"

namespace OrvaneClient {

class ResourcesManagerobs : public SingletonManager<ResourcesManagerobs> {
public:
    static inline bool DebugMode = false;

    // Calls next at once.
    void Init(const OrvaneEngineCore::CallBack<>& next);
};

}  // namespace OrvaneClient
