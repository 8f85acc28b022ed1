#pragma once
// The loading screen's component, on the root of the resource "Launcher/Loading" that the
// launcher instantiates. Its creation step publishes Ins; StartCheck is the routine the SDK
// bridge starts once the init extra data have arrived (it runs the update check later on).
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"

class GameLoading : public Platform::Behaviour {
public:
    static inline Platform::Ref<GameLoading> Ins;

    void Awake() override;
    virtual Platform::Routine StartCheck();
};
ORVANE_REFLECT(GameLoading) { b.template Base<Platform::Behaviour>(); }
