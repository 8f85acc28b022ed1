#pragma once
// Marks a behaviour that only the authoring tools use: it does nothing at run time.
#include "Platform/Reflect/Reflect.h"

namespace OrvaneBridge {

class IEditorOnlyScript {
public:
    virtual ~IEditorOnlyScript() = default;
};

ORVANE_REFLECT(IEditorOnlyScript) { b.AsInterface(); }

}  // namespace OrvaneBridge
