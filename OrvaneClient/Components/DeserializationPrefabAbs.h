#pragma once
// The base of components that finish a load and then call their caller back, once.
#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class DeserializationPrefabAbs : public Platform::Behaviour {
public:
    OrvaneEngineCore::CallBack<> loadOverCb;

    // Runs loadOverCb when set, and forgets it.
    virtual void OnLoadOver();
    // Keeps cb and finishes at once; sync and doOnChildren are for subclasses.
    virtual void DoSomeThing(const OrvaneEngineCore::CallBack<>& cb, bool sync, bool doOnChildren);
};

ORVANE_REFLECT(DeserializationPrefabAbs) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneClient
