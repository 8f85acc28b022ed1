/*
 * Interns names under one lock: the deque owns the strings and gives the ids by position, while
 * the map finds an id by a view of the stored string.
 */
#include "Platform/Graphics/NameTable.h"

namespace Platform {

int NameTable::ToID(std::string_view name) {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = ids_.find(name); it != ids_.end()) return it->second;
    const int id = static_cast<int>(names_.size());
    names_.emplace_back(name);
    // The key views the stored copy, not the argument, whose characters may be gone after the
    // call.
    ids_.emplace(std::string_view(names_.back()), id);
    return id;
}

int NameTable::Find(std::string_view name) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = ids_.find(name);
    return it == ids_.end() ? -1 : it->second;
}

std::string NameTable::NameOf(int id) const {
    std::lock_guard<std::mutex> lock(lock_);
    return id >= 0 && static_cast<size_t>(id) < names_.size() ? names_[static_cast<size_t>(id)] : std::string();
}

int NameTable::size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(names_.size());
}

NameTable& NameTable::Properties() {
    static NameTable* table = new NameTable();  // outlives every static material
    return *table;
}

}  // namespace Platform
