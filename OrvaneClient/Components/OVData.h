#pragma once
// A bag of named values of any type. A value reads back as the C++ type it was stored as.
#include <any>
#include <string>
#include <unordered_map>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneClient {

class OVData {
public:
    std::unordered_map<std::string, std::any> Container;

    virtual ~OVData() = default;

    // The value stored under name; T{} when the stored value is empty (none).
    // KeyNotFoundException for a name not stored, InvalidCastException for a value of another type.
    template <typename T>
    T Get(const std::string& name) const {
        auto it = Container.find(name);
        if (it == Container.end())
            throw OrvaneEngineCore::KeyNotFoundException("The given key '" + name + "' was not present in the dictionary.");
        if (!it->second.has_value()) return T{};
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        throw OrvaneEngineCore::InvalidCastException("Specified cast is not valid.");
    }
};

// The data a network view carries.
class NetViewData : public OVData {};

}  // namespace OrvaneClient
