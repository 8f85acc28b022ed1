#pragma once
// The hooks of objects built on the frame's base behaviour; the object pools and the UI
// framework's components reach them through this interface.
#include <string>

#include "Platform/Scene/SceneObject.h"

namespace OrvaneBridge {

class IComponentSwitch {
public:
    virtual ~IComponentSwitch() = default;

    // The implementer's scene object.
    virtual Platform::Ref<Platform::SceneObject> sceneObject() const = 0;
    // The state as text; "" in the base implementations.
    virtual std::string ExportData() = 0;
    virtual void ImportData(const std::string& stringData) = 0;
    // ImportData(stringData) when target is the implementer's full type name ("namespace.class").
    virtual void SetOtherParma(const std::string& target, const std::string& stringData) = 0;
    // The removal hook when className is the implementer's full type name.
    virtual void RemoveCall(const std::string& className) = 0;
    // The creation step in the editor, outside play mode.
    virtual void OnEditorAwake() = 0;
    // The creation step in play mode.
    virtual void OnAwake() = 0;
};

ORVANE_REFLECT(IComponentSwitch) { b.AsInterface(); }

}  // namespace OrvaneBridge
