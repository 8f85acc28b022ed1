#pragma once
// A growable list for game code: starts at 32 slots and doubles, removes keeping order, and
// sorts by a compare function with a bubble sort that keeps equal elements in order.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Containers/SlotTraits.h"

namespace OrvaneEngineCore {

template <typename T>
class OVList {
public:
    // Greater than 0 when left belongs after right.
    using CompareFunc = std::function<int(const T& left, const T& right)>;
    using Storage = std::shared_ptr<std::vector<T>>;

    T& operator[](int index) { return (*_buffer)[CheckSlot(index)]; }
    const T& operator[](int index) const { return (*_buffer)[CheckSlot(index)]; }

    int Size() const { return _size; }
    // Stored unchanged: no checks, the slots are not touched. A count beyond the storage makes
    // later reads of those slots raise IndexOutOfRangeException, never read past the storage.
    void Size(int value) { _size = value; }
    // Length of the storage (0 when there is none).
    int Capacity() const { return _buffer ? static_cast<int>(_buffer->size()) : 0; }

    void Add(T item) {
        if (!_buffer || _size == static_cast<int>(_buffer->size())) AllocateMore();
        Slot(_size) = std::move(item);
        ++_size;
    }

    // A bad index appends.
    void Insert(int index, T item) {
        if (!_buffer || _size == static_cast<int>(_buffer->size())) AllocateMore();
        if (index < 0 || index >= _size) {
            Add(std::move(item));
            return;
        }
        for (int i = _size; i > index; --i) Slot(i) = std::move(Slot(i - 1));
        Slot(index) = std::move(item);
        ++_size;
    }

    // Empty slots are skipped, so an empty item is never found.
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    int IndexOf(const T& item) const {
        if (!_buffer) return -1;
        for (int i = 0; i < _size; ++i) {
            const T& slot = Slot(i);
            if (!detail::IsNone(slot) && slot == item) return i;
        }
        return -1;
    }

    // Plain equality here: an empty slot matches an empty item.
    bool Remove(const T& item) {
        if (!_buffer) return false;
        for (int i = 0; i < _size; ++i) {
            if (Slot(i) == item) {
                RemoveAt(i);
                return true;
            }
        }
        return false;
    }

    // A bad index is ignored.
    void RemoveAt(int index) {
        if (!_buffer || index < 0 || index >= _size) return;
        for (int i = index; i + 1 < _size; ++i) Slot(i) = std::move(Slot(i + 1));
        Slot(_size - 1) = T{};
        --_size;
    }

    // T{} when empty.
    T Pop() {
        if (!_buffer || _size == 0) return T{};
        T item = std::move(Slot(_size - 1));
        Slot(_size - 1) = T{};
        --_size;
        return item;
    }

    // Keeps the storage and the old elements.
    void Clear() { _size = 0; }
    void Release() {
        _buffer.reset();
        _size = 0;
    }

    // The list's own storage trimmed to the count (not a copy); none for an empty list.
    Storage ToArray() {
        Trim();
        return _buffer;
    }

    void Sort(const CompareFunc& comparer) {
        const int n = _size;
        int start = 0;
        while (start < n - 1) {
            bool changed = false;
            int next = start;
            for (int j = start; j < n - 1; ++j) {
                if (comparer(Slot(j), Slot(j + 1)) > 0) {
                    std::swap(Slot(j), Slot(j + 1));
                    changed = true;
                } else if (!changed) {
                    next = j == 0 ? 0 : j - 1;
                }
            }
            if (!changed) break;
            start = next;
        }
    }

    // A live view: the count is read afresh at each step, with no change detection.
    class Enumerator {
    public:
        explicit Enumerator(const OVList* list) : _list(list) {}
        bool MoveNext() { return ++_index < _list->_size && _list->_buffer; }
        const T& Current() const { return _list->Slot(_index); }
        [[noreturn]] void Reset() { throw NotSupportedException(); }

    private:
        const OVList* _list;
        int _index = -1;
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

    struct End {};
    class Iterator {
    public:
        explicit Iterator(const OVList* list) : _e(list) { _more = _e.MoveNext(); }
        const T& operator*() const { return _e.Current(); }
        Iterator& operator++() {
            _more = _e.MoveNext();
            return *this;
        }
        bool operator!=(End) const { return _more; }

    private:
        Enumerator _e;
        bool _more;
    };
    Iterator begin() const { return Iterator(this); }
    End end() const { return {}; }

private:
    T& Slot(int index) { return (*_buffer)[CheckSlot(index)]; }
    const T& Slot(int index) const { return (*_buffer)[CheckSlot(index)]; }
    int CheckSlot(int index) const {
        if (!_buffer || index < 0 || index >= static_cast<int>(_buffer->size())) throw IndexOutOfRangeException();
        return index;
    }
    void AllocateMore() {
        const int length = _buffer ? static_cast<int>(_buffer->size()) : 0;
        auto grown = std::make_shared<std::vector<T>>(static_cast<size_t>(std::max(2 * length, 32)));
        if (_buffer) std::move(_buffer->begin(), _buffer->end(), grown->begin());
        _buffer = std::move(grown);
    }
    void Trim() {
        if (_size == 0) {
            _buffer.reset();
        } else if (_buffer && _size < static_cast<int>(_buffer->size())) {
            auto trimmed = std::make_shared<std::vector<T>>(_buffer->begin(), _buffer->begin() + _size);
            _buffer = std::move(trimmed);
        }
    }

    Storage _buffer;
    int _size = 0;
};

}  // namespace OrvaneEngineCore
