#include "Platform/IO/Resources.h"

#include <algorithm>
#include <exception>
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
}

std::filesystem::path Resources::Root() {
    {
        std::lock_guard<std::mutex> lock(R().lock);
        if (!R().root.empty()) return R().root;
    }
    return std::filesystem::path(Application::dataPath()) / "Resources";
}

std::optional<std::filesystem::path> Resources::Locate(std::string_view key) {
    std::string why;
    auto base = SafePath::Join(Root(), key, &why);
    if (!base) {
        Log::Warning("Resources: refused key '" + std::string(key) + "': " + why);
        return std::nullopt;
    }
    auto folder = base->parent_path();
    std::string stem = base->filename().string();
    std::vector<std::filesystem::path> candidates;
    for (const auto& name : Files::List(folder)) {
        std::filesystem::path p = folder / name;
        if (p.stem().string() == stem && p.has_extension() && Files::FileExists(p)) candidates.push_back(p);
    }
    if (candidates.empty()) return std::nullopt;
    auto rank = [](const std::filesystem::path& p) {
        auto ext = p.extension().string();
        return ext == ".txt" ? 0 : ext == ".json" ? 1 : ext == ".bytes" ? 2 : 3;
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    // The chosen file must still resolve inside the root (a link beside it may not).
    if (!SafePath::IsInside(Root(), candidates.front())) {
        Log::Warning("Resources: refused key '" + std::string(key) + "': path leaves its root");
        return std::nullopt;
    }
    return candidates.front();
}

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
}

}  // namespace Platform
