#include "Platform/UI/CanvasGroup.h"

namespace Platform {

// Known by name from the start, like the other UI types (scene files and templates name it).
ORVANE_REGISTER(CanvasGroup);

}  // namespace Platform
