#pragma once
// A tree node's holder of the object it shows.
#include <memory>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"

namespace OrvaneClient::GUI {

class GuiTreeController : public OrvaneClient::ComponentSwitch {
public:
    const std::shared_ptr<void>& Component() const { return _Component; }
    virtual void Init(std::shared_ptr<void> c) { _Component = std::move(c); }

protected:
    std::shared_ptr<void> _Component;
};

ORVANE_REFLECT(GuiTreeController) { b.template Base<OrvaneClient::ComponentSwitch>(); }

}  // namespace OrvaneClient::GUI
