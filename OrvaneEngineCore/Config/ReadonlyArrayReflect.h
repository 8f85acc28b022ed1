#pragma once
// Makes ReadonlyArray<T> a read-only sequence kind for the type registry, so record codecs and
// the configuration tables read and write it like an array. A view is never absent.
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Containers/ReadonlyArray.h"
#include "Platform/Reflect/Reflect.h"

template <typename T>
struct Platform::Reflect::SequenceTraits<OrvaneEngineCore::ReadonlyArray<T>> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::ReadonlyArray;
    static constexpr const char* name = "ReadonlyArray`1";
    using Element = T;
    static std::size_t Size(const OrvaneEngineCore::ReadonlyArray<T>& v) { return static_cast<std::size_t>(v.Length()); }
    static const T& At(const OrvaneEngineCore::ReadonlyArray<T>& v, std::size_t i) { return v[static_cast<int>(i)]; }
    static OrvaneEngineCore::ReadonlyArray<T> Make(std::vector<T>&& v) { return OrvaneEngineCore::ReadonlyArray<T>(std::move(v)); }
    static bool IsNull(const OrvaneEngineCore::ReadonlyArray<T>&) { return false; }
};
