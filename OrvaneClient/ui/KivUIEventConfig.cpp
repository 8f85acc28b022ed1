/*
 * Gives the shared gesture thresholds their starting values and lets a scene component overwrite
 * them in its awake; the statics outlive that component.
 */
#include "OrvaneClient/ui/KivUIEventConfig.h"

ORVANE_REGISTER(KivUIEventConfiger);

int32_t KivUIEventConfig::ClickDelay = 500;
int32_t KivUIEventConfig::PosThreshold = 50;
int32_t KivUIEventConfig::LongPressTimeThreshold = 1000;
int32_t KivUIEventConfig::SwingTimeThreshold = 600;
int32_t KivUIEventConfig::SwingThreshold = 60;

void KivUIEventConfiger::OnAwake() {
    ComponentSwitch::OnAwake();
    // A component left at its own defaults lowers the click limit from 500 to 100 ms; the other
    // four values stay the same.
    KivUIEventConfig::ClickDelay = ClickDelay;
    KivUIEventConfig::PosThreshold = PosThreshold;
    KivUIEventConfig::LongPressTimeThreshold = LongPressTimeThreshold;
    KivUIEventConfig::SwingTimeThreshold = SwingTimeThreshold;
    KivUIEventConfig::SwingThreshold = SwingThreshold;
}

void KivUIEventConfiger::Initialization() {
    ComponentSwitch::Initialization();
    Platform::Destroy(Platform::Ref<Platform::Component>(self_.lock()));
}
