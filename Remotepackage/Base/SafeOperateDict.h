#pragma once
// A map whose every operation runs under the container's own re-entrant lock, and whose
// enumeration walks a private copy, so the map may change (from another thread or from the loop
// body) while somebody enumerates it. Keys are ordered by the comparer, which also defines key
// equality. An error inside an operation reaches the caller after the lock is released.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ranges>
#include <utility>
#include <vector>

#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/RecyclingAllocator.h"
#include "Remotepackage/Base/SnapshotEnumerator.h"

namespace Remotepackage {

template <typename TKey, typename TValue, typename Compare = std::less<TKey>>
class SafeOperateDict {
public:
    // Cleared copies keep their nodes, so enumeration allocates nothing once the pool is warm.
    using Map = std::map<TKey, TValue, Compare, RecyclingAllocator<std::pair<const TKey, TValue>>>;
    using Enumerator = SnapshotEnumerator<Map>;

    SafeOperateDict() = default;
    explicit SafeOperateDict(const Compare& comparer) : dict(comparer) {}
    // A tree map has no capacity to reserve; the value is checked only.
    explicit SafeOperateDict(int capacity) { CheckCapacity(capacity); }
    SafeOperateDict(int capacity, const Compare& comparer) : dict(comparer) { CheckCapacity(capacity); }
    // A copy of another map (any range of key/value pairs); a key twice under the comparer is an error.
    template <std::ranges::input_range R>
        requires(!std::is_same_v<std::remove_cvref_t<R>, SafeOperateDict>)
    explicit SafeOperateDict(const R& source, const Compare& comparer = Compare()) : dict(comparer) {
        for (const auto& [key, value] : source) Add(key, value);
    }
    SafeOperateDict(const SafeOperateDict& other) : dict(other.dict.key_comp()) {
        std::lock_guard<std::recursive_mutex> l(other.locker);
        dict = other.dict;
    }
    SafeOperateDict& operator=(const SafeOperateDict&) = delete;

    // Indexer read: a missing key is an error.
    TValue Get(const TKey& key) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        auto it = dict.find(key);
        if (it == dict.end()) throw KeyNotFoundException("The given key was not present in the dictionary.");
        return it->second;
    }
    TValue operator[](const TKey& key) const { return Get(key); }
    // Indexer write: inserts the key or replaces its value.
    void Set(const TKey& key, TValue value) {
        std::lock_guard<std::recursive_mutex> l(locker);
        dict.insert_or_assign(key, std::move(value));
    }

    void Add(const TKey& key, TValue value) {
        std::lock_guard<std::recursive_mutex> l(locker);
        if (!dict.try_emplace(key, std::move(value)).second)
            throw ArgumentException("An item with the same key has already been added.");
    }
    // Inserts, or replaces the value of a present key.
    void TryAdd(const TKey& key, TValue value) { Set(key, std::move(value)); }

    void Clear() {
        std::lock_guard<std::recursive_mutex> l(locker);
        dict.clear();
    }
    bool Remove(const TKey& key) {
        std::lock_guard<std::recursive_mutex> l(locker);
        return dict.erase(key) != 0;
    }
    // The value and true when present; the empty value and false otherwise.
    bool TryGetValue(const TKey& key, TValue& value) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        auto it = dict.find(key);
        if (it == dict.end()) {
            value = TValue();
            return false;
        }
        value = it->second;
        return true;
    }

    int Count() const {
        std::lock_guard<std::recursive_mutex> l(locker);
        return static_cast<int>(dict.size());
    }
    bool ContainsKey(const TKey& key) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        return dict.find(key) != dict.end();
    }
    bool ContainsValue(const TValue& value) const {
        std::lock_guard<std::recursive_mutex> l(locker);
        for (const auto& entry : dict)
            if (entry.second == value) return true;
        return false;
    }
    std::vector<TKey> Keys() const {
        std::lock_guard<std::recursive_mutex> l(locker);
        std::vector<TKey> keys;
        keys.reserve(dict.size());
        for (const auto& entry : dict) keys.push_back(entry.first);
        return keys;
    }
    std::vector<TValue> Values() const {
        std::lock_guard<std::recursive_mutex> l(locker);
        std::vector<TValue> values;
        values.reserve(dict.size());
        for (const auto& entry : dict) values.push_back(entry.second);
        return values;
    }

    // A snapshot: the copy is taken from the global pool before the lock and filled under it.
    Enumerator GetEnumerator() const {
        auto copy = SimpleObjectPool<Map>::Global().Spwan();
        Enumerator e(copy);  // owns the copy from here, so a failure below still returns it
        std::lock_guard<std::recursive_mutex> l(locker);
        if constexpr (!std::is_empty_v<Compare>) *copy = Map(dict.key_comp(), copy->get_allocator());
        for (const auto& entry : dict) copy->emplace_hint(copy->end(), entry);
        return e;
    }
    SnapshotIterator<Map> begin() const { return SnapshotIterator<Map>(GetEnumerator()); }
    SnapshotEnd end() const { return {}; }

private:
    static void CheckCapacity(int capacity) {
        if (capacity < 0) throw ArgumentOutOfRangeException("capacity", "Non-negative number required.");
    }

    Map dict;
    mutable std::recursive_mutex locker;
};

}  // namespace Remotepackage
