#pragma once
// Names interned to dense ids (0, 1, 2, ... in order of first use), so per-frame code sets and
// reads properties by an id it looked up once. Ids are never reused; the table only grows with
// new names. Every lookup takes the table's lock (any thread may intern).
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform {

class NameTable {
public:
    // The id of `name`, made on first use.
    int ToID(std::string_view name);
    // The id of `name`, or -1 when it was never interned.
    int Find(std::string_view name) const;
    // The name of an id; empty for an id never handed out.
    std::string NameOf(int id) const;
    int size() const;

    // The table of shader property names (Shader::PropertyToID).
    static NameTable& Properties();

private:
    mutable std::mutex lock_;
    std::deque<std::string> names_;  // stable addresses: the map's keys view them
    std::unordered_map<std::string_view, int> ids_;
};

}  // namespace Platform
