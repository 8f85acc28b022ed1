#pragma once
// The callback function types of the core: a target object and a function, comparable and
// printable (see Delegate). One alias per family, over any number of arguments:
// CallBack<> takes none, CallBack<T> one, CallBack<T, T1> two, and so on.
#include <any>

#include "OrvaneEngineCore/Base/Delegate.h"

namespace OrvaneEngineCore {

template <typename... T>
using CallBack = Delegate<void(T...)>;
template <typename... T>
using CallbackBool = Delegate<bool(T...)>;
template <typename... T>
using CallbackInt = Delegate<int(T...)>;
template <typename... T>
using CallbackObj = Delegate<std::any(T...)>;

}  // namespace OrvaneEngineCore
