#pragma once
// The base of the delivered code's windows: its own transform is kept at creation; the other
// hooks are for subclasses.
#include <any>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/SceneObject.h"

namespace FrameWork {

class WindowBase : public Platform::Behaviour {
public:
    std::vector<std::any> Args;  // for the delivered code
    Platform::Ref<Platform::Transform> m_Transform;

    virtual void Initialization() {}
    void Awake() override;
    void Start() override {}
    void OnEnable() override {}
    void OnDisable() override {}
    void OnDestroy() override {}
    virtual void OnClose() {}
};

ORVANE_REFLECT(WindowBase) { b.template Base<Platform::Behaviour>(); }

}  // namespace FrameWork
