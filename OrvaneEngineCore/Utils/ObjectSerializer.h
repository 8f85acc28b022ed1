#pragma once
// The object serialiser behind OVUtils' pass-through: a schema codec over types described to
// the registry. The bytes hold only values, in the fields' declaration order; what is built
// from them is decided by the declared types (the bound root type, the fields' types), never
// by a name found in the data. Only what may be absent (object references, optional texts)
// carries a presence byte. Reading is bounds-checked and depth-capped.
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

class ObjectSerializer {
public:
    // The root type that reading builds (the "binder").
    void Binder(const Platform::Reflect::TypeInfo* root) { binder_ = root; }
    const Platform::Reflect::TypeInfo* Binder() const { return binder_; }

    // Appends the object's fields, read as its own type.
    void Serialize(std::vector<uint8_t>& out, const Platform::Reflect::ObjectRef& obj) const;
    // Builds an object of the bound type; BrokenDataException on bytes that do not fit it.
    Platform::Reflect::ObjectRef Deserialize(std::span<const uint8_t> bytes) const;

    static constexpr int kMaxDepth = 64;

private:
    const Platform::Reflect::TypeInfo* binder_ = nullptr;
};

}  // namespace OrvaneEngineCore
