#pragma once
// A read-only view of an array. It shares the wrapped array (a change to the source shows
// through); ToArray() gives an independent copy.
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

template <typename T>
class ReadonlyArray {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    ReadonlyArray() : _array(std::make_shared<std::vector<T>>()) {}
    // Wraps the source itself; an absent source becomes an empty array.
    explicit ReadonlyArray(std::shared_ptr<std::vector<T>> source)
        : _array(source ? std::move(source) : std::make_shared<std::vector<T>>()) {}
    // Wraps a new array holding these values.
    explicit ReadonlyArray(std::vector<T> values) : _array(std::make_shared<std::vector<T>>(std::move(values))) {}
    ReadonlyArray(std::initializer_list<T> values) : _array(std::make_shared<std::vector<T>>(values)) {}

    const T& operator[](int index) const {
        if (index < 0 || index >= Length()) throw IndexOutOfRangeException();
        return (*_array)[static_cast<size_t>(index)];
    }
    int Length() const { return static_cast<int>(_array->size()); }
    std::vector<T> ToArray() const { return *_array; }

    const_iterator begin() const { return _array->begin(); }
    const_iterator end() const { return _array->end(); }

    // A new empty view on every call, not a shared instance.
    static ReadonlyArray Empty() { return ReadonlyArray(); }

    // Whether two views wrap the same array.
    bool SameArray(const ReadonlyArray& other) const { return _array == other._array; }

private:
    std::shared_ptr<std::vector<T>> _array;
};

}  // namespace OrvaneEngineCore

// Known to the type registry as a read-only array column.
template <typename T>
struct Platform::Reflect::SequenceTraits<OrvaneEngineCore::ReadonlyArray<T>> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::ReadonlyArray;
    static constexpr const char* name = "ReadonlyArray`1";
    using Element = T;
    static std::size_t Size(const OrvaneEngineCore::ReadonlyArray<T>& v) { return static_cast<std::size_t>(v.Length()); }
    static const T& At(const OrvaneEngineCore::ReadonlyArray<T>& v, std::size_t i) { return v[static_cast<int>(i)]; }
    static OrvaneEngineCore::ReadonlyArray<T> Make(std::vector<T>&& v) { return OrvaneEngineCore::ReadonlyArray<T>(std::move(v)); }
    static bool IsNull(const OrvaneEngineCore::ReadonlyArray<T>&) { return false; }  // never absent
};
