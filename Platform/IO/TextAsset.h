#pragma once
// An asset of bytes (text or binary) as a bundle or the resource store hands it out, named with
// the asset's own name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Scene/Object.h"

namespace Platform {

class TextAsset : public Object {
public:
    TextAsset(std::string assetName, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { name = std::move(assetName); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

    // Unloading with its bundle: the bytes are freed and every Ref to it reads false.
    void Release() { DestroyAsset(*this); }

protected:
    void ReleaseAssetData() override { std::vector<uint8_t>().swap(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};
ORVANE_REFLECT(TextAsset) { b.NoFactory(); }  // text assets come from bundles and resources only

}  // namespace Platform
