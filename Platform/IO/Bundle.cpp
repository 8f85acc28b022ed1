#include "Platform/IO/Bundle.h"

#include <zlib.h>

#include <set>

#include "Platform/IO/SafePath.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw BundleError(why); }

const Json& Member(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(where + key + ": missing");
    return *it;
}

std::string Text(const Json& object, const char* key, const std::string& where, size_t maxBytes) {
    const Json& v = Member(object, key, where);
    if (!v.is_string()) Refuse(where + key + ": not a text");
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty()) Refuse(where + key + ": empty");
    if (s.size() > maxBytes) Refuse(where + key + ": longer than " + std::to_string(maxBytes) + " bytes");
    return s;
}

uint64_t Unsigned(const Json& object, const char* key, const std::string& where, uint64_t max) {
    const Json& v = Member(object, key, where);
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
        Refuse(where + key + ": not a whole number of at least 0");
    auto n = v.get<uint64_t>();
    if (n > max) Refuse(where + key + ": " + std::to_string(n) + " is over " + std::to_string(max));
    return n;
}

}  // namespace

bool BundleIndex::IsAssetPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathBytes) return false;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg)
            if ((c >= 'A' && c <= 'Z') || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
        if (end == std::string_view::npos) {
            size_t dot = seg.rfind('.');
            return dot != std::string_view::npos && dot > 0 && dot + 1 < seg.size();
        }
        start = end + 1;
    }
}

BundleIndex BundleIndex::Read(const ZipArchive& zip) {
    const auto& entries = zip.entries();
    if (entries.empty()) Refuse("no entries");
    const ZipEntry& first = entries[0];
    if (first.name != kEntryName) Refuse("the first entry is \"" + SafePath::Printable(first.name) + "\", not " + kEntryName);
    if (first.kind != ZipEntryKind::File || !first.stored) Refuse(std::string(kEntryName) + ": not a stored file");
    std::vector<uint8_t> text;
    try {
        text = zip.Read(0, kMaxIndexBytes);
    } catch (const ZipError& e) {
        Refuse(e.what());
    }
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) Refuse(std::string(kEntryName) + ": not a JSON object");
    const std::string at = std::string(kEntryName) + ": ";

    uint64_t format = Unsigned(j, "format", at, UINT32_MAX);
    if (format != kFormat) Refuse(at + "format " + std::to_string(format) + " is not known (this reader knows 1)");
    BundleIndex index;
    index.name = Text(j, "name", at, kMaxPathBytes);
    const Json& list = Member(j, "assets", at);
    if (!list.is_array()) Refuse(at + "assets: not a list");
    if (list.size() > kMaxAssets) Refuse(at + "assets: more than " + std::to_string(kMaxAssets));
    if (list.size() != entries.size() - 1)
        Refuse(at + std::to_string(list.size()) + " assets listed, " + std::to_string(entries.size() - 1) + " entries after the index");

    std::set<std::string_view> paths, names, entryNames{kEntryName};
    index.assets.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = at + "assets[" + std::to_string(i) + "].";
        const Json& a = list[i];
        if (!a.is_object()) Refuse(at + "assets[" + std::to_string(i) + "]: not an object");
        BundleAsset asset;
        asset.path = Text(a, "path", where, kMaxPathBytes);
        if (!IsAssetPath(asset.path))
            Refuse(where + "path: \"" + SafePath::Printable(asset.path) + "\" is not a lower-case relative path with an extension");
        asset.name = Text(a, "name", where, kMaxPathBytes);
        asset.kind = Text(a, "kind", where, kMaxPathBytes);
        if (asset.kind != "text") Refuse(where + "kind: \"" + SafePath::Printable(asset.kind) + "\" is not a known kind");
        asset.entry = Text(a, "entry", where, kMaxPathBytes);
        asset.size = Unsigned(a, "size", where, kMaxAssetBytes);
        asset.crc32 = static_cast<uint32_t>(Unsigned(a, "crc32", where, UINT32_MAX));
        index.assets.push_back(std::move(asset));
        const BundleAsset& added = index.assets.back();
        if (!paths.insert(added.path).second) Refuse(where + "path: \"" + added.path + "\" twice");
        if (!names.insert(added.name).second) Refuse(where + "name: \"" + SafePath::Printable(added.name) + "\" twice");
        if (!entryNames.insert(added.entry).second) Refuse(where + "entry: \"" + SafePath::Printable(added.entry) + "\" twice");

        const ZipEntry& e = entries[i + 1];
        const std::string entryAt = "entry " + std::to_string(i + 1) + " \"" + SafePath::Printable(e.name) + "\": ";
        if (e.name != added.entry)
            Refuse(entryAt + "the index puts \"" + SafePath::Printable(added.entry) + "\" here (assets[" + std::to_string(i) + "])");
        if (e.kind != ZipEntryKind::File) Refuse(entryAt + "a " + ZipEntryKindName(e.kind) + ", not a file");
        if (e.size != added.size)
            Refuse(entryAt + std::to_string(e.size) + " bytes, the index says " + std::to_string(added.size));
        if (e.crc32 != added.crc32) Refuse(entryAt + "CRC differs from the index");
    }
    return index;
}

std::string BundleIndex::ToJson() const {
    Json j = Json::object();
    j["format"] = kFormat;
    j["name"] = name;
    Json list = Json::array();
    for (const auto& a : assets)
        list.push_back(Json{{"path", a.path}, {"name", a.name}, {"kind", a.kind}, {"entry", a.entry}, {"size", a.size}, {"crc32", a.crc32}});
    j["assets"] = std::move(list);
    return j.dump(2) + "\n";
}

std::vector<uint8_t> Bundle::Pack(const std::string& name, std::vector<BundleSource> assets) {
    BundleIndex index;
    index.name = name;
    if (name.empty() || name.size() > BundleIndex::kMaxPathBytes) Refuse("bundle name: empty or too long");
    if (assets.size() > BundleIndex::kMaxAssets) Refuse("more than " + std::to_string(BundleIndex::kMaxAssets) + " assets");
    std::set<std::string_view> paths, names;
    for (const auto& s : assets) {
        if (!paths.insert(s.path).second) Refuse("path \"" + s.path + "\" twice");
        if (!names.insert(s.name).second) Refuse("asset name \"" + s.name + "\" twice");
        if (!BundleIndex::IsAssetPath(s.path)) Refuse("\"" + s.path + "\" is not a lower-case relative path with an extension");
        if (s.name.empty() || s.name.size() > BundleIndex::kMaxPathBytes) Refuse(s.path + ": asset name empty or too long");
        if (s.kind != "text") Refuse(s.path + ": kind \"" + s.kind + "\" is not a known kind");
        if (s.bytes.size() > BundleIndex::kMaxAssetBytes) Refuse(s.path + ": over " + std::to_string(BundleIndex::kMaxAssetBytes) + " bytes");
        uLong crc = crc32(0L, Z_NULL, 0);
        for (size_t off = 0; off < s.bytes.size(); off += 1u << 30)
            crc = crc32(crc, s.bytes.data() + off, static_cast<uInt>(std::min<size_t>(s.bytes.size() - off, 1u << 30)));
        index.assets.push_back({s.path, s.name, s.kind, s.path, s.bytes.size(), static_cast<uint32_t>(crc)});
    }
    ZipWriter zip;
    std::string text = index.ToJson();
    zip.Add(BundleIndex::kEntryName, std::vector<uint8_t>(text.begin(), text.end()), ZipWriter::Method::Stored);
    for (auto& s : assets) zip.Add(s.path, std::move(s.bytes), ZipWriter::Method::Deflated);
    std::vector<uint8_t> out = zip.Finish();
    BundleIndex::Read(ZipArchive::OpenMemory(out));  // packer and reader agree, or nothing is packed
    return out;
}

Bundle::Bundle(std::string label, ZipArchive zip, BundleIndex index)
    : label_(std::move(label)), zip_(std::make_unique<ZipArchive>(std::move(zip))), index_(std::move(index)) {}

std::shared_ptr<Bundle> Bundle::Open(std::string label, const std::function<ZipArchive()>& open, std::string* error) {
    try {
        ZipArchive zip = open();
        BundleIndex index = BundleIndex::Read(zip);
        return std::shared_ptr<Bundle>(new Bundle(std::move(label), std::move(zip), std::move(index)));
    } catch (const std::exception& e) {  // ZipError, BundleError
        std::string why = e.what();
        Log::Error("Bundle: " + label + ": " + why);
        if (error) *error = std::move(why);
        return nullptr;
    }
}

std::shared_ptr<Bundle> Bundle::LoadFromFile(const std::filesystem::path& path, std::string* error) {
    return Open(SafePath::Printable(path.string()), [&] { return ZipArchive::OpenFile(path); }, error);
}

std::shared_ptr<Bundle> Bundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string* error) {
    return Open("in memory", [&] { return ZipArchive::OpenMemory(std::move(bytes)); }, error);
}

std::vector<std::shared_ptr<TextAsset>> Bundle::LoadAllAssets(std::string* error) {
    std::vector<std::shared_ptr<TextAsset>> out;
    try {
        if (!zip_) throw BundleError("unloaded");
        out.reserve(index_.assets.size());
        for (size_t i = 0; i < index_.assets.size(); ++i)
            out.push_back(std::make_shared<TextAsset>(index_.assets[i].name, zip_->Read(i + 1, BundleIndex::kMaxAssetBytes)));
    } catch (const std::exception& e) {  // ZipError, BundleError
        std::string why = e.what();
        Log::Error("Bundle: " + label_ + ": " + why);
        if (error) *error = std::move(why);
        return {};
    }
    loaded_.insert(loaded_.end(), out.begin(), out.end());
    return out;
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    zip_.reset();
    if (unloadAllLoadedObjects)
        for (auto& w : loaded_)
            if (auto a = w.lock()) a->Release();
    loaded_.clear();
}

}  // namespace Platform
