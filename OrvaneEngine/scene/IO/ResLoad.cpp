/*
 * Reads JSON records and typed assets through the engine I/O and hands them to type-erased
 * callbacks that the header's templates wrap. A JSON load takes its text from the editor reader
 * when one is installed and knows the path, otherwise from LoadData, then runs ParseRecord and the
 * sink. Failures are logged with the path and reach the caller as null.
 */
#include "OrvaneEngine/scene/IO/ResLoad.h"

#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
ResLoad::EditorReader& Editor() {
    static ResLoad::EditorReader reader;
    return reader;
}

// Gives one reference back however the callback ends.
struct GiveBack {
    // The name the load handed to the callback, which is the one UnLoadAsset expects.
    std::string name;
    ~GiveBack() { EngineIO::Instance()->UnLoadAsset(name); }
};
}  // namespace

void ResLoad::LoadData(const std::string& path, AssetCallback callback) {
    if (OVSceneManager::loadConfigAsync) EngineIO::Instance()->LoadAssetAsync(path, std::move(callback));
    else EngineIO::Instance()->LoadAsset(path, std::move(callback));
}

void ResLoad::SetEditorReader(EditorReader reader) { Editor() = std::move(reader); }

// On failure the result is empty and `why` holds the reason, so `why` must not be null; on success
// it is left untouched. A text of exactly 4194304 bytes still passes.
Platform::Reflect::ObjectRef ResLoad::ParseRecord(std::string_view text, const Platform::Reflect::TypeInfo& type, std::string* why) {
    if (text.size() > kMaxJsonBytes) {
        *why = "above 4 MiB";
        return {};
    }
    // With exceptions turned off, bad syntax comes back as a discarded value, which the next check
    // catches.
    Platform::Json j = Platform::Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        *why = "not valid JSON";
        return {};
    }
    try {
        return Platform::Reflect::JsonRecord::Read(j, type, Platform::Reflect::JsonRecord::World());
    } catch (const std::exception& e) {
        *why = e.what();
        return {};
    }
}

void ResLoad::LoadJsonErased(const std::string& path, const Platform::Reflect::TypeInfo& type, RecordSink sink) {
    auto deliver = [path, &type, sink](std::string_view text) {
        std::string why;
        Platform::Reflect::ObjectRef read;
        // An empty text skips the parse and its error, so the sink receives an empty record and
        // nothing is logged here.
        if (!text.empty()) {
            read = ParseRecord(text, type, &why);
            if (!read) Platform::Log::Error("ResLoad: " + path + ": " + why);
        }
        // Cleared so that text found after the sink can only be the sink's own refusal, not the
        // parse error already logged.
        why.clear();
        sink(read, &why);
        if (!why.empty()) Platform::Log::Error("ResLoad: " + path + ": refused: " + why);
    };
    // An editor read takes no reference, so it has no GiveBack. A path the reader does not know
    // falls through to the normal load.
    if (Editor())
        if (auto text = Editor()(path)) {
            deliver(*text);
            return;
        }
    LoadData(path, [deliver](std::shared_ptr<Platform::Object> asset, std::string name) {
        GiveBack back{name};
        auto textAsset = std::dynamic_pointer_cast<Platform::TextAsset>(asset);
        deliver(textAsset ? textAsset->text() : std::string_view());
    });
}

void ResLoad::LoadAssetErased(const std::string& path, const std::type_info& wanted,
                              std::function<bool(const std::shared_ptr<Platform::Object>&)> deliver,
                              std::function<void()> missing) {
    LoadData(path, [path, &wanted, deliver, missing](std::shared_ptr<Platform::Object> asset, std::string name) {
        GiveBack back{name};
        // False means a non-null asset of the wrong kind, so the dereference below is valid; a
        // missing asset was already delivered as null.
        if (deliver(asset)) return;
        auto record = std::dynamic_pointer_cast<Platform::RecordAsset>(asset);
        const Platform::Object& found = *asset;
        // For a record asset the record's own type name says more than the wrapper's class would.
        const std::string kind = record ? record->typeName() : OrvaneEngineCore::detail::DemangledTypeName(typeid(found));
        Platform::Log::Error("ResLoad: " + path + ": a " + kind + " is not a " + OrvaneEngineCore::detail::DemangledTypeName(wanted));
        missing();
    });
}

void ResLoad::LoadMaterial(const std::string& path, std::function<void(std::shared_ptr<Platform::Material>)> callback) {
    // A missing asset, or one that is not a material, also arrives as null, and the caller still
    // owes UnLoadAsset for it.
    EngineIO::Instance()->LoadAssetAsync(path, [callback](std::shared_ptr<Platform::Object> asset, std::string) {
        if (callback) callback(std::dynamic_pointer_cast<Platform::Material>(asset));
    });
}

std::string ResLoad::GetConfigPath() {
    auto scene = OVSceneManager::GetActiveScene();
    return scene ? scene->path() : std::string("Config");
}

}  // namespace OrvaneEngine
