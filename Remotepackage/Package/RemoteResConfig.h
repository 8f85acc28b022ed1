#pragma once
// The package catalogue ("ABConfig.bytes"): every remote package, the bundle path -> package map,
// and a tree of named package groups. Takes no locks: once loaded it is only read.
//
//   auto config = RemoteResConfig::From(bytes);        // a bad file throws, no catalogue made
//   auto pkg = config->GetRemotePackageByABName("ui/main");
//   std::vector<uint8_t> out = config->ToBytes();
//
// Read errors: Platform::BinaryFormatError (early end, bad length or UTF-8) or
// RemotePackageException (kind, duplicate bundle, group index, nesting past 64 levels).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Remotepackage/Package/PackageInfo.h"

namespace Remotepackage {

class RemoteResConfig;

using PackageIndex = std::unordered_map<const PackageInfo*, size_t>;

class PackageGroupInfo {
public:
    explicit PackageGroupInfo(RemoteResConfig* root) : rootConfig(root) {}

    RemoteResConfig* rootConfig;
    std::string Name;
    std::vector<std::shared_ptr<PackageInfo>> AbList;  // catalogue packages, file order
    std::vector<std::shared_ptr<PackageGroupInfo>> Children;

    std::shared_ptr<PackageGroupInfo> AddGroup(const std::string& name);
    void RemoveGroup(const std::string& name);
    std::shared_ptr<PackageGroupInfo> GetGroup(const std::string& name) const;

    // "未找到package索引" for a package not in the catalogue's list.
    void Serialize(Platform::BinaryWriter& writer) const;
    void Deseiralize(Platform::BinaryReader& reader);
    void Serialize(std::string& builder, const std::string& tabStr) const;

private:
    friend class RemoteResConfig;
    void Serialize(Platform::BinaryWriter& writer, const PackageIndex& index) const;
    void Serialize(std::string& builder, const std::string& tabStr, const PackageIndex& index) const;
    void Deseiralize(Platform::BinaryReader& reader, int depth);
};

class RemoteResConfig {
public:
    using Map = std::unordered_map<std::string, std::shared_ptr<PackageInfo>>;
    using List = std::vector<std::shared_ptr<PackageInfo>>;

    // Group records nest at most this deep.
    static constexpr int kMaxGroupDepth = 64;

    RemoteResConfig() = default;
    RemoteResConfig(const RemoteResConfig&) = delete;
    RemoteResConfig& operator=(const RemoteResConfig&) = delete;

    static std::shared_ptr<RemoteResConfig> From(const std::vector<uint8_t>& bytes);

    std::vector<uint8_t> ToBytes() const;
    // At the stream's position; the stream stays open. Null: ArgumentNullException "stream".
    void ToStream(Platform::Stream* stream) const;
    // Counts over their fields are refused (InvalidOperationException naming the count).
    void Serialize(Platform::BinaryWriter& writer) const;
    // Replaces this catalogue's content only when the whole file has been read.
    void Deseiralize(Platform::BinaryReader& reader);
    std::string ToString() const;

    std::vector<std::shared_ptr<PackageGroupInfo>> Children;

    // Null until the first package arrives.
    const Map* PackageMap() const { return packageMap.get(); }
    const List* PackageList() const { return packageList.get(); }

    // Null when there is no list or the index is past it.
    std::shared_ptr<PackageInfo> GetRemotePackage(uint16_t index) const;
    std::shared_ptr<PackageInfo> GetRemotePackageByABName(const std::string& abName) const;
    // Appends and maps every bundle path (a mapped one: ArgumentException naming it; the package
    // stays listed with its earlier paths mapped). Does not set Id.
    std::shared_ptr<PackageInfo> AddRemotePackage(std::shared_ptr<PackageInfo> packageInfo);

    std::shared_ptr<PackageGroupInfo> AddGroup(const std::string& name);
    void RemoveGroup(const std::string& name);
    std::shared_ptr<PackageGroupInfo> GetGroup(const std::string& name) const;

    // Package -> its position in the list, by identity.
    PackageIndex IndexPackages() const;

private:
    std::unique_ptr<Map> packageMap;
    std::unique_ptr<List> packageList;
};

}  // namespace Remotepackage
