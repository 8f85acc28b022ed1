#pragma once
// One remote package of the catalogue: its path on the server and in the cache, size, CRC-32 (in
// the byte-swapped form PackageUtils::StreamCrc gives), priority, and the bundles it carries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Platform/Reflect/Reflect.h"

namespace Remotepackage {

class PackageInfo {
public:
    virtual ~PackageInfo() = default;

    int32_t Id = 0;  // position in the catalogue's list; set by the reader
    std::string Path;
    int32_t Size = 0;
    int32_t Priority = 0;
    uint32_t Crc = 0;

    virtual int32_t AbCount() const = 0;
    // A container of several bundles.
    virtual bool Packed() const = 0;
    virtual const std::string& GetAbPathByIndex(int32_t index) const = 0;
    // File form: Path, Crc, Size, Priority.
    virtual void Serialize(Platform::BinaryWriter& writer) const;
    // Text form for logs, each line starting with `tabStr`.
    virtual void Serialize(std::string& builder, const std::string& tabStr) const;
    virtual void Deseiralize(Platform::BinaryReader& reader);

    bool ContainsAb(std::string_view abPath) const;

protected:
    void SerializeFields(std::string& builder, const std::string& tabStr) const;
};

// One bundle: the bundle path is the package path.
class SingleABPackageInfo : public PackageInfo {
public:
    int32_t AbCount() const override { return 1; }
    bool Packed() const override { return false; }
    const std::string& GetAbPathByIndex(int32_t) const override { return Path; }
};

// Several bundles packed into one file.
class MultiABPackageInfo : public PackageInfo {
public:
    // Never null: an unset list is empty.
    const std::vector<std::string>& AbList() const { return ablist_; }
    void AbList(std::vector<std::string> list) { ablist_ = std::move(list); }

    int32_t AbCount() const override { return static_cast<int32_t>(ablist_.size()); }
    bool Packed() const override { return true; }
    // Outside 0 to AbCount() - 1: ArgumentOutOfRangeException.
    const std::string& GetAbPathByIndex(int32_t index) const override;
    // Then the u16 bundle count and each bundle path; over 65,535 bundles is refused.
    void Serialize(Platform::BinaryWriter& writer) const override;
    void Serialize(std::string& builder, const std::string& tabStr) const override;
    void Deseiralize(Platform::BinaryReader& reader) override;

private:
    std::vector<std::string> ablist_;
};

ORVANE_REFLECT(PackageInfo) {}
ORVANE_REFLECT(SingleABPackageInfo) { b.template Base<PackageInfo>(); }
ORVANE_REFLECT(MultiABPackageInfo) { b.template Base<PackageInfo>(); }

}  // namespace Remotepackage
