/*
 * Turns keys, which are paths under a root folder without their extension, into text, bytes, JSON,
 * typed records and decoded assets. A key is first located as a file inside the root, then read,
 * and for assets decoded by kind through AssetKinds. Records and assets have separate caches in
 * one shared state behind a single mutex, which is released while files are read and decoders run.
 * The template and record decoders are registered during static initialisation and look up the
 * installed reader or the registered record types when they are called. Most failures are logged
 * and come back as null or an empty optional.
 */
#include "Platform/IO/Resources.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <mutex>

#include "Platform/App/Application.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
struct RecordType {
    std::string name;
    std::function<std::shared_ptr<void>(const Json&)> loader;
};
// Everything the loaders share. `lock` guards each field and is not recursive, so code holding it
// must not call a Resources method that takes it.
struct ResourceState {
    std::mutex lock;
    std::filesystem::path root;
    std::map<std::type_index, RecordType> types;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
    Resources::TemplateReader templateReader;
    // Loaded assets by (kind, file path under the root): a template read from a ".json" file and
    // that file's text asset are two entries.
    std::map<std::pair<std::string, std::string>, LoadedAsset> assets;
    int unloadUnusedCount = 0;
    int latencyFrames = 1;
    bool failLoads = false;
};
// Built on first use, so registrations made during static initialisation of another file find it
// ready.
ResourceState& R() {
    static ResourceState s;
    return s;
}
}  // namespace

// Both caches are emptied because their entries are named relative to the root; the record types
// and the template reader stay.
void Resources::SetRoot(const std::filesystem::path& root) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().root = root;
    R().cache.clear();
    R().assets.clear();
}

std::filesystem::path Resources::Root() {
    {
        std::lock_guard<std::mutex> lock(R().lock);
        if (!R().root.empty()) return R().root;
    }
    // The default is worked out on each call and never stored, so it follows
    // Application::dataPath.
    return std::filesystem::path(Application::dataPath()) / "Resources";
}

namespace {
// The file of a key: the best-ranked extension, or only `extension` when one is asked for.
std::optional<std::filesystem::path> LocateIn(const std::filesystem::path& root, std::string_view key,
                                              std::string_view extension) {
    std::string why;
    auto base = SafePath::Join(root, key, &why);
    if (!base) {
        Log::Warning("Resources: refused key '" + std::string(key) + "': " + why);
        return std::nullopt;
    }
    auto folder = base->parent_path();
    std::string stem = base->filename().string();
    std::vector<std::filesystem::path> candidates;
    for (const auto& name : Files::List(folder)) {
        std::filesystem::path p = folder / name;
        // The whole stem must match: key "icons/a" finds "a.txt" but not "a.b.txt", whose stem is
        // "a.b".
        if (p.stem().string() == stem && p.has_extension() && Files::FileExists(p) &&
            (extension.empty() || p.extension() == extension))
            candidates.push_back(p);
    }
    if (candidates.empty()) return std::nullopt;
    auto rank = [](const std::filesystem::path& p) {
        auto ext = p.extension().string();
        return ext == ".txt" ? 0 : ext == ".json" ? 1 : ext == ".bytes" ? 2 : 3;
    };
    // The listing is sorted and the sort is stable, so equal ranks keep name order: "hero.jpg"
    // comes before "hero.png", and "hero.txt" before both.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    // The chosen file must still resolve inside the root (a link beside it may not).
    if (!SafePath::IsInside(root, candidates.front())) {
        Log::Warning("Resources: refused key '" + std::string(key) + "': path leaves its root");
        return std::nullopt;
    }
    return candidates.front();
}
}  // namespace

std::optional<std::filesystem::path> Resources::Locate(std::string_view key) { return LocateIn(Root(), key, ""); }

std::optional<std::string> Resources::LoadText(std::string_view key) {
    auto p = Locate(key);
    return p ? Files::TryReadAllText(*p) : std::nullopt;
}

// A refused key, a missing file and an unreadable one all give an empty optional; the read error
// itself is not logged here.
std::optional<std::vector<uint8_t>> Resources::LoadBytes(std::string_view key) {
    auto p = Locate(key);
    if (!p) return std::nullopt;
    try {
        return Files::ReadAllBytes(*p);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

std::optional<Json> Resources::LoadJson(std::string_view key) {
    auto text = LoadText(key);
    if (!text) return std::nullopt;
    // With exceptions turned off, a parse error comes back as a discarded value.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        Log::Error("Resources: '" + std::string(key) + "' is not valid JSON");
        return std::nullopt;
    }
    return j;
}

// A second registration of a type replaces the first. Records already cached are kept as they are.
void Resources::RegisterRecordErased(std::type_index type, std::string typeName, ErasedLoader loader) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().types[type] = RecordType{std::move(typeName), std::move(loader)};
}

std::string Resources::RecordTypeNameErased(std::type_index type) {
    std::lock_guard<std::mutex> lock(R().lock);
    auto it = R().types.find(type);
    return it == R().types.end() ? std::string() : it->second.name;
}

// Returns the cached record of this type and key, or loads the JSON and runs the registered loader
// on it. The same key asked for as two types gives two entries. Failures and null records are not
// cached, so the next call reads the file again.
std::shared_ptr<void> Resources::LoadErased(std::type_index type, std::string_view key) {
    RecordType rt;
    {
        std::lock_guard<std::mutex> lock(R().lock);
        auto it = R().types.find(type);
        if (it == R().types.end()) {
            Log::Error("Resources: no record loader for the type of '" + std::string(key) + "'");
            return nullptr;
        }
        auto c = R().cache.find({type, std::string(key)});
        if (c != R().cache.end()) return c->second;
        // Copied so that the loader can run after the lock is released, even if the type is
        // registered anew meanwhile, and may itself use Resources.
        rt = it->second;
    }
    auto j = LoadJson(key);
    if (!j) return nullptr;
    std::shared_ptr<void> record;
    try {
        record = rt.loader(*j);
    } catch (const std::exception& e) {
        Log::Error("Resources: '" + std::string(key) + "' is not a " + rt.name + ": " + e.what());
        return nullptr;
    }
    if (record) {
        std::lock_guard<std::mutex> lock(R().lock);
        // When two threads load the same record at once, the later one replaces the entry and each
        // caller keeps the record it made.
        R().cache[{type, std::string(key)}] = record;
    }
    return record;
}

// Only the caches let go: objects still held by callers live on, unlike with UnloadAsset, which
// destroys them.
void Resources::UnloadAll() {
    std::lock_guard<std::mutex> lock(R().lock);
    R().cache.clear();
    R().assets.clear();
}

void Resources::SetTemplateReader(TemplateReader reader) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().templateReader = std::move(reader);
}

namespace {

// The file's path under the root as messages show it.
std::string Shown(const std::filesystem::path& root, const std::filesystem::path& file) {
    std::error_code ec;
    std::string shown = std::filesystem::relative(file, root, ec).generic_string();
    // Falls back to the bare file name when no path below the root can be given. The result also
    // serves as the cache key in LoadFile.
    if (ec || shown.empty() || shown.starts_with("..")) shown = file.filename().string();
    return shown;
}

// The key of a file under the root: its relative path without the extension.
std::string KeyOf(const std::string& shown) {
    auto dot = shown.rfind('.');
    auto slash = shown.rfind('/');
    // A dot before the last slash belongs to a folder: "icons/hero.png" gives "icons/hero", while
    // "v1.2/hero" stays whole.
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? shown : shown.substr(0, dot);
}

// A file counts as a sidecar only while the file it describes, the name without the tail, exists
// beside it; otherwise it is listed like any other.
bool IsSidecar(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::string_view tail = AssetKinds::kSpritesSidecar;
    return name.size() > tail.size() && name.ends_with(tail) &&
           Files::FileExists(file.parent_path() / name.substr(0, name.size() - tail.size()));
}

// A texture's sprites from its sidecar; none listed when there is no sidecar.
std::optional<std::vector<SpriteSpec>> SidecarSprites(const std::filesystem::path& file) {
    auto sidecar = file;
    sidecar += std::string(AssetKinds::kSpritesSidecar);
    if (!Files::FileExists(sidecar)) return std::nullopt;
    auto text = Files::TryReadAllText(sidecar);
    Json j = text ? Json::parse(*text, nullptr, false) : Json(Json::value_t::discarded);
    // An unreadable sidecar ends here as well. The exception reaches LoadFile, so a bad sidecar
    // refuses the whole texture instead of loading it without its sprites.
    if (j.is_discarded() || !j.is_object()) throw AssetError(sidecar.filename().string() + ": not a JSON object");
    auto list = j.find("sprites");
    if (list == j.end()) throw AssetError(sidecar.filename().string() + ": sprites: missing");
    return AssetKinds::ReadSprites(*list, sidecar.filename().string() + ": sprites");
}

// The asset of one file as `kind`, cached; nothing (logged) when refused.
std::optional<LoadedAsset> LoadFile(const std::filesystem::path& root, const std::filesystem::path& file, std::string_view kind) {
    const std::string shown = Shown(root, file);
    const auto cacheKey = std::make_pair(std::string(kind), shown);
    {
        std::lock_guard<std::mutex> lock(R().lock);
        auto it = R().assets.find(cacheKey);
        if (it != R().assets.end()) return it->second;
        // Tested after the cache, so an injected fault leaves assets that are already loaded
        // available.
        if (R().failLoads) {
            Log::Error("Resources: " + shown + ": cannot be read (fault injected)");
            return std::nullopt;
        }
    }
    // From here the lock is free: the template and record decoders take the same mutex, and
    // holding it during Decode would deadlock.
    LoadedAsset made;
    try {
        if (kind.empty()) throw AssetError("no asset kind has the extension \"" + file.extension().string() + "\"");
        AssetSource source;
        source.name = file.stem().string();
        source.label = shown;
        try {
            source.bytes = Files::ReadAllBytes(file);
        } catch (const IoError&) {
            throw AssetError("cannot be read");
        }
        // Declared outside the `if` because source.sprites points into it and must stay valid
        // through Decode.
        std::optional<std::vector<SpriteSpec>> sprites;
        if (kind == "texture") sprites = SidecarSprites(file);
        if (sprites) source.sprites = &*sprites;
        made = AssetKinds::Decode(kind, source);
    } catch (const AssetError& e) {
        Log::Error("Resources: " + shown + ": " + e.what());
        return std::nullopt;
    }
    const std::string key = KeyOf(shown);
    // Set before the asset enters the cache, so no other thread sees a sprite without its key.
    for (auto& sprite : made.sprites) sprite->key = key;
    std::lock_guard<std::mutex> lock(R().lock);
    // If another thread cached the same file first, emplace keeps that entry and this one is
    // dropped, so all callers share one object.
    return R().assets.emplace(cacheKey, std::move(made)).first->second;
}

// The files under a folder key ("" the root) in path order, sidecars left out.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& root, std::string_view folder) {
    std::filesystem::path base = root;
    if (!folder.empty()) {
        std::string why;
        auto joined = SafePath::Join(root, folder, &why);
        if (!joined) {
            Log::Warning("Resources: refused folder '" + std::string(folder) + "': " + why);
            return {};
        }
        base = *joined;
    }
    std::vector<std::filesystem::path> out;
    for (const auto& rel : Files::List(base, true)) {
        std::filesystem::path p = base / rel;
        // Besides sidecars, this leaves out folders, which the recursive listing may name, and
        // links that lead out of the root.
        if (Files::FileExists(p) && !IsSidecar(p) && SafePath::IsInside(root, p)) out.push_back(std::move(p));
    }
    return out;
}

// The variable exists for its initialiser, which registers the two decoders.
[[maybe_unused]] const bool decodersInstalled = [] {
    AssetKinds::SetDecoder("template", [](const AssetSource& s) {
        Resources::TemplateReader reader;
        {
            std::lock_guard<std::mutex> lock(R().lock);
            // The reader is copied and called without the lock, so it may load further assets
            // through Resources.
            reader = R().templateReader;
        }
        if (!reader) throw AssetError("no template reader is installed");
        Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
        if (j.is_discarded()) throw AssetError("not valid JSON");
        std::string why;
        auto made = reader(j, &why);
        if (!made) throw AssetError(why);
        return LoadedAsset{made, {}};
    });
    AssetKinds::SetDecoder("record", [](const AssetSource& s) {
        Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw AssetError("not a record: no JSON object");
        auto type = j.find("type");
        auto record = j.find("record");
        if (type == j.end() || !type->is_string()) throw AssetError("type: a text is needed");
        if (record == j.end()) throw AssetError("record: missing");
        const std::string& typeName = type->get_ref<const std::string&>();
        std::optional<std::pair<std::type_index, RecordType>> found;
        {
            std::lock_guard<std::mutex> lock(R().lock);
            // Types are found by name with a walk over the map; if two share a name, the last in
            // map order is taken. The copy lets the loader run unlocked.
            for (const auto& [index, rt] : R().types)
                if (rt.name == typeName) found.emplace(index, rt);
        }
        if (!found) throw AssetError("type: \"" + SafePath::Printable(typeName) + "\" is no registered record type");
        std::shared_ptr<void> made;
        try {
            made = found->second.loader(*record);
        } catch (const std::exception& e) {
            // LoadFile catches AssetError only, so whatever a loader throws is turned into one,
            // with the record's type name added.
            throw AssetError("record: not a " + typeName + ": " + e.what());
        }
        if (!made) throw AssetError("record: not a " + typeName);
        return LoadedAsset{std::make_shared<RecordAsset>(typeName, found->first, std::move(made)), {}};
    });
    return true;
}();

}  // namespace

// The kind is fixed to "template" whatever the file's extension, and the cast relies on it:
// entries of that kind hold what the template reader made.
std::shared_ptr<SceneObject> Resources::LoadTemplate(std::string_view key) {
    const auto root = Root();
    auto file = LocateIn(root, key, "");
    if (!file) return nullptr;
    auto loaded = LoadFile(root, *file, "template");
    return loaded ? std::static_pointer_cast<SceneObject>(loaded->object) : nullptr;
}

std::shared_ptr<Object> Resources::Load(std::string_view key) {
    const auto root = Root();
    auto file = LocateIn(root, key, "");
    if (!file) return nullptr;
    // A file of unknown extension has an empty kind, which LoadFile logs and refuses;
    // LoadAllOfKind passes over such files silently.
    auto loaded = LoadFile(root, *file, AssetKinds::KindOf(file->filename().string()));
    return loaded ? loaded->object : nullptr;
}

std::shared_ptr<AssetRequest> Resources::LoadAsync(std::string_view key) {
    int latency;
    {
        std::lock_guard<std::mutex> lock(R().lock);
        latency = R().latencyFrames;
    }
    // The asset is loaded right here, on the calling thread, and the request receives the finished
    // object together with the frame count. The lock is already released, as Load takes it again.
    return std::make_shared<AssetRequest>(latency, Load(key));
}

// An empty `kind` takes every known kind. A file that fails to load is logged and left out, and
// the rest still load.
std::vector<std::shared_ptr<Object>> Resources::LoadAllOfKind(std::string_view folder, std::string_view kind) {
    const auto root = Root();
    std::vector<std::shared_ptr<Object>> out;
    for (const auto& file : FilesUnder(root, folder)) {
        std::string_view k = AssetKinds::KindOf(file.filename().string());
        if (k.empty() || (!kind.empty() && k != kind)) continue;
        if (auto loaded = LoadFile(root, file, k)) out.push_back(loaded->object);
    }
    return out;
}

std::vector<std::shared_ptr<Object>> Resources::LoadAll(std::string_view folder) { return LoadAllOfKind(folder, ""); }

std::vector<std::shared_ptr<Sprite>> Resources::LoadAllSprites(std::string_view folder) {
    const auto root = Root();
    std::vector<std::shared_ptr<Sprite>> out;
    for (const auto& file : FilesUnder(root, folder)) {
        if (AssetKinds::KindOf(file.filename().string()) != "texture") continue;
        if (auto loaded = LoadFile(root, file, "texture"))
            out.insert(out.end(), loaded->sprites.begin(), loaded->sprites.end());
    }
    return out;
}

// Finds the cache entry holding this asset, as its object or as one of its sprites, and destroys
// the entry as a whole: unloading one sprite also takes its texture and the sibling sprites. An
// asset that is not cached is left alone.
void Resources::UnloadAsset(const std::shared_ptr<Object>& asset) {
    if (!asset) return;
    LoadedAsset gone;
    {
        std::lock_guard<std::mutex> lock(R().lock);
        for (auto it = R().assets.begin(); it != R().assets.end(); ++it) {
            const auto& sprites = it->second.sprites;
            if (it->second.object == asset || std::find(sprites.begin(), sprites.end(), asset) != sprites.end()) {
                // Moved out so that the destruction below runs without the lock, sprites first and
                // then the object they belong to.
                gone = std::move(it->second);
                R().assets.erase(it);
                break;
            }
        }
    }
    for (auto& sprite : gone.sprites) DestroyAsset(*sprite);
    if (gone.object) DestroyAsset(*gone.object);
}

void Resources::FaultInjector::LatencyFrames(int frames) {
    std::lock_guard<std::mutex> lock(R().lock);
    // A negative count becomes 0.
    R().latencyFrames = std::max(0, frames);
}

void Resources::FaultInjector::FailLoads(bool fail) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().failLoads = fail;
}

void Resources::FaultInjector::Reset() {
    std::lock_guard<std::mutex> lock(R().lock);
    R().latencyFrames = 1;
    R().failLoads = false;
}

std::optional<PngSize> Resources::ReadPngSize(const uint8_t* data, size_t size) {
    // Signature, then the header chunk: length 13, "IHDR", width and height big-endian.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The fields read below end at byte 24: signature 0-7, length 8-11, type 12-15, width 16-19,
    // height 20-23. This test must come first, since be32 checks no bounds.
    if (!data || size < 24 || !std::equal(signature, signature + 8, data)) return std::nullopt;
    auto be32 = [&](size_t at) {
        // Widened before shifting, because a byte of 0x80 or more moved up 24 bits would overflow
        // an int. Bytes 0, 0, 1, 0 give 256.
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
               uint32_t(data[at + 3]);
    };
    if (be32(8) != 13 || !std::equal(data + 12, data + 16, "IHDR")) return std::nullopt;
    uint32_t w = be32(16), h = be32(20);
    // The format allows 1 .. 2^31 - 1 in each direction.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return PngSize{static_cast<int>(w), static_cast<int>(h)};
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view key) {
    const auto root = Root();
    // Only ".png" is considered, so a "hero.txt" beside "hero.png" does not win here as it does in
    // Load.
    auto file = LocateIn(root, key, ".png");
    if (!file) return nullptr;
    auto loaded = LoadFile(root, *file, "texture");
    if (!loaded || loaded->sprites.empty()) return nullptr;
    const std::string stem = file->stem().string();
    // A sprite named like the file is preferred; without one, the first in the list stands for the
    // texture.
    for (const auto& sprite : loaded->sprites)
        if (sprite->name == stem) return sprite;
    return loaded->sprites.front();
}

// Drops the assets nobody outside the cache holds. The lock is kept throughout, so no load can
// hand out a cached asset between the count and the removal.
void Resources::UnloadUnusedAssets() {
    std::lock_guard<std::mutex> lock(R().lock);
    std::erase_if(R().assets, [](const auto& entry) {
        const LoadedAsset& a = entry.second;
        // Templates and records stay however few references they have; UnloadAsset, UnloadAll or
        // SetRoot removes them.
        if (entry.first.first == "template" || entry.first.first == "record") return false;
        // Held by the entry alone: the object once, and once more by each of its sprites.
        if (a.object.use_count() != 1 + static_cast<long>(a.sprites.size())) return false;
        return std::all_of(a.sprites.begin(), a.sprites.end(), [](const auto& s) { return s.use_count() == 1; });
    });
    // Counts calls, including those that removed nothing.
    ++R().unloadUnusedCount;
}

int Resources::unloadUnusedAssetsCount() {
    std::lock_guard<std::mutex> lock(R().lock);
    return R().unloadUnusedCount;
}

}  // namespace Platform
