#pragma once
// The gesture thresholds read by the map-army listener at each test (milliseconds and screen
// pixels), and the scene component that sets them: it copies its own values at creation and
// removes itself at its start.
#include <cstdint>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"

class KivUIEventConfig {
public:
    static int32_t ClickDelay;              // a click needs a shorter press (ms)
    static int32_t PosThreshold;            // movement radius of a click (px)
    static int32_t LongPressTimeThreshold;  // a longer press is a long press (ms)
    static int32_t SwingTimeThreshold;      // a swing needs a shorter press (ms)
    static int32_t SwingThreshold;          // a swing needs a longer movement (px)
};

class KivUIEventConfiger : public OrvaneClient::ComponentSwitch {
public:
    int32_t ClickDelay = 100;
    int32_t PosThreshold = 50;
    int32_t LongPressTimeThreshold = 1000;
    int32_t SwingTimeThreshold = 600;
    int32_t SwingThreshold = 60;

    void OnAwake() override;
    void Initialization() override;
};

ORVANE_REFLECT(KivUIEventConfiger) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    b.Field(ORVANE_F(ClickDelay), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PosThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressTimeThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(SwingTimeThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(SwingThreshold), Platform::Reflect::Saved);
}
