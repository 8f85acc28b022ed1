#pragma once
// An ordered list whose every operation runs under the container's own re-entrant lock, and whose
// enumeration walks a private copy, so the list may change (from another thread or from the loop
// body) while somebody enumerates it. An error inside an operation reaches the caller after the
// lock is released.
#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <ranges>
#include <utility>
#include <vector>

#include "Platform/Reflect/Reflect.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/SnapshotEnumerator.h"

namespace Remotepackage {

template <typename T>
class SafeOperateList {
public:
    using List = Platform::List<T>;
    using Enumerator = SnapshotEnumerator<List>;

    SafeOperateList() = default;
    explicit SafeOperateList(int capacity) {
        if (capacity < 0) throw ArgumentOutOfRangeException("capacity", "Non-negative number required.");
        list.reserve(static_cast<std::size_t>(capacity));
    }
    SafeOperateList(std::initializer_list<T> items) : list(items) {}
    // A copy of a sequence.
    template <std::ranges::input_range R>
        requires(!std::is_same_v<std::remove_cvref_t<R>, SafeOperateList>)
    explicit SafeOperateList(const R& items) {
        for (auto&& item : items) list.push_back(item);
    }
    SafeOperateList(const SafeOperateList& other) {
        std::lock_guard<std::recursive_mutex> l(other.locker);
        list = other.list;
    }
    SafeOperateList& operator=(const SafeOperateList&) = delete;

    // Indexer read and write; an index outside 0 to count - 1 is an error.
    T Get(int index) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        CheckIndex(index);
        return list[static_cast<std::size_t>(index)];
    }
    T operator[](int index) const { return Get(index); }
    void Set(int index, T item) {
        std::lock_guard<std::recursive_mutex> l(locker);
        CheckIndex(index);
        list[static_cast<std::size_t>(index)] = std::move(item);
        ++version;
    }

    void Add(T item) {
        std::lock_guard<std::recursive_mutex> l(locker);
        list.push_back(std::move(item));
        ++version;
    }
    // The items are read before the lock is taken, so another lock-guarded container may be
    // the source without two container locks ever being held together.
    template <std::ranges::input_range R>
    void AddRange(const R& items) {
        std::vector<T> incoming = Collect(items);
        std::lock_guard<std::recursive_mutex> l(locker);
        list.insert(list.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
        ++version;
    }
    // Inserts before `index` (0 to count).
    void Insert(int index, T item) {
        std::lock_guard<std::recursive_mutex> l(locker);
        CheckInsertIndex(index);
        list.insert(list.begin() + index, std::move(item));
        ++version;
    }
    template <std::ranges::input_range R>
    void InsertRange(int index, const R& items) {
        std::vector<T> incoming = Collect(items);
        std::lock_guard<std::recursive_mutex> l(locker);
        CheckInsertIndex(index);
        list.insert(list.begin() + index, std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
        ++version;
    }

    // Removes the first equal item.
    bool Remove(const T& item) {
        std::lock_guard<std::recursive_mutex> l(locker);
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return false;
        list.erase(it);
        ++version;
        return true;
    }
    // Removes every item the predicate accepts; the predicate runs under the lock and may read the
    // list again. It is handed a copy of the item, and a predicate that changes the list is an
    // error (the walk could not go on over a list that moved under it).
    template <typename Predicate>
    int RemoveAll(Predicate&& predicate) {
        std::lock_guard<std::recursive_mutex> l(locker);
        const uint64_t start = version;
        std::vector<bool> drop(list.size(), false);
        bool any = false;
        for (std::size_t i = 0; i < drop.size(); ++i) {
            T item = list[i];
            bool accepted = predicate(item);
            if (version != start)
                throw InvalidOperationException("Collection was modified; enumeration operation may not execute.");
            drop[i] = accepted;
            any = any || accepted;
        }
        if (!any) return 0;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!drop[i]) list[kept++] = std::move(list[i]);
        int removed = static_cast<int>(list.size() - kept);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
        ++version;
        return removed;
    }
    void RemoveAt(int index) {
        std::lock_guard<std::recursive_mutex> l(locker);
        CheckIndex(index);
        list.erase(list.begin() + index);
        ++version;
    }
    void RemoveRange(int index, int count) {
        std::lock_guard<std::recursive_mutex> l(locker);
        if (index < 0) throw ArgumentOutOfRangeException("index", "Non-negative number required.");
        if (count < 0) throw ArgumentOutOfRangeException("count", "Non-negative number required.");
        if (static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > list.size())
            throw ArgumentException(
                "Offset and length were out of bounds for the array or count is greater than the number of elements "
                "from index to the end of the source collection.");
        list.erase(list.begin() + index, list.begin() + index + count);
        ++version;
    }
    void Clear() {
        std::lock_guard<std::recursive_mutex> l(locker);
        list.clear();
        ++version;
    }

    int Count() const {
        std::lock_guard<std::recursive_mutex> l(locker);
        return static_cast<int>(list.size());
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    int IndexOf(const T& item) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        auto it = std::find(list.begin(), list.end(), item);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }

    // A snapshot: the copy is taken from the global pool before the lock; under it the copy is
    // sized to the count and filled by index, so it keeps the list's order.
    Enumerator GetEnumerator() const {
        auto copy = SimpleObjectPool<List>::Global().Spwan();
        Enumerator e(copy);  // owns the copy from here, so a failure below still returns it
        std::lock_guard<std::recursive_mutex> l(locker);
        copy->reserve(list.size());
        copy->insert(copy->end(), list.begin(), list.end());  // index 0 upward, in one block copy
        return e;
    }
    SnapshotIterator<List> begin() const { return SnapshotIterator<List>(GetEnumerator()); }
    SnapshotEnd end() const { return {}; }

private:
    template <typename R>
    static std::vector<T> Collect(const R& items) {
        std::vector<T> out;
        for (auto&& item : items) out.push_back(item);
        return out;
    }
    void CheckIndex(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= list.size())
            throw ArgumentOutOfRangeException(
                "index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    }
    void CheckInsertIndex(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) > list.size())
            throw ArgumentOutOfRangeException("index", "Index must be within the bounds of the List.");
    }

    List list;
    mutable std::recursive_mutex locker;
    uint64_t version = 0;  // changes with every change of the list; RemoveAll watches it
};

}  // namespace Remotepackage
