#pragma once
// Asset bundles, format 1 (docs/assets.md): a zip whose first entry, stored, is the index
// "bundle.json", then one entry per asset in index order and nothing else. Every check of a
// bundle's bytes (sizes, counts, caps before anything is allocated, names, kinds) is made in
// BundleIndex::Read, the one reader of the format; the packer writes through BundleIndex too.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/IO/TextAsset.h"
#include "Platform/IO/ZipArchive.h"

namespace Platform {

class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BundleAsset {
    std::string path;   // lower case, with extension: "assets/code/game.bytes"
    std::string name;   // the asset's own name, its case kept: "Game"
    std::string kind;   // "text"
    std::string entry;  // the zip entry holding its bytes
    uint64_t size = 0;
    uint32_t crc32 = 0;
};

struct BundleIndex {
    static constexpr int kFormat = 1;
    static constexpr const char* kEntryName = "bundle.json";
    static constexpr uint64_t kMaxIndexBytes = 16u << 20;
    static constexpr size_t kMaxAssets = 65536;
    static constexpr size_t kMaxPathBytes = 1024;
    static constexpr uint64_t kMaxAssetBytes = 256u << 20;

    std::string name;
    std::vector<BundleAsset> assets;

    // The index of an open archive, every rule of the format checked; BundleError naming the
    // member or entry at fault.
    static BundleIndex Read(const ZipArchive& zip);
    // The index text as the packer stores it.
    std::string ToJson() const;
    // Whether a path has the form the format requires (lower case, an extension, relative).
    static bool IsAssetPath(std::string_view path);
};

// One asset to pack: its bytes and where and how the index lists it.
struct BundleSource {
    std::string path;
    std::string name;
    std::string kind = "text";
    std::vector<uint8_t> bytes;
};

class Bundle {
public:
    // A bundle of these assets in this order: the index stored first, the assets deflated under
    // their paths. BundleError when an asset breaks a rule of the format.
    static std::vector<uint8_t> Pack(const std::string& name, std::vector<BundleSource> assets);

    // The bundle, or null with one error line "Bundle: <file>: <why>" (the reason also in *error).
    static std::shared_ptr<Bundle> LoadFromFile(const std::filesystem::path& path, std::string* error = nullptr);
    static std::shared_ptr<Bundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string* error = nullptr);

    const std::string& name() const { return index_.name; }
    const std::vector<BundleAsset>& assets() const { return index_.assets; }

    // Every asset in index order, each CRC-checked. Nothing (and an error line, the reason in
    // *error) when one fails or the bundle is unloaded.
    std::vector<std::shared_ptr<TextAsset>> LoadAllAssets(std::string* error = nullptr);

    // Closes the archive; with true the assets loaded from it are released too.
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const { return !zip_; }

private:
    Bundle(std::string label, ZipArchive zip, BundleIndex index);
    static std::shared_ptr<Bundle> Open(std::string label, const std::function<ZipArchive()>& open, std::string* error);

    std::string label_;
    std::unique_ptr<ZipArchive> zip_;
    BundleIndex index_;
    std::vector<std::weak_ptr<TextAsset>> loaded_;
};

}  // namespace Platform
