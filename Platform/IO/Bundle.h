#pragma once
// Asset bundles, format 1 (docs/assets.md): a zip whose first entry, stored, is the index
// "bundle.json", then one entry per asset in index order and nothing else. Every check of a
// bundle's bytes (sizes, counts, caps before anything is allocated, names, kinds, sprites) is made
// in BundleIndex::Read, the one reader of the format; the packer writes through BundleIndex too.
// Assets decode by kind (AssetKinds) when first loaded, each read CRC-checked; names inside a
// bundle are lookups only, never file paths.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Graphics/Sprite.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/AssetRequest.h"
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
    std::string kind;   // a kind of AssetKinds that fits the path's extension: "text"
    std::string entry;  // the zip entry holding its bytes
    uint64_t size = 0;
    uint32_t crc32 = 0;
    std::optional<std::vector<SpriteSpec>> sprites;  // a texture's, when listed
};

struct BundleIndex {
    static constexpr int kFormat = 1;
    static constexpr const char* kEntryName = "bundle.json";
    static constexpr uint64_t kMaxIndexBytes = 16u << 20;
    static constexpr size_t kMaxAssets = 65536;
    static constexpr size_t kMaxPathBytes = 1024;
    static constexpr uint64_t kMaxAssetBytes = 256u << 20;

    // The cap on one asset's size, kMaxAssetBytes unless set (tests, smaller devices).
    static uint64_t MaxAssetBytes();
    static void SetMaxAssetBytes(uint64_t bytes);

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
    std::string kind;  // "" for the kind of the path's extension
    std::vector<uint8_t> bytes;
    std::optional<std::vector<SpriteSpec>> sprites{};  // a texture's; none: one named as the asset
};

class Bundle {
public:
    // A bundle of these assets in this order: the index stored first, the assets deflated under
    // their paths. BundleError when an asset breaks a rule of the format or its bytes do not
    // decode as its kind (templates and records, whose types the game registers, only as JSON).
    static std::vector<uint8_t> Pack(const std::string& name, std::vector<BundleSource> assets);

    // The bundle, or null with one error line "Bundle: <file>: <why>" (the reason also in *error).
    static std::shared_ptr<Bundle> LoadFromFile(const std::filesystem::path& path, std::string* error = nullptr);
    static std::shared_ptr<Bundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string* error = nullptr);
    // The file opened now, handed out by a request done FaultInjector's latency frames later.
    static std::shared_ptr<BundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);

    const std::string& name() const { return index_.name; }
    const std::vector<BundleAsset>& assets() const { return index_.assets; }

    // Whether an asset has this path or short name, ASCII case ignored.
    bool Contains(std::string_view name) const;
    // Every asset's path, in index order.
    std::vector<std::string> GetAllAssetNames() const;

    // The asset of that path or short name (case ignored), decoded once and the same object until
    // Unload; null with an error line "Bundle: <file>: asset "<path>": <why>" when it is not there,
    // its bytes fail their CRC or do not decode, or the bundle is unloaded.
    std::shared_ptr<Object> LoadAsset(std::string_view name, std::string* error = nullptr);
    std::shared_ptr<AssetRequest> LoadAssetAsync(std::string_view name);
    // Every asset that loads, in index order; one that fails is logged and left out (its reason
    // in *error, the first one's when several fail).
    std::vector<std::shared_ptr<Object>> LoadAllAssets(std::string* error = nullptr);
    // Every sprite of the bundle's textures, in index order, each texture's in listed order.
    std::vector<std::shared_ptr<Sprite>> LoadAllSprites(std::string* error = nullptr);
    std::shared_ptr<AssetRequest> LoadAllSpritesAsync();

    // Closes the archive; with true every object loaded from it is destroyed too (its Refs read
    // false, its data is freed).
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const { return !zip_; }

    // Tests: requests answered `frames` after they were made (1 by default); opens refused as a
    // damaged file would be; requests that finish with nothing.
    class FaultInjector {
    public:
        static void LatencyFrames(int frames);
        static void FailOpens(bool fail);
        static void FailRequests(bool fail);
        static void Reset();
    };

private:
    Bundle(std::string label, ZipArchive zip, BundleIndex index);
    static std::shared_ptr<Bundle> Open(std::string label, const std::function<ZipArchive()>& open, std::string* error);
    // The asset's index, or -1.
    int Find(std::string_view name) const;
    // The decoded asset at index i; nothing when it fails (logged, the reason in *error).
    const LoadedAsset* LoadAt(size_t i, std::string* error);
    void Refused(const std::string& why, std::string* error) const;

    std::string label_;
    std::unique_ptr<ZipArchive> zip_;
    BundleIndex index_;
    std::unordered_map<std::string, size_t> byPath_, byName_;  // names ASCII lower-cased
    std::vector<std::optional<LoadedAsset>> loaded_;
};

}  // namespace Platform
