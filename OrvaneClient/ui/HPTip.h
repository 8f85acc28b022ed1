#pragma once
// A floating damage or heal number that lives a fixed time after each enable. It never destroys
// its own object: the callback decides (a pool takes it back, say).
#include <functional>
#include <string>

#include "Platform/Scene/Behaviour.h"

namespace Platform {
class Text;
}  // namespace Platform

enum class HPTipTypeEnum { addHP = 0, subHP = 1 };
ORVANE_REFLECT_ENUM(HPTipTypeEnum) {
    b.Member("addHP", HPTipTypeEnum::addHP);
    b.Member("subHP", HPTipTypeEnum::subHP);
}

class HPTip : public Platform::Behaviour {
public:
    float SurvivalLimtTime = 2;  // seconds
    std::function<void()> DestroyCallBack;
    HPTipTypeEnum HPTipType = HPTipTypeEnum::subHP;
    Platform::Ref<Platform::Text> _text;  // on the child "Text"
    bool _isSurvival = false;
    float _SurvivalTime = 0;

    // The tip on that object, added when missing.
    static Platform::Ref<HPTip> createHPTip(const Platform::Ref<Platform::SceneObject>& object);
    void ValueString(const std::string& value);
    // Ends this life at once; outside a life it does nothing.
    void Destroy();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Colour();
    void EndLife();
};

ORVANE_REFLECT(HPTip) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(SurvivalLimtTime), Platform::Reflect::Saved);
    b.Field(ORVANE_F(HPTipType), Platform::Reflect::Saved);
}
