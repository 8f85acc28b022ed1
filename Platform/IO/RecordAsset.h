#pragma once
// A record asset (".asset"): one record of a type registered with Resources::RegisterRecord, in
// the file {"type": "<registered type name>", "record": {...the record's JSON...}}.
#include <memory>
#include <string>
#include <typeindex>

#include "Platform/Scene/Object.h"

namespace Platform {

class RecordAsset : public Object {
public:
    RecordAsset(std::string typeName, std::type_index type, std::shared_ptr<void> record)
        : typeName_(std::move(typeName)), type_(type), record_(std::move(record)) {}

    const std::string& typeName() const { return typeName_; }
    // The record when it is a T, else null.
    template <typename T>
    std::shared_ptr<T> Get() const {
        return type_ == std::type_index(typeid(T)) ? std::static_pointer_cast<T>(record_) : nullptr;
    }

protected:
    void ReleaseAssetData() override { record_.reset(); }

private:
    std::string typeName_;
    std::type_index type_;
    std::shared_ptr<void> record_;
};
ORVANE_REFLECT(RecordAsset) { b.NoFactory(); }

}  // namespace Platform
