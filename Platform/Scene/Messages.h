#pragma once
// Messages by method name, with one text argument. Only handlers a behaviour registered under
// that name (Behaviour::RegisterMessage) are reached; the object's behaviours in component
// order, enabled or not. Delivery is on the main thread.
#include <string>

#include "Platform/Scene/SceneObject.h"

namespace Platform {

// On the main thread: delivered at once; returns whether any handler ran. From another
// thread: posted to the main-thread queue; returns false.
bool SendMessage(const Ref<SceneObject>& object, const std::string& method, const std::string& text = "");

class Messages {
public:
    // From any thread (the native side, the script page): queued, then delivered in the queue
    // stage to the active object with that name. A missing object or handler is logged as a
    // warning.
    static void ToObject(std::string objectName, std::string method, std::string text);
};

}  // namespace Platform
