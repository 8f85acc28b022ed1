/*
 * Turns a package catalogue into its binary form and back, prints it as indented text, and answers
 * lookups by position, bundle path or group name. Groups do not store packages by path: they store
 * each package's position in the catalogue's list, so packages are written and read before groups.
 * Saving builds one pointer-to-position index and passes it down the group tree. Loading goes the
 * other way, as each group reaches the list through its root pointer, so the new list must be in
 * place before the first group is read.
 */
#include "Remotepackage/Package/RemoteResConfig.h"

#include <algorithm>

#include "Platform/IO/MemoryStream.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Package/TextForm.h"

namespace Remotepackage {

using namespace TextForm;

namespace {

constexpr char kIndexNotFound[] = "未找到package索引";
// The smallest records the reader can meet, to bound counts by the bytes left.
constexpr int64_t kMinPackageRecord = 1 + 1 + 4 + 4 + 4;
// A group with an empty name, no packages and no children still takes one byte for the name and
// two 32-bit counts, 9 bytes in all. A claim of 20 groups therefore needs at least 180 bytes.
constexpr int64_t kMinGroupRecord = 1 + 4 + 4;

// The file's kind byte of a package class, and the class of a kind byte.
uint8_t KindOf(const PackageInfo& p) {
    // The numbers here must match those in MakeOfKind, which picks the class to create from this
    // byte when the file is read back.
    if (dynamic_cast<const MultiABPackageInfo*>(&p)) return 1;
    if (dynamic_cast<const SingleABPackageInfo*>(&p)) return 0;
    throw InvalidOperationException("package " + p.Path + " is of no catalogue kind");
}

std::shared_ptr<PackageInfo> MakeOfKind(uint8_t kind) {
    switch (kind) {
        case 0: return std::make_shared<SingleABPackageInfo>();
        case 1: return std::make_shared<MultiABPackageInfo>();
        default: throw RemotePackageException("package kind " + std::to_string(kind) + " is neither 0 nor 1");
    }
}

// Any kind but 1 gets the single-bundle name; the caller passes what KindOf returned, so only 0
// and 1 arrive.
const std::string& TypeNameOf(uint8_t kind) {
    return kind == 1 ? Platform::Reflect::RefOf<MultiABPackageInfo>().name : Platform::Reflect::RefOf<SingleABPackageInfo>().name;
}

// Looks up by object identity, not by content: a copy of a listed package with the same path is
// not found and throws.
size_t IndexOf(const PackageIndex& index, const PackageInfo* p) {
    auto it = index.find(p);
    if (it == index.end()) throw RemotePackageException(kIndexNotFound);
    return it->second;
}

// Guards the narrowing casts that follow its calls: 65535 passes and 65536 throws, where the cast
// alone would have written 0.
void CheckCount16(size_t count, const char* what) {
    if (count > 0xFFFF)
        throw InvalidOperationException(std::string(what) + " " + std::to_string(count) + " does not fit 16 bits");
}

// Returns the first match in list order. NewGroup does not refuse a name already in use, so a
// later group of the same name stays hidden behind the first.
template <typename List>
auto FindGroup(const List& list, const std::string& name) -> typename List::value_type {
    for (const auto& g : list)
        if (g->Name == name) return g;
    return nullptr;
}

// The new group keeps a bare pointer to the catalogue, so it must not be serialized or filled once
// that catalogue is gone.
template <typename List>
std::shared_ptr<PackageGroupInfo> NewGroup(List& list, RemoteResConfig* root, const std::string& name) {
    auto g = std::make_shared<PackageGroupInfo>(root);
    g->Name = name;
    list.push_back(g);
    return g;
}

// Takes out every direct child with this name, not just the first; deeper levels are left alone,
// and an unknown name changes nothing.
template <typename List>
void RemoveGroups(List& list, const std::string& name) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& g) { return g->Name == name; }), list.end());
}

}  // namespace

// ---- groups

std::shared_ptr<PackageGroupInfo> PackageGroupInfo::AddGroup(const std::string& name) {
    return NewGroup(Children, rootConfig, name);
}

void PackageGroupInfo::RemoveGroup(const std::string& name) { RemoveGroups(Children, name); }

std::shared_ptr<PackageGroupInfo> PackageGroupInfo::GetGroup(const std::string& name) const {
    return FindGroup(Children, name);
}

void PackageGroupInfo::Serialize(Platform::BinaryWriter& writer) const {
    // Without a root the index is empty, so a group that holds packages throws while one without
    // them can still be written.
    Serialize(writer, rootConfig ? rootConfig->IndexPackages() : PackageIndex{});
}

void PackageGroupInfo::Serialize(Platform::BinaryWriter& writer, const PackageIndex& index) const {
    writer.Write(std::string_view(Name));
    writer.Write(static_cast<int32_t>(AbList.size()));
    for (const auto& p : AbList) {
        size_t i = IndexOf(index, p.get());
        // The group's own count has 32 bits but each position has 16, so it is the position that
        // needs the check.
        CheckCount16(i, "package index");
        writer.Write(static_cast<uint16_t>(i));
    }
    writer.Write(static_cast<int32_t>(Children.size()));
    for (const auto& c : Children) c->Serialize(writer, index);
}

// Counting starts at 1 for the group it is called on, so with a limit of 64 the 64th level is read
// and the 65th throws. This keeps the file from deciding how deep the recursion goes.
void PackageGroupInfo::Deseiralize(Platform::BinaryReader& reader) { Deseiralize(reader, 1); }

void PackageGroupInfo::Deseiralize(Platform::BinaryReader& reader, int depth) {
    if (depth > RemoteResConfig::kMaxGroupDepth)
        throw RemotePackageException("groups nested deeper than " + std::to_string(RemoteResConfig::kMaxGroupDepth) + " levels");
    Name = reader.ReadString();
    int32_t m = reader.ReadInt32();
    // Each position takes 2 bytes. The check has to precede the reserve below, where a negative
    // count cast to size_t would become a huge one.
    reader.CheckCount(m, 2, "group package count");
    const auto* list = rootConfig ? rootConfig->PackageList() : nullptr;
    // With no root or no list this is 0, so any position is refused and the list pointer is never
    // dereferenced.
    const size_t known = list ? list->size() : 0;
    AbList.clear();
    AbList.reserve(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        uint16_t idx = reader.ReadUInt16();
        if (idx >= known)
            throw RemotePackageException("group " + Name + ": package index " + std::to_string(idx) + " of " +
                                         std::to_string(known) + " packages");
        AbList.push_back((*list)[idx]);
    }
    int32_t c = reader.ReadInt32();
    reader.CheckCount(c, kMinGroupRecord, "child group count");
    Children.clear();
    Children.reserve(static_cast<size_t>(c));
    for (int32_t i = 0; i < c; ++i) {
        auto child = std::make_shared<PackageGroupInfo>(rootConfig);
        // The child reads its whole subtree before returning, which leaves the reader at the next
        // sibling.
        child->Deseiralize(reader, depth + 1);
        Children.push_back(std::move(child));
    }
}

void PackageGroupInfo::Serialize(std::string& builder, const std::string& tabStr) const {
    Serialize(builder, tabStr, rootConfig ? rootConfig->IndexPackages() : PackageIndex{});
}

void PackageGroupInfo::Serialize(std::string& b, const std::string& t, const PackageIndex& index) const {
    Line(b, t, Member("Name") + Quoted(Name) + ",");
    Line(b, t, Member("AbList") + "[");
    const std::string t1 = t + "\t", t2 = t1 + "\t";
    for (size_t i = 0; i < AbList.size(); ++i) {
        Line(b, t1, "{");
        // Positions are printed as they are, without the 16-bit limit of the binary form; a
        // package outside the list still throws.
        Line(b, t2, Member("idx") + std::to_string(IndexOf(index, AbList[i].get())) + ",");
        Line(b, t2, Member("path") + Quoted(AbList[i]->Path));
        Line(b, t1, i + 1 < AbList.size() ? "}," : "}");
    }
    Line(b, t, "],");
    Line(b, t, Member("Children") + "{");
    for (const auto& c : Children) c->Serialize(b, t1, index);
    Line(b, t, "}");
}

// ---- the catalogue

std::shared_ptr<RemoteResConfig> RemoteResConfig::From(const std::vector<uint8_t>& bytes) {
    Platform::MemoryStream stream(bytes);
    Platform::BinaryReader reader(stream);
    auto config = std::make_shared<RemoteResConfig>();
    config->Deseiralize(reader);
    return config;
}

std::vector<uint8_t> RemoteResConfig::ToBytes() const {
    Platform::MemoryStream stream;
    Platform::BinaryWriter writer(stream);
    Serialize(writer);
    return stream.ToArray();
}

void RemoteResConfig::ToStream(Platform::Stream* stream) const {
    if (!stream) throw ArgumentNullException("stream");
    Platform::BinaryWriter writer(*stream);
    Serialize(writer);
}

// Keys are bare pointers, so the result holds only while the list is unchanged. A package listed
// at positions 2 and 5 is indexed as 2.
PackageIndex RemoteResConfig::IndexPackages() const {
    PackageIndex index;
    if (!packageList) return index;
    index.reserve(packageList->size());
    for (size_t i = 0; i < packageList->size(); ++i) index.emplace((*packageList)[i].get(), i);  // the first position wins
    return index;
}

void RemoteResConfig::Serialize(Platform::BinaryWriter& writer) const {
    writer.Write(static_cast<uint16_t>(packageMap ? packageMap->size() : 0));  // a capacity only: its low 16 bits
    // No list is written as a count of 0, so it reads back as an empty list rather than a null
    // one.
    if (!packageList) {
        writer.Write(static_cast<uint16_t>(0));
    } else {
        CheckCount16(packageList->size(), "package count");
        writer.Write(static_cast<uint16_t>(packageList->size()));
        for (const auto& p : *packageList) {
            writer.Write(KindOf(*p));
            p->Serialize(writer);
        }
    }
    CheckCount16(Children.size(), "top-level group count");
    writer.Write(static_cast<uint16_t>(Children.size()));
    // Built once here and shared by the whole tree; the public group overload would rebuild it for
    // each top-level group.
    const PackageIndex index = IndexPackages();
    for (const auto& g : Children) g->Serialize(writer, index);
}

void RemoteResConfig::Deseiralize(Platform::BinaryReader& reader) {
    // Read into a fresh catalogue's parts; this one changes only once all of it has been read.
    uint16_t bundles = reader.ReadUInt16();
    auto map = std::make_unique<Map>();
    // The stored number is only a hint, so the bytes left cap it: a hint of 65535 with 98 bytes
    // left reserves 98.
    map->reserve(std::min<int64_t>(bundles, reader.Remaining()));
    uint16_t n = reader.ReadUInt16();
    // The smallest record is 14 bytes, so 10 packages need at least 140 bytes still unread.
    reader.CheckCount(n, kMinPackageRecord, "package count");
    auto list = std::make_unique<List>();
    list->reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
        auto p = MakeOfKind(reader.ReadByte());
        // The id is the position in this file, so the same package may have another id in another
        // catalogue.
        p->Id = i;
        p->Deseiralize(reader);
        list->push_back(p);
        for (int32_t k = 0, count = p->AbCount(); k < count; ++k) {
            const std::string& ab = p->GetAbPathByIndex(k);
            // The emplace fails on a path already present, whether another package or this same
            // one listed it, and the whole file is refused.
            if (!map->emplace(ab, p).second)
                throw RemotePackageException("bundle " + ab + " of package " + std::to_string(i) + " is already mapped");
        }
    }

    // Swapped in before the groups are read because they resolve positions through this
    // catalogue's list. The locals now hold the old content, ready for the catch block.
    std::swap(packageMap, map);
    std::swap(packageList, list);
    try {
        uint16_t g = reader.ReadUInt16();
        reader.CheckCount(g, kMinGroupRecord, "top-level group count");
        std::vector<std::shared_ptr<PackageGroupInfo>> groups;
        groups.reserve(g);
        for (uint16_t i = 0; i < g; ++i) {
            auto group = std::make_shared<PackageGroupInfo>(this);
            group->Deseiralize(reader);
            groups.push_back(std::move(group));
        }
        // Reached only when every group has been read, so a failure above leaves the old groups
        // untouched and the catch block has just the map and list to restore.
        Children = std::move(groups);
    } catch (...) {
        std::swap(packageMap, map);  // the previous content back
        std::swap(packageList, list);
        throw;
    }
}

std::string RemoteResConfig::ToString() const {
    const PackageIndex index = IndexPackages();
    std::string b;
    Line(b, "", "{");
    Line(b, "\t", Member("packageMap") + "[");
    if (packageList) {
        for (size_t i = 0; i < packageList->size(); ++i) {
            const auto& p = (*packageList)[i];
            // A package of neither catalogue kind throws here too, just as in the binary form.
            uint8_t kind = KindOf(*p);
            Line(b, "\t\t", "{");
            Line(b, "\t\t\t", Member("index") + Quoted(std::to_string(i)) + ",");
            Line(b, "\t\t\t", Member("type") + Quoted(std::to_string(kind)) + ",");
            Line(b, "\t\t\t", Member("typeName") + Quoted(TypeNameOf(kind)) + ",");
            p->Serialize(b, "\t\t\t");
            Line(b, "\t\t", i + 1 < packageList->size() ? "}," : "}");
        }
    }
    Line(b, "\t", "],");
    Line(b, "\t", Member("Children") + "{");
    for (size_t i = 0; i < Children.size(); ++i) {
        Line(b, "\t\t", Quoted(Children[i]->Name) + ":{");
        Children[i]->Serialize(b, "\t\t\t", index);
        Line(b, "\t\t", i + 1 < Children.size() ? "}," : "}");
    }
    Line(b, "\t", "}");
    b += "}";
    return b;
}

std::shared_ptr<PackageInfo> RemoteResConfig::GetRemotePackage(uint16_t index) const {
    if (!packageList || index >= packageList->size()) return nullptr;
    return (*packageList)[index];
}

// The path must match exactly. Null means either that the bundle is unknown or that there is no
// map yet.
std::shared_ptr<PackageInfo> RemoteResConfig::GetRemotePackageByABName(const std::string& abName) const {
    if (!packageMap) return nullptr;
    auto it = packageMap->find(abName);
    return it == packageMap->end() ? nullptr : it->second;
}

std::shared_ptr<PackageInfo> RemoteResConfig::AddRemotePackage(std::shared_ptr<PackageInfo> packageInfo) {
    if (!packageInfo) throw ArgumentNullException("packageInfo");
    if (!packageList) packageList = std::make_unique<List>();
    if (!packageMap) packageMap = std::make_unique<Map>();
    packageList->push_back(packageInfo);
    for (int32_t k = 0, count = packageInfo->AbCount(); k < count; ++k) {
        const std::string& ab = packageInfo->GetAbPathByIndex(k);
        // Listing comes first and mapping stops at the first clash: with bundles a, b and c where
        // b is already taken, a leads to this package, b keeps its old owner and c is not mapped.
        if (!packageMap->emplace(ab, packageInfo).second)
            throw ArgumentException("An item with the same key has already been added. Key: " + ab);
    }
    return packageInfo;
}

std::shared_ptr<PackageGroupInfo> RemoteResConfig::AddGroup(const std::string& name) {
    return NewGroup(Children, this, name);
}

// Only the grouping goes; the packages stay in the list and can still be found by bundle path.
void RemoteResConfig::RemoveGroup(const std::string& name) { RemoveGroups(Children, name); }

std::shared_ptr<PackageGroupInfo> RemoteResConfig::GetGroup(const std::string& name) const { return FindGroup(Children, name); }

}  // namespace Remotepackage
