#pragma once
// The engine layer's JSON: nlohmann's json over an object type that keeps key order as written
// and read, with a hash index beside the ordered entries once an object grows past a few keys,
// so parsing and looking up a large object stay linear (the library's own ordered map scans every
// key on each insert). Duplicate keys behave as there: the last value wins, in the first place.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Platform {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedOrderedMap : std::vector<std::pair<const Key, T>, Allocator> {
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using key_compare = std::equal_to<>;

    // Below this size a scan is cheaper than the index and costs no memory.
    static constexpr size_type kIndexFrom = 16;

    IndexedOrderedMap() noexcept(noexcept(Container())) : Container{} {}
    explicit IndexedOrderedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{first, last, alloc} {
        Reindex();
    }
    IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : Container{init, alloc} {
        Reindex();
    }

    template <class KeyType>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        size_type at = Locate(key);
        if (at != npos) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
        Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(t));
        Added();
        return {std::prev(this->end()), true};
    }

    template <class KeyType>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    template <class KeyType>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    template <class KeyType>
    T& at(KeyType&& key) {
        size_type i = Locate(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }
    template <class KeyType>
    const T& at(KeyType&& key) const {
        size_type i = Locate(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }

    template <class KeyType, std::enable_if_t<!std::is_convertible_v<KeyType, const_iterator>, int> = 0>
    size_type erase(KeyType&& key) {
        size_type i = Locate(key);
        if (i == npos) return 0;
        erase(this->begin() + static_cast<std::ptrdiff_t>(i));
        return 1;
    }

    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }

    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto removed = std::distance(first, last);
        const auto offset = std::distance(Container::begin(), first);
        // Keys are const: the entries after the gap are re-built in place, as vector erase cannot.
        for (auto it = first; std::next(it, removed) != Container::end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, removed))};
        }
        Container::resize(this->size() - static_cast<size_type>(removed));
        Reindex();
        return Container::begin() + offset;
    }

    void clear() noexcept {
        Container::clear();
        index_.clear();
    }

    template <class KeyType>
    size_type count(KeyType&& key) const {
        return Locate(key) == npos ? 0 : 1;
    }

    template <class KeyType>
    iterator find(KeyType&& key) {
        size_type i = Locate(key);
        return i == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(i);
    }
    template <class KeyType>
    const_iterator find(KeyType&& key) const {
        size_type i = Locate(key);
        return i == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(i);
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        size_type at = Locate(value.first);
        if (at != npos) return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
        Container::push_back(value);
        Added();
        return {std::prev(this->end()), true};
    }
    template <typename InputIt,
              typename = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) insert(*it);
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // The first entry with the key. The index is only ever changed by changing calls, so const
    // lookups from several threads stay as safe as the library promises.
    template <class KeyType>
    size_type Locate(const KeyType& key) const {
        if (!index_.empty()) {
            auto it = index_.find(std::string_view(key));
            return it == index_.end() ? npos : it->second;
        }
        for (size_type i = 0; i < this->size(); ++i)
            if (Container::operator[](i).first == key) return i;
        return npos;
    }

    void Added() {
        if (!index_.empty()) index_.emplace(std::string(this->back().first), this->size() - 1);
        else if (this->size() >= kIndexFrom) Reindex();
    }

    void Reindex() {
        index_.clear();
        if (this->size() < kIndexFrom) return;
        index_.reserve(this->size());
        for (size_type i = 0; i < this->size(); ++i) index_.emplace(std::string(Container::operator[](i).first), i);
    }

    std::unordered_map<std::string, size_type, Hash, std::equal_to<>> index_;
};

using Json = nlohmann::basic_json<IndexedOrderedMap>;

}  // namespace Platform
