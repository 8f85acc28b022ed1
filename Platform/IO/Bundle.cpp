/*
 * Packs assets into a zip-based bundle, checks such a bundle when it is opened, and decodes its
 * assets on demand. Pack and Open both end in BundleIndex::Read, which ties asset i of the index
 * to zip entry i + 1, the position loads later read from. A load goes from Find to LoadAt, which
 * decodes on first use and keeps the result in loaded_ until Unload. Refusals travel as exceptions
 * inside and become a log line plus null or a shorter list at the loading calls. The Async calls
 * do their work at once and only hand the result to a request.
 */
#include "Platform/IO/Bundle.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "Platform/IO/SafePath.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

// Process-wide, and looked up again at each use: Pack and Read check sizes against it, and LoadAt
// passes the value of that moment to the archive. Relaxed order is enough because no other data is
// published through it.
std::atomic<uint64_t> maxAssetBytes{BundleIndex::kMaxAssetBytes};

// Test settings shared by all bundles. Hold lock for every access; latencyFrames stays at 0 or
// more because its setter clamps it.
struct Faults {
    std::mutex lock;
    int latencyFrames = 1;
    bool failOpens = false;
    bool failRequests = false;
};
// A function-local static is built on first use, so the settings are ready even for a caller that
// runs during static initialization.
Faults& F() {
    static Faults f;
    return f;
}

[[noreturn]] void Refuse(const std::string& why) { throw BundleError(why); }

// The returned reference points into object, which must outlive it. The where prefix carries its
// own separator, so a message reads like "bundle.json: assets[3].path: missing".
const Json& Member(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(where + key + ": missing");
    return *it;
}

// The limit counts bytes, not characters, and a text of exactly maxBytes passes. The type is
// checked before get_ref, which would otherwise throw a JSON exception instead of a BundleError.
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
    // Parsed non-negative integers are held as unsigned, but a Json built from a signed int is
    // not, so both forms are accepted. -1 and 3.0 are refused.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
        Refuse(where + key + ": not a whole number of at least 0");
    auto n = v.get<uint64_t>();
    if (n > max) Refuse(where + key + ": " + std::to_string(n) + " is over " + std::to_string(max));
    return n;
}

// The kind an asset may have: one AssetKinds knows that fits its path's extension.
std::string KindProblem(const std::string& kind, const std::string& path) {
    // Only Pack can arrive here with an empty kind, when the extension gave it none; in Read, Text
    // has already refused an empty one.
    if (kind.empty()) return "no asset kind has the extension of \"" + SafePath::Printable(path) + "\"";
    if (!AssetKinds::IsKnown(kind)) return "\"" + SafePath::Printable(kind) + "\" is not a known kind";
    if (AssetKinds::KindOf(path) != kind)
        return "\"" + kind + "\" does not fit the extension of \"" + SafePath::Printable(path) + "\"";
    // An empty result means the kind fits; callers test for that.
    return {};
}

// zlib takes its length as a uInt, so larger buffers are fed in steps of 1 GiB: 2.5 GiB takes
// three calls of 1, 1 and 0.5 GiB. No bytes give 0.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t off = 0; off < bytes.size(); off += 1u << 30)
        crc = crc32(crc, bytes.data() + off, static_cast<uInt>(std::min<size_t>(bytes.size() - off, 1u << 30)));
    return static_cast<uint32_t>(crc);
}

}  // namespace

uint64_t BundleIndex::MaxAssetBytes() { return maxAssetBytes.load(std::memory_order_relaxed); }
void BundleIndex::SetMaxAssetBytes(uint64_t bytes) { maxAssetBytes.store(bytes, std::memory_order_relaxed); }

// Checks the path one segment at a time. A leading, trailing or doubled slash produces an empty
// segment and fails. The cast to unsigned char keeps bytes from 0x80 up, which may be negative as
// char, from counting as control characters.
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
            // Only the last segment needs an extension, with something on both sides of its last
            // dot: "game.bytes" passes (dot at 4, size 10), while ".bytes" and "game." fail.
            size_t dot = seg.rfind('.');
            return dot != std::string_view::npos && dot > 0 && dot + 1 < seg.size();
        }
        start = end + 1;
    }
}

// Works from the outside in: the index entry, the top-level members, then each asset together with
// its zip entry. Only entry 0 is read here; asset bytes wait for LoadAt.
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
        // Rethrown as BundleError so that a damaged index entry reaches callers as the same type
        // as every other refusal here.
        Refuse(e.what());
    }
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded
    // value, tested next.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) Refuse(std::string(kEntryName) + ": not a JSON object");
    const std::string at = std::string(kEntryName) + ": ";

    // Checked before the other members, so an index of another format is reported as that and not
    // as a missing or odd member.
    uint64_t format = Unsigned(j, "format", at, UINT32_MAX);
    if (format != kFormat) Refuse(at + "format " + std::to_string(format) + " is not known (this reader knows 1)");
    BundleIndex index;
    index.name = Text(j, "name", at, kMaxPathBytes);
    const Json& list = Member(j, "assets", at);
    if (!list.is_array()) Refuse(at + "assets: not a list");
    if (list.size() > kMaxAssets) Refuse(at + "assets: more than " + std::to_string(kMaxAssets));
    // Keeps entries[i + 1] in range for the whole loop below: 3 assets need exactly 4 entries, the
    // index included.
    if (list.size() != entries.size() - 1)
        Refuse(at + std::to_string(list.size()) + " assets listed, " + std::to_string(entries.size() - 1) + " entries after the index");

    // Both sets hold views into strings owned by index.assets. The index's own name is in
    // entryNames from the start, so no asset can claim that entry.
    std::set<std::string_view> paths, entryNames{kEntryName};
    std::set<std::string> names;  // lower-cased: short names differ in more than case
    // Needed for more than speed: if push_back moved the elements, views of short strings stored
    // inside them would dangle in the sets.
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
        if (auto why = KindProblem(asset.kind, asset.path); !why.empty()) Refuse(where + "kind: " + why);
        asset.entry = Text(a, "entry", where, kMaxPathBytes);
        asset.size = Unsigned(a, "size", where, MaxAssetBytes());
        asset.crc32 = static_cast<uint32_t>(Unsigned(a, "crc32", where, UINT32_MAX));
        // A missing list leaves sprites unset, which is different from an empty list.
        if (auto sprites = a.find("sprites"); sprites != a.end()) {
            if (asset.kind != "texture") Refuse(where + "sprites: only a texture lists sprites");
            try {
                asset.sprites = AssetKinds::ReadSprites(*sprites, where + "sprites");
            } catch (const AssetError& e) {
                Refuse(e.what());
            }
        }
        index.assets.push_back(std::move(asset));
        // The asset is stored before the duplicate checks because the sets must view the stored
        // strings, not those of the local that was moved from.
        const BundleAsset& added = index.assets.back();
        if (!paths.insert(added.path).second) Refuse(where + "path: \"" + added.path + "\" twice");
        if (!names.insert(Strings::Lower(added.name)).second)
            Refuse(where + "name: \"" + SafePath::Printable(added.name) + "\" twice (case ignored)");
        if (!entryNames.insert(added.entry).second) Refuse(where + "entry: \"" + SafePath::Printable(added.entry) + "\" twice");

        // Name and position must both match, since LoadAt finds the bytes by position alone. Size
        // and CRC are compared with what the archive lists for the entry.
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

// Writes the member names Read looks for, so the two must change together. Sprites are left out
// when unset, which Read takes as unset again.
std::string BundleIndex::ToJson() const {
    Json j = Json::object();
    j["format"] = kFormat;
    j["name"] = name;
    Json list = Json::array();
    for (const auto& a : assets) {
        Json entry{{"path", a.path}, {"name", a.name}, {"kind", a.kind}, {"entry", a.entry}, {"size", a.size}, {"crc32", a.crc32}};
        if (a.sprites) entry["sprites"] = AssetKinds::SpritesToJson(*a.sprites);
        list.push_back(std::move(entry));
    }
    j["assets"] = std::move(list);
    return j.dump(2) + "\n";
}

// Takes the assets by value because it fills in missing kinds and sprites and finally moves the
// bytes into the zip. The rules of Read are checked early here so that a refusal names the source
// asset.
std::vector<uint8_t> Bundle::Pack(const std::string& name, std::vector<BundleSource> assets) {
    BundleIndex index;
    index.name = name;
    if (name.empty() || name.size() > BundleIndex::kMaxPathBytes) Refuse("bundle name: empty or too long");
    if (assets.size() > BundleIndex::kMaxAssets) Refuse("more than " + std::to_string(BundleIndex::kMaxAssets) + " assets");
    // These views point into the elements of assets, so that vector must not grow or shrink during
    // the loop.
    std::set<std::string_view> paths;
    std::set<std::string> names;
    for (auto& s : assets) {
        if (!paths.insert(s.path).second) Refuse("path \"" + s.path + "\" twice");
        if (!names.insert(Strings::Lower(s.name)).second) Refuse("asset name \"" + s.name + "\" twice (case ignored)");
        if (!BundleIndex::IsAssetPath(s.path)) Refuse("\"" + s.path + "\" is not a lower-case relative path with an extension");
        if (s.name.empty() || s.name.size() > BundleIndex::kMaxPathBytes) Refuse(s.path + ": asset name empty or too long");
        if (s.kind.empty()) s.kind = std::string(AssetKinds::KindOf(s.path));
        if (auto why = KindProblem(s.kind, s.path); !why.empty()) Refuse(s.path + ": " + why);
        if (s.bytes.size() > BundleIndex::MaxAssetBytes()) Refuse(s.path + ": over " + std::to_string(BundleIndex::MaxAssetBytes()) + " bytes");
        if (s.sprites && s.kind != "texture") Refuse(s.path + ": only a texture lists sprites");
        // What the game registers (component and record types) is not known here: those kinds
        // are checked as JSON only.
        try {
            if (s.kind == "template" || s.kind == "record") {
                if (Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false).is_discarded()) throw AssetError("not valid JSON");
            } else {
                AssetSource source{s.name, s.path, s.bytes, s.sprites ? &*s.sprites : nullptr};
                // Decoding here proves that the bytes load as their kind; apart from a texture's
                // default sprites the result is dropped.
                LoadedAsset made = AssetKinds::Decode(s.kind, source);
                // A texture lists its sprites always: the one made for it when none were given.
                if (s.kind == "texture" && !s.sprites) {
                    s.sprites.emplace();
                    for (const auto& sprite : made.sprites) s.sprites->push_back({sprite->name, sprite->textureRect, sprite->pivot});
                }
            }
        } catch (const AssetError& e) {
            Refuse(s.path + ": " + e.what());
        }
        // Size and CRC have to be taken now, while the bytes are still here; the zip loop below
        // moves them away. The path doubles as the entry name.
        index.assets.push_back({s.path, s.name, s.kind, s.path, s.bytes.size(), Crc32(s.bytes), s.sprites});
    }
    ZipWriter zip;
    std::string text = index.ToJson();
    // The index goes first and uncompressed, and the assets follow in index order; Read refuses
    // any other layout.
    zip.Add(BundleIndex::kEntryName, std::vector<uint8_t>(text.begin(), text.end()), ZipWriter::Method::Stored);
    for (auto& s : assets) zip.Add(s.path, std::move(s.bytes), ZipWriter::Method::Deflated);
    std::vector<uint8_t> out = zip.Finish();
    BundleIndex::Read(ZipArchive::OpenMemory(out));  // packer and reader agree, or nothing is packed
    return out;
}

// Expects an index that Read has accepted: its paths and lower-cased names are unique, so no
// emplace below is dropped. loaded_ runs parallel to the assets, one slot for each.
Bundle::Bundle(std::string label, ZipArchive zip, BundleIndex index)
    : label_(std::move(label)), zip_(std::make_unique<ZipArchive>(std::move(zip))), index_(std::move(index)) {
    loaded_.resize(index_.assets.size());
    byPath_.reserve(index_.assets.size());
    byName_.reserve(index_.assets.size());
    for (size_t i = 0; i < index_.assets.size(); ++i) {
        byPath_.emplace(index_.assets[i].path, i);
        byName_.emplace(Strings::Lower(index_.assets[i].name), i);
    }
}

std::shared_ptr<Bundle> Bundle::Open(std::string label, const std::function<ZipArchive()>& open, std::string* error) {
    try {
        {
            // The inner block releases the lock before the archive is opened, so slow file work
            // does not hold up other users of the settings.
            std::lock_guard<std::mutex> lock(F().lock);
            if (F().failOpens) throw BundleError("cannot be opened (fault injected)");
        }
        ZipArchive zip = open();
        BundleIndex index = BundleIndex::Read(zip);
        // The constructor is private, which std::make_shared could not reach.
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
    // Open calls the function at most once and before it returns, so moving out of the captured
    // bytes is fine.
    return Open("in memory", [&] { return ZipArchive::OpenMemory(std::move(bytes)); }, error);
}

std::shared_ptr<BundleCreateRequest> Bundle::LoadFromFileAsync(const std::filesystem::path& path) {
    int latency;
    {
        // The lock must be gone before LoadFromFile, because Open takes the same non-recursive
        // mutex and would deadlock. A failed open still gives a request, one holding null.
        std::lock_guard<std::mutex> lock(F().lock);
        latency = F().latencyFrames;
    }
    return std::make_shared<BundleCreateRequest>(latency, LoadFromFile(path));
}

// Paths win over short names when a text matches both. "GAME" is looked up as "game", first among
// paths, then among names. The int result is wide enough because Read caps the count at 65536.
int Bundle::Find(std::string_view name) const {
    const std::string lower = Strings::Lower(name);
    if (auto it = byPath_.find(lower); it != byPath_.end()) return static_cast<int>(it->second);
    if (auto it = byName_.find(lower); it != byName_.end()) return static_cast<int>(it->second);
    return -1;
}

bool Bundle::Contains(std::string_view name) const { return Find(name) >= 0; }

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    out.reserve(index_.assets.size());
    for (const auto& a : index_.assets) out.push_back(a.path);
    return out;
}

void Bundle::Refused(const std::string& why, std::string* error) const {
    Log::Error("Bundle: " + label_ + ": " + why);
    if (error) *error = why;
}

// Callers must have checked zip_ first. The pointer leads into loaded_ and is good only until
// Unload. A failure is not remembered, so the next call reads, fails and logs again.
const LoadedAsset* Bundle::LoadAt(size_t i, std::string* error) {
    if (loaded_[i]) return &*loaded_[i];
    const BundleAsset& a = index_.assets[i];
    try {
        AssetSource source{a.name, a.path, {}, a.sprites ? &*a.sprites : nullptr};
        try {
            // Entry 0 is the index, so asset 0 is entry 1. A ZipError becomes an AssetError so
            // that one handler reports both.
            source.bytes = zip_->Read(i + 1, BundleIndex::MaxAssetBytes());
        } catch (const ZipError& e) {
            throw AssetError(e.what());
        }
        loaded_[i] = AssetKinds::Decode(a.kind, source);
    } catch (const AssetError& e) {
        Refused("asset \"" + SafePath::Printable(a.path) + "\" of \"" + SafePath::Printable(index_.name) + "\": " + e.what(), error);
        return nullptr;
    }
    return &*loaded_[i];
}

std::shared_ptr<Object> Bundle::LoadAsset(std::string_view name, std::string* error) {
    // After Unload even assets decoded earlier are refused, since their slots were emptied too.
    if (!zip_) {
        Refused("unloaded", error);
        return nullptr;
    }
    int i = Find(name);
    if (i < 0) {
        Refused("no asset \"" + SafePath::Printable(name) + "\" in \"" + SafePath::Printable(index_.name) + "\"", error);
        return nullptr;
    }
    const LoadedAsset* made = LoadAt(static_cast<size_t>(i), error);
    return made ? made->object : nullptr;
}

std::vector<std::shared_ptr<Object>> Bundle::LoadAllAssets(std::string* error) {
    std::vector<std::shared_ptr<Object>> out;
    if (!zip_) {
        Refused("unloaded", error);
        return out;
    }
    std::string first;
    out.reserve(index_.assets.size());
    for (size_t i = 0; i < index_.assets.size(); ++i) {
        std::string why;
        if (const LoadedAsset* made = LoadAt(i, &why))
            out.push_back(made->object);
        else if (first.empty())
            first = std::move(why);
    }
    // Written on success too, as an empty text, so a caller can test *error; LoadAsset leaves
    // *error alone when it succeeds.
    if (error) *error = std::move(first);
    return out;
}

std::vector<std::shared_ptr<Sprite>> Bundle::LoadAllSprites(std::string* error) {
    std::vector<std::shared_ptr<Sprite>> out;
    if (!zip_) {
        Refused("unloaded", error);
        return out;
    }
    std::string first;
    for (size_t i = 0; i < index_.assets.size(); ++i) {
        // Skipped before LoadAt, so assets of other kinds are not decoded just to find sprites.
        if (index_.assets[i].kind != "texture") continue;
        std::string why;
        if (const LoadedAsset* made = LoadAt(i, &why))
            out.insert(out.end(), made->sprites.begin(), made->sprites.end());
        else if (first.empty())
            first = std::move(why);
    }
    if (error) *error = std::move(first);
    return out;
}

namespace {
struct RequestPlan {
    int latencyFrames;
    bool fail;
};
// Both settings are copied under one lock, so a change on another thread cannot give a request the
// latency of one setup and the failure of another.
RequestPlan Plan() {
    std::lock_guard<std::mutex> lock(F().lock);
    return {F().latencyFrames, F().failRequests};
}
}  // namespace

// The asset is loaded on the calling thread before this returns; the latency is only passed to the
// request. An injected failure skips the load and leaves the cache as it was.
std::shared_ptr<AssetRequest> Bundle::LoadAssetAsync(std::string_view name) {
    const RequestPlan plan = Plan();
    if (plan.fail) {
        Refused("asset request for \"" + SafePath::Printable(name) + "\" failed (fault injected)", nullptr);
        return std::make_shared<AssetRequest>(plan.latencyFrames, nullptr);
    }
    return std::make_shared<AssetRequest>(plan.latencyFrames, LoadAsset(name));
}

std::shared_ptr<AssetRequest> Bundle::LoadAllSpritesAsync() {
    const RequestPlan plan = Plan();
    if (plan.fail) {
        Refused("sprite request failed (fault injected)", nullptr);
        return std::make_shared<AssetRequest>(plan.latencyFrames, nullptr);
    }
    // No error text is asked for: textures that fail are only logged, and the request carries the
    // sprites of the rest.
    auto sprites = LoadAllSprites();
    return std::make_shared<AssetRequest>(plan.latencyFrames, nullptr,
                                          std::vector<std::shared_ptr<Object>>(sprites.begin(), sprites.end()));
}

// With false, objects live on for as long as others hold them. The slots are emptied either way,
// so a later call with true finds nothing left to destroy.
void Bundle::Unload(bool unloadAllLoadedObjects) {
    zip_.reset();
    if (unloadAllLoadedObjects)
        for (auto& made : loaded_) {
            // Empty slots belong to assets that were not loaded or failed to decode.
            if (!made) continue;
            for (auto& sprite : made->sprites) DestroyAsset(*sprite);
            DestroyAsset(*made->object);
        }
    loaded_.assign(loaded_.size(), std::nullopt);
}

// Negative counts become 0.
void Bundle::FaultInjector::LatencyFrames(int frames) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().latencyFrames = std::max(0, frames);
}

// Affects files and memory alike, since both go through Open; Pack does not use it.
void Bundle::FaultInjector::FailOpens(bool fail) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().failOpens = fail;
}

// Reaches only LoadAssetAsync and LoadAllSpritesAsync; direct loads and LoadFromFileAsync ignore
// it.
void Bundle::FaultInjector::FailRequests(bool fail) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().failRequests = fail;
}

// Repeats the initial values of Faults, so keep the two in step. The struct cannot be assigned
// afresh because its mutex is not assignable.
void Bundle::FaultInjector::Reset() {
    std::lock_guard<std::mutex> lock(F().lock);
    F().latencyFrames = 1;
    F().failOpens = false;
    F().failRequests = false;
}

}  // namespace Platform
