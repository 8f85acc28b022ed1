#pragma once
// An animator: the component that plays an animation controller on its object. Nothing is
// animated yet; it holds the controller the asset layer gave it.
#include <memory>

#include "Platform/Scene/AnimatorController.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class Animator : public Behaviour {
public:
    std::shared_ptr<AnimatorController> runtimeAnimatorController;  // null: none
};

ORVANE_REFLECT(Animator) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(runtimeAnimatorController), Reflect::Saved);
}

}  // namespace Platform
