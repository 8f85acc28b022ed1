#pragma once
// The base of UI components (graphics, selectables, and the UI framework's own behaviours).
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class UIBehaviour : public Behaviour {
public:
    // Enabled and active in the hierarchy.
    virtual bool IsActive() const { return isActiveAndEnabled(); }
};

ORVANE_REFLECT(UIBehaviour) {
    b.template Base<Behaviour>();
    b.NoFactory();
}

}  // namespace Platform
