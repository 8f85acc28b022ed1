/*
 * Keeps the one hook table that installers and scenes share.
 */
#include "OrvaneEngine/scene/Layers/SceneLayers.h"

namespace OrvaneEngine {
SceneLayers& SceneLayers::Hooks() {
    static SceneLayers hooks;
    return hooks;
}
}  // namespace OrvaneEngine
