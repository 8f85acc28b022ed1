#pragma once
// The instanced renderer's array list. Unlike the core's copy its capacity is the storage's
// length, Clear drops the storage, and a bad index is reported to the platform log instead of
// raised, leaving the array unchanged (a per-frame draw list must not abort the frame).
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngine {

namespace detail {
// Writes "arrayIndex out of range." to the platform log's error channel.
void ReportArrayIndexOutOfRange();
}  // namespace detail

template <typename T>
class DynamicArray {
public:
    static constexpr int DefaultCapacity = 4;

    DynamicArray() : DynamicArray(DefaultCapacity) {}
    explicit DynamicArray(int capacity) : _array(static_cast<size_t>(std::max(capacity, 0))) {}
    ~DynamicArray() { Clear(); }

    int Count() const { return _size; }
    // The storage's length; 0 when there is none.
    int Capacity() const { return static_cast<int>(_array.size()); }

    T& operator[](int index) { return _array[CheckSlot(index)]; }
    const T& operator[](int index) const { return _array[CheckSlot(index)]; }

    void Add(T item) {
        if (_array.empty())
            Resize(DefaultCapacity);
        else if (_size + 1 > Capacity())
            Resize(2 * Capacity());
        _array[_size++] = std::move(item);
    }

    void AddRange(std::span<const T> items) {
        const int n = static_cast<int>(items.size());
        if (_array.empty())
            Resize(_size + n);
        else if (Capacity() < _size + n)
            Resize(std::max(2 * Capacity(), _size + n));
        std::copy(items.begin(), items.end(), _array.begin() + _size);
        _size += n;
    }
    void AddRange(const std::vector<T>& items) { AddRange(std::span<const T>(items)); }

    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    int IndexOf(const T& item) const {
        for (int i = 0; i < _size; ++i)
            if (_array[i] == item) return i;
        return -1;
    }

    void Remove(const T& item) { RemoveAt(IndexOf(item)); }

    void RemoveAt(int arrayIndex) {
        if (!InCount(arrayIndex)) return detail::ReportArrayIndexOutOfRange();
        std::move(_array.begin() + arrayIndex + 1, _array.begin() + _size, _array.begin() + arrayIndex);
        _array[--_size] = T{};
    }

    void QuickRemove(const T& item) {
        if (_size == 0) return;
        QuickRemoveAt(IndexOf(item));
    }

    void QuickRemoveAt(int arrayIndex) {
        if (!InCount(arrayIndex)) return detail::ReportArrayIndexOutOfRange();
        const int last = _size - 1;
        if (arrayIndex != last) _array[arrayIndex] = std::move(_array[last]);
        _array[last] = T{};
        --_size;
    }

    void CopyTo(std::span<T> array) const {
        if (array.size() < _array.size()) return detail::ReportArrayIndexOutOfRange();
        std::copy(_array.begin(), _array.begin() + _size, array.begin());
    }
    void CopyTo(std::span<T> array, int arrayIndex) const {
        if (!InCount(arrayIndex) ||
            static_cast<long long>(array.size()) < static_cast<long long>(_array.size()) - arrayIndex)
            return detail::ReportArrayIndexOutOfRange();
        std::copy(_array.begin() + arrayIndex, _array.begin() + _size, array.begin());
    }
    void CopyTo(DynamicArray& other) const { CopyTo(std::span<T>(other._array)); }
    void CopyTo(DynamicArray& other, int arrayIndex) const { CopyTo(std::span<T>(other._array), arrayIndex); }

    // Drops the storage; the next Add or AddRange makes a new one.
    void Clear() {
        _array = std::vector<T>();
        _size = 0;
    }

private:
    bool InCount(int index) const { return index >= 0 && index < _size; }
    int CheckSlot(int index) const {
        if (index < 0 || index >= Capacity()) throw OrvaneEngineCore::IndexOutOfRangeException();
        return index;
    }
    void Resize(int capacity) {
        std::vector<T> grown(static_cast<size_t>(capacity));
        std::move(_array.begin(), _array.begin() + _size, grown.begin());
        _array = std::move(grown);
    }

    std::vector<T> _array;
    int _size = 0;
};

}  // namespace OrvaneEngine
