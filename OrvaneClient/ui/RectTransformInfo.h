#pragma once
// Shows a rect transform's placement in the Text widgets of its "echo_..." children, refreshed
// every play-mode frame while Run (not held back by the application's start). A missing child's
// line is skipped.
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

class RectTransformInfo : public OrvaneClient::ComponentSwitch {
public:
    Platform::Ref<Platform::RectTransform> target;
    bool Run = false;

    void Initialization() override;
    void OnEveryFrame() override;
    void OnDestroy() override;

private:
    Platform::Ref<Platform::Text> _ap, _ami, _amx, _omi, _omx, _sda, _rec, _pit, _lop;
};

ORVANE_REFLECT(RectTransformInfo) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    b.Field(ORVANE_F(target), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Run), Platform::Reflect::Saved);
}
