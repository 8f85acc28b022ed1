/*
 * Runs ORVANE_REGISTER for the types its header declares and holds no other code.
 */
#include "OrvaneClient/Components/NamedTypes.h"

namespace OrvaneClient {

ORVANE_REGISTER(SplineCollector);
ORVANE_REGISTER(SubCameraInfo);
ORVANE_REGISTER(RoutineRuner);
ORVANE_REGISTER(CallbackEventInfo);
ORVANE_REGISTER(Scene::SceneManager);
ORVANE_REGISTER(Graphics::GraphicsManager);

}  // namespace OrvaneClient
