#pragma once
// The world's task runners hand results over through the same queue as the core: one
// contract, one implementation.
#include "OrvaneEngineCore/Containers/ConcurrentQueue.h"

namespace OrvaneEngine {

template <typename T>
using ConcurrentQueue = OrvaneEngineCore::ConcurrentQueue<T>;

}  // namespace OrvaneEngine
