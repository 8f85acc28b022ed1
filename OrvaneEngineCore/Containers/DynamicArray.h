/*
 * Keeps a vector as long as the capacity, with the live elements in its first _size slots. Adding
 * writes at _size and goes through Resize when the storage is full. Removals close the gap, reset
 * the freed slot to T{} so it lets go of its old value, and lower the count. Searches stop at the
 * count, while CopyTo sizes its destination by the storage.
 */
#pragma once
// An array-backed list with an explicit count and an order-breaking quick removal. The index
// check of the indexer is against the storage, not the count, as callers that fill slots
// ahead of the count rely on.
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Containers/SlotTraits.h"

namespace OrvaneEngineCore {

template <typename T>
class DynamicArray {
public:
    static constexpr int DefaultCapacity = 4;

    DynamicArray() : DynamicArray(DefaultCapacity) {}
    explicit DynamicArray(int capacity) : _array(static_cast<size_t>(std::max(capacity, 0))), _size(0),
                                          _bufferLenght(std::max(capacity, 0)) {}
    ~DynamicArray() { Clear(); }

    int Count() const { return _size; }
    // The recorded capacity (growth is decided on it).
    int Capacity() const { return _bufferLenght; }

    // Slots between the count and the capacity can be read and written; doing so does not raise
    // the count.
    T& operator[](int index) { return _array[CheckSlot(index)]; }
    const T& operator[](int index) const { return _array[CheckSlot(index)]; }

    void Add(T item) {
        if (_size + 1 > _bufferLenght) {
            // A capacity of 0 would double to 0 forever and the write below would run past the
            // storage: start again from the default capacity.
            Resize(_bufferLenght == 0 ? DefaultCapacity : _bufferLenght * 2);
        }
        _array[_size++] = std::move(item);
    }

    void AddRange(std::span<const T> items) {
        const int n = static_cast<int>(items.size());
        const int length = static_cast<int>(_array.size());
        // With 4 slots, 3 in use and 6 to add, max(8, 9) gives 9: doubling alone may be too small.
        if (length < _size + n) Resize(std::max(2 * length, _size + n));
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

    // An item that is not found gives -1, on which RemoveAt throws.
    void Remove(const T& item) { RemoveAt(IndexOf(item)); }

    void RemoveAt(int arrayIndex) {
        if (arrayIndex < 0 || arrayIndex >= _size) throw IndexOutOfRangeException("Array out of range.");
        std::move(_array.begin() + arrayIndex + 1, _array.begin() + _size, _array.begin() + arrayIndex);
        _array[--_size] = T{};
    }

    // An empty item or an empty list is ignored, but an item not found still throws through
    // QuickRemoveAt(-1).
    void QuickRemove(const T& item) {
        if (detail::IsNone(item) || _size == 0) return;
        QuickRemoveAt(IndexOf(item));
    }

    void QuickRemoveAt(int arrayIndex) {
        if (arrayIndex < 0 || arrayIndex >= _size) throw IndexOutOfRangeException();
        const int last = _size - 1;
        if (arrayIndex != last) _array[arrayIndex] = std::move(_array[last]);
        _array[last] = T{};
        --_size;
    }

    template <typename Pred>
    int QuickRemoveAll(Pred match) {
        int removed = 0;
        for (int i = 0; i < _size;) {
            if (match(_array[i])) {
                // The index stays, as the former last element may now sit here untested: removing
                // evens from 1 2 3 4 gives 1 4 3, then 1 3, and returns 2.
                QuickRemoveAt(i);
                ++removed;
            } else {
                ++i;
            }
        }
        return removed;
    }

    // T{} when empty.
    T Pop() {
        if (_size == 0) return T{};
        --_size;
        T item = std::move(_array[_size]);
        _array[_size] = T{};
        return item;
    }

    // The destination must match the storage, not the count: 3 elements in 4 slots need room for
    // 4.
    void CopyTo(std::span<T> array) const {
        if (array.size() < _array.size()) throw IndexOutOfRangeException("Array out of range.");
        std::copy(_array.begin(), _array.begin() + _size, array.begin());
    }
    // arrayIndex is where reading starts in this list; writing starts at the destination's front.
    // An empty list throws even for 0.
    void CopyTo(std::span<T> array, int arrayIndex) const {
        if (arrayIndex < 0 || arrayIndex >= _size ||
            static_cast<long long>(array.size()) < static_cast<long long>(_array.size()) - arrayIndex)
            throw IndexOutOfRangeException("Array out of range.");
        std::copy(_array.begin() + arrayIndex, _array.begin() + _size, array.begin());
    }
    // Into the other array's storage; its count is not changed.
    void CopyTo(DynamicArray& other) const { CopyTo(std::span<T>(other._array)); }
    void CopyTo(DynamicArray& other, int arrayIndex) const { CopyTo(std::span<T>(other._array), arrayIndex); }

    void Clear() {
        for (int i = 0; i < _size; ++i) _array[i] = T{};
        _size = 0;
    }

private:
    int CheckSlot(int index) const {
        if (index < 0 || index >= static_cast<int>(_array.size())) throw IndexOutOfRangeException();
        return index;
    }
    // Moves just the live elements, so capacity must be at least _size; what was written past the
    // count is not carried over.
    void Resize(int capacity) {
        std::vector<T> grown(static_cast<size_t>(capacity));
        std::move(_array.begin(), _array.begin() + _size, grown.begin());
        _array = std::move(grown);
        _bufferLenght = capacity;
    }

    std::vector<T> _array;
    int _size;
    // Equal to _array.size(): the constructor and Resize set both.
    int _bufferLenght;
};

}  // namespace OrvaneEngineCore
