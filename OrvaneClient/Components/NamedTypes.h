#pragma once
// Types the delivered code names, with no state or behaviour of their own.
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/FrameWork/SingletonManager.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class SplineCollector : public ComponentSwitch {};
ORVANE_REFLECT(SplineCollector) { b.template Base<ComponentSwitch>(); }

class SubCameraInfo : public ComponentSwitch {};
ORVANE_REFLECT(SubCameraInfo) { b.template Base<ComponentSwitch>(); }

// A host for routines the delivered code starts.
class RoutineRuner : public Platform::Behaviour {};
ORVANE_REFLECT(RoutineRuner) { b.template Base<Platform::Behaviour>(); }

class CallbackEventInfo {};
ORVANE_REFLECT(CallbackEventInfo) {}

namespace Scene {
class SceneManager : public SingletonManager<SceneManager> {};
ORVANE_REFLECT(SceneManager) { b.template Base<SingletonManager<SceneManager>>(); }
}  // namespace Scene

namespace Graphics {
class GraphicsManager : public SingletonManager<GraphicsManager> {};
ORVANE_REFLECT(GraphicsManager) { b.template Base<SingletonManager<GraphicsManager>>(); }
}  // namespace Graphics

}  // namespace OrvaneClient
