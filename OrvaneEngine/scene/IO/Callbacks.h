#pragma once
// The world engine's callback families and join object: the core's, under the names the world's
// loaders use. A combiner is made with std::make_shared (its handles keep it alive).
#include "OrvaneEngineCore/Utils/AsyncCombiner.h"
#include "OrvaneEngineCore/Utils/CallBack.h"

namespace OrvaneTerrain {
template <typename... T>
using CallBack = OrvaneEngineCore::CallBack<T...>;
template <typename... T>
using CallbackBool = OrvaneEngineCore::CallbackBool<T...>;
template <typename... T>
using CallbackInt = OrvaneEngineCore::CallbackInt<T...>;
template <typename... T>
using CallbackObj = OrvaneEngineCore::CallbackObj<T...>;
}  // namespace OrvaneTerrain

namespace OrvaneEngine {
using AsyncCombiner = OrvaneEngineCore::AsyncCombiner;
}  // namespace OrvaneEngine
