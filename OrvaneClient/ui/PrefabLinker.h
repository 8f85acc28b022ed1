#pragma once
// The authoring tools' link of a template to its source; inert at run time.
#include <string>

#include "OrvaneBridge/IEditorOnlyScript.h"
#include "Platform/Scene/Behaviour.h"

class PrefabLinker : public Platform::Behaviour, public OrvaneBridge::IEditorOnlyScript {
public:
    bool IsLinkerSource = false;
    std::string RefPath;
};

ORVANE_REFLECT(PrefabLinker) {
    b.template Base<Platform::Behaviour>();
    b.template Interface<OrvaneBridge::IEditorOnlyScript>();
    b.Field(ORVANE_F(IsLinkerSource), Platform::Reflect::Saved);
    b.Field(ORVANE_F(RefPath), Platform::Reflect::Saved);
}
