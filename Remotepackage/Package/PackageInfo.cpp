/*
 * Writes and reads the catalogue record of one package in binary form and renders the same record
 * as text. The binary form carries no field names, so a reader must take the fields in the order
 * its writer put them. A package of several bundles adds its bundle list after the shared fields
 * in the binary form, but before them in the text form.
 */
#include "Remotepackage/Package/PackageInfo.h"

#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Package/TextForm.h"

namespace Remotepackage {

using namespace TextForm;

void PackageInfo::Serialize(Platform::BinaryWriter& writer) const {
    writer.Write(std::string_view(Path));
    writer.Write(Crc);
    writer.Write(Size);
    writer.Write(Priority);
}

void PackageInfo::Deseiralize(Platform::BinaryReader& reader) {
    Path = reader.ReadString();
    Crc = reader.ReadUInt32();
    Size = reader.ReadInt32();
    Priority = reader.ReadInt32();
}

void PackageInfo::Serialize(std::string& builder, const std::string& tabStr) const { SerializeFields(builder, tabStr); }

void PackageInfo::SerializeFields(std::string& b, const std::string& t) const {
    Line(b, t, Member("Path") + Quoted(Path) + ",");
    Line(b, t, Member("Crc") + Quoted(std::to_string(Crc)) + ",");
    Line(b, t, Member("Size") + std::to_string(Size) + ",");
    Line(b, t, Member("Priority") + std::to_string(Priority));
}

bool PackageInfo::ContainsAb(std::string_view abPath) const {
    for (int32_t i = 0, n = AbCount(); i < n; ++i)
        if (GetAbPathByIndex(i) == abPath) return true;
    return false;
}

const std::string& MultiABPackageInfo::GetAbPathByIndex(int32_t index) const {
    // The negative test comes first, so the cast to size_t never sees a negative index.
    if (index < 0 || static_cast<size_t>(index) >= ablist_.size()) throw ArgumentOutOfRangeException("index");
    return ablist_[static_cast<size_t>(index)];
}

void MultiABPackageInfo::Serialize(Platform::BinaryWriter& writer) const {
    // Checked before the first write, so a refused package leaves nothing in the writer. A list of
    // 65,536 would otherwise be cast to a count of 0.
    if (ablist_.size() > 0xFFFF)
        throw InvalidOperationException("bundle count " + std::to_string(ablist_.size()) + " of package " + Path +
                                        " does not fit 16 bits");
    PackageInfo::Serialize(writer);
    writer.Write(static_cast<uint16_t>(ablist_.size()));
    for (const auto& ab : ablist_) writer.Write(std::string_view(ab));
}

void MultiABPackageInfo::Deseiralize(Platform::BinaryReader& reader) {
    PackageInfo::Deseiralize(reader);
    uint16_t n = reader.ReadUInt16();
    reader.CheckCount(n, 1, "bundle count");
    std::vector<std::string> list;
    list.reserve(n);
    for (uint16_t i = 0; i < n; ++i) list.push_back(reader.ReadString());
    // Replaced only after the last path was read, so a read that throws keeps the old list.
    ablist_ = std::move(list);
}

void MultiABPackageInfo::Serialize(std::string& b, const std::string& t) const {
    Line(b, t, Member("AbList") + "[");
    const std::string inner = t + "\t";
    // The comma goes between elements: with two bundles, i = 0 gives 1 < 2 and a comma, i = 1
    // gives 2 < 2 and none.
    for (size_t i = 0; i < ablist_.size(); ++i) Line(b, inner, Quoted(ablist_[i]) + (i + 1 < ablist_.size() ? "," : ""));
    Line(b, t, "],");
    SerializeFields(b, t);
}

}  // namespace Remotepackage
