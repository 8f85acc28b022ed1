#include "Platform/IO/Resources.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <mutex>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
struct RecordType {
    std::string name;
    std::function<std::shared_ptr<void>(const Json&)> loader;
};
struct ResourceState {
    std::mutex lock;
    std::filesystem::path root;
    std::map<std::type_index, RecordType> types;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
    Resources::TemplateReader templateReader;
    std::map<std::string, std::shared_ptr<SceneObject>, std::less<>> templates;
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
    int unloadUnusedCount = 0;
};
ResourceState& R() {
    static ResourceState s;
    return s;
}
}  // namespace

void Resources::SetRoot(const std::filesystem::path& root) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().root = root;
    R().cache.clear();
    R().templates.clear();
    R().sprites.clear();
}

std::filesystem::path Resources::Root() {
    {
        std::lock_guard<std::mutex> lock(R().lock);
        if (!R().root.empty()) return R().root;
    }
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
        if (p.stem().string() == stem && p.has_extension() && Files::FileExists(p) &&
            (extension.empty() || p.extension() == extension))
            candidates.push_back(p);
    }
    if (candidates.empty()) return std::nullopt;
    auto rank = [](const std::filesystem::path& p) {
        auto ext = p.extension().string();
        return ext == ".txt" ? 0 : ext == ".json" ? 1 : ext == ".bytes" ? 2 : 3;
    };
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
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        Log::Error("Resources: '" + std::string(key) + "' is not valid JSON");
        return std::nullopt;
    }
    return j;
}

void Resources::RegisterRecordErased(std::type_index type, std::string typeName, ErasedLoader loader) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().types[type] = RecordType{std::move(typeName), std::move(loader)};
}

std::string Resources::RecordTypeNameErased(std::type_index type) {
    std::lock_guard<std::mutex> lock(R().lock);
    auto it = R().types.find(type);
    return it == R().types.end() ? std::string() : it->second.name;
}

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
        R().cache[{type, std::string(key)}] = record;
    }
    return record;
}

void Resources::UnloadAll() {
    std::lock_guard<std::mutex> lock(R().lock);
    R().cache.clear();
    R().templates.clear();
    R().sprites.clear();
}

void Resources::SetTemplateReader(TemplateReader reader) {
    std::lock_guard<std::mutex> lock(R().lock);
    R().templateReader = std::move(reader);
}

std::shared_ptr<SceneObject> Resources::LoadTemplate(std::string_view key) {
    TemplateReader reader;
    {
        std::lock_guard<std::mutex> lock(R().lock);
        auto it = R().templates.find(key);
        if (it != R().templates.end()) return it->second;
        reader = R().templateReader;
    }
    const auto root = Root();
    auto file = LocateIn(root, key, "");
    if (!file) return nullptr;
    std::error_code ec;
    std::string shown = std::filesystem::relative(*file, root, ec).generic_string();
    if (ec || shown.empty()) shown = file->filename().string();
    if (!reader) {
        Log::Error("Resources: " + shown + ": no template reader is installed");
        return nullptr;
    }
    auto text = Files::TryReadAllText(*file);
    Json j = text ? Json::parse(*text, nullptr, false) : Json(Json::value_t::discarded);
    if (j.is_discarded()) {
        Log::Error("Resources: " + shown + ": " + (text ? "not valid JSON" : "cannot be read"));
        return nullptr;
    }
    std::string why;
    auto made = reader(j, &why);
    if (!made) {
        Log::Error("Resources: " + shown + ": " + why);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(R().lock);
    return R().templates.emplace(std::string(key), std::move(made)).first->second;
}

std::optional<PngSize> Resources::ReadPngSize(const uint8_t* data, size_t size) {
    // Signature, then the header chunk: length 13, "IHDR", width and height big-endian.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 24 || !std::equal(signature, signature + 8, data)) return std::nullopt;
    auto be32 = [&](size_t at) {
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
    {
        std::lock_guard<std::mutex> lock(R().lock);
        auto it = R().sprites.find(key);
        if (it != R().sprites.end()) return it->second;
    }
    auto file = LocateIn(Root(), key, ".png");
    if (!file) return nullptr;
    // The header alone: the picture itself is never decoded.
    uint8_t head[24] = {};
    std::ifstream in(*file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    auto size = ReadPngSize(head, static_cast<size_t>(in.gcount()));
    if (!size) {
        Log::Error("Resources: '" + std::string(key) + "' is not a readable PNG");
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->name = file->stem().string();
    sprite->key = std::string(key);
    sprite->width = size->width;
    sprite->height = size->height;
    std::lock_guard<std::mutex> lock(R().lock);
    return R().sprites.emplace(std::string(key), std::move(sprite)).first->second;
}

void Resources::UnloadUnusedAssets() {
    std::lock_guard<std::mutex> lock(R().lock);
    std::erase_if(R().sprites, [](const auto& entry) { return entry.second.use_count() == 1; });
    ++R().unloadUnusedCount;
}

int Resources::unloadUnusedAssetsCount() {
    std::lock_guard<std::mutex> lock(R().lock);
    return R().unloadUnusedCount;
}

}  // namespace Platform
