#pragma once
// A list read from its head in FIFO order: removing the first element only advances _firstPos,
// and the dead head is reclaimed when an Add finds the storage at its capacity, so neither end
// shifts the elements on every call.
#include <algorithm>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneClient {

template <typename T>
class PoolList {
public:
    std::vector<T> _list;  // slots before _firstPos are dead
    int _firstPos = 0;

    int Count() const { return static_cast<int>(_list.size()) - _firstPos; }

    // Outside 0..Count-1: IndexOutOfRangeException "index".
    T& operator[](int index) { return _list[Slot(index)]; }
    const T& operator[](int index) const { return _list[Slot(index)]; }

    void Add(T item) {
        if (_list.size() == _list.capacity() && _firstPos > 0) {
            _list.erase(_list.begin(), _list.begin() + _firstPos);
            _firstPos = 0;
        }
        _list.push_back(std::move(item));
    }
    void RemoveFirst() {
        if (Count() <= 0) return;
        _list[_firstPos] = T{};
        ++_firstPos;
    }
    // 0 is RemoveFirst; a later index shifts the elements after it; outside the range nothing.
    void RemoveAt(int index) {
        if (index == 0) {
            RemoveFirst();
        } else if (index > 0 && index < Count()) {
            _list.erase(_list.begin() + _firstPos + index);
        }
    }
    // The live position of the first equal element, or -1.
    int IndexOf(const T& item) const {
        for (size_t i = _firstPos; i < _list.size(); ++i)
            if (_list[i] == item) return static_cast<int>(i) - _firstPos;
        return -1;
    }
    void Clear() {
        _firstPos = 0;
        _list.clear();
    }

private:
    size_t Slot(int index) const {
        if (index < 0 || index >= Count()) throw OrvaneEngineCore::IndexOutOfRangeException("index");
        return static_cast<size_t>(index + _firstPos);
    }
};

}  // namespace OrvaneClient
