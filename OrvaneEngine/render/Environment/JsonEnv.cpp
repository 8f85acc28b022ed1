/*
 * Turns an environment record into JSON text and reads such text back. Both ways start from
 * GetDicByObject, which lists the record's fields under their JSON keys, with tracks held as
 * pointers into the record and other fields as copies. Encode walks that list through a writer,
 * while Decode gives it to a parser whose Member hook looks up each key, refills tracks and checks
 * or tidies the rest. The record must therefore stay alive and in place for as long as its list is
 * in use.
 */
#include "OrvaneEngine/render/Environment/JsonEnv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Text/ToText.h"

namespace OrvaneEngine {

using Platform::Json;

namespace {

constexpr const char* kElements = "_sequenceComponentElements";

[[noreturn]] void Refuse(const std::string& key, const std::string& what) {
    throw OrvaneEngineCore::FormatException("JsonEnv: " + key + ": " + what);
}

using Writer = JsonEnv::JsonSerializerExt;

void Number(Writer& w, float v, const std::string& key) {
    if (!std::isfinite(v)) Refuse(key, "a non-finite number has no JSON form");
    // Widening a float to double is exact and gives the value JSON's float type, so Special can
    // later narrow it back to the very same float.
    w.Value(Json(static_cast<double>(v)));
}
void Member(Writer& w, const char* name, float v, const std::string& key) {
    w.Key(name);
    Number(w, v, key);
}

void Write(Writer& w, const Platform::Vec2& v, const std::string& key) {
    w.BeginObject();
    Member(w, "x", v.x, key);
    Member(w, "y", v.y, key);
    w.EndObject();
}
void Write(Writer& w, const Platform::Vec3& v, const std::string& key) {
    w.BeginObject();
    Member(w, "x", v.x, key);
    Member(w, "y", v.y, key);
    Member(w, "z", v.z, key);
    w.EndObject();
}
void Write(Writer& w, const Platform::Color& c, const std::string& key) {
    w.BeginObject();
    Member(w, "r", c.r, key);
    Member(w, "g", c.g, key);
    Member(w, "b", c.b, key);
    Member(w, "a", c.a, key);
    w.EndObject();
}

// A float track writes its values bare, as in {"Time": 6, "Value": 0.5}, and the other tracks
// write theirs as objects. An empty track gives an empty array, which Refill accepts and turns
// back into an empty track.
template <typename T>
void WriteTrack(Writer& w, OVSequence<T>& track, const std::string& key) {
    w.BeginObject();
    w.Key(kElements);
    w.BeginArray();
    for (const auto& node : track.GetNodeList()) {
        w.BeginObject();
        Member(w, "Time", node.Time, key);
        w.Key("Value");
        if constexpr (std::is_same_v<T, float>) Number(w, node.Value, key);
        else Write(w, node.Value, key);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// Picks the JSON form from the type the variant holds. The raw-pointer test matches just the
// tracks, since a shared_ptr is not a pointer type. The list branch has to come before the last
// one, which hands v.get() to AssetPath as a single asset.
void WriteValue(Writer& w, const JsonEnv::Value& value, const std::string& key) {
    std::visit(
        [&](const auto& v) {
            using V = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) w.Value(Json());
            else if constexpr (std::is_same_v<V, float>) Number(w, v, key);
            else if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, int64_t>) w.Value(Json(static_cast<int64_t>(v)));
            else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::string>) w.Value(Json(v));
            else if constexpr (std::is_same_v<V, Platform::Vec2> || std::is_same_v<V, Platform::Vec3>) Write(w, v, key);
            else if constexpr (std::is_pointer_v<V>) WriteTrack(w, *v, key);
            else if constexpr (std::is_same_v<V, std::shared_ptr<JsonEnv::TemplateList>>) {
                w.BeginArray();
                // A null list is written as [], and a null item as "", so the items after it keep
                // their positions.
                if (v)
                    for (const auto& item : *v) w.Value(Json(JsonEnv::AssetPath(item.get())));
                w.EndArray();
            } else {
                w.Value(Json(JsonEnv::AssetPath(v.get())));
            }
        },
        value);
}

// Whole numbers pass too: the Number hook stores the text 6 as an integer, and it is read here as
// 6.0f.
float ReadFloat(const Json& j, const std::string& key, const char* what) {
    if (!j.is_number()) Refuse(key, std::string("\"") + what + "\" is not a number");
    return j.get<float>();
}
float Component(const Json& o, const char* name, const std::string& key) {
    auto it = o.find(name);
    if (it == o.end()) Refuse(key, std::string("lacks \"") + name + "\"");
    return ReadFloat(*it, key, name);
}
// Braced initialisers are evaluated left to right, so the first missing component is the one the
// refusal names. Extra members are ignored. The last branch takes whatever type is left, which
// must be buildable from x and y.
template <typename T>
T ReadAs(const Json& j, const std::string& key) {
    if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(j, key, "Value");
    } else {
        if (!j.is_object()) Refuse(key, "a value is not an object");
        if constexpr (std::is_same_v<T, Platform::Color>)
            return {Component(j, "r", key), Component(j, "g", key), Component(j, "b", key), Component(j, "a", key)};
        else if constexpr (std::is_same_v<T, Platform::Vec3>)
            return {Component(j, "x", key), Component(j, "y", key), Component(j, "z", key)};
        else
            return {Component(j, "x", key), Component(j, "y", key)};
    }
}

// Read whole before the track changes, so a refused member leaves it as it was.
template <typename T>
void Refill(OVSequence<T>& track, const Json& value, const std::string& key) {
    if (!value.is_object()) Refuse(key, "a track is not an object");
    auto list = value.find(kElements);
    if (list == value.end() || !list->is_array()) Refuse(key, std::string("lacks \"") + kElements + "\"");
    std::vector<std::pair<float, T>> nodes;
    nodes.reserve(list->size());
    for (const Json& element : *list) {
        if (!element.is_object()) Refuse(key, "a track element is not an object");
        auto time = element.find("Time");
        if (time == element.end()) Refuse(key, "a track element lacks \"Time\"");
        auto v = element.find("Value");
        if (v == element.end()) Refuse(key, "a track element lacks \"Value\"");
        nodes.emplace_back(ReadFloat(*time, key, "Time"), ReadAs<T>(*v, key));
    }
    // An empty array arrives here with no nodes and leaves the track empty. Nodes are added in the
    // text's order; their times are neither sorted nor checked for repeats here.
    track.ClearNode();
    for (const auto& [t, v] : nodes) track.AddNode(t, v, false);
}

}  // namespace

// The shape of an entry tells Member what to do with it: a track is a bare Value, while an asset
// or asset list is wrapped with its field info. Other fields are wrapped just when isSpecial is
// set, which Decode needs and Encode does not. The keys and their order are the same either way,
// and KeyIndex relies on that.
JsonEnv::Dic JsonEnv::GetDicByObject(Environment& record, bool isSpecial) {
    Dic dic;
    dic.reserve(kEnvironmentFieldCount);
    record.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        // Tracks are split off at compile time because they go in by address. The tests after this
        // one run on info.kind, so their branches compile for each remaining field type, and Value
        // must be constructible from all of those.
        if constexpr (IsEnvironmentTrack<F>::value) {
            dic.emplace_back(info.name, Value(&field));
        } else if (info.kind == EnvironmentFieldKind::TemplateList) {
            // Tested before IsAsset, so a list gets the plural suffix whatever IsAsset answers for
            // it. A list field named Foo becomes "FooPaths", a single asset named Foo "FooPath".
            dic.emplace_back(std::string(info.name) + "Paths", SpecilEnvType{&info, Value(field)});
        } else if (info.IsAsset()) {
            dic.emplace_back(std::string(info.name) + "Path", SpecilEnvType{&info, Value(field)});
        } else if (isSpecial) {
            dic.emplace_back(info.name, SpecilEnvType{&info, Value(field)});
        } else {
            dic.emplace_back(info.name, Value(field));
        }
    });
    return dic;
}

std::string JsonEnv::Encode(Environment& record) {
    JsonSerializerExt w;
    w.BeginObject();
    for (const auto& [key, entry] : GetDicByObject(record, false)) {
        w.Key(key);
        // Asset entries are wrapped even with isSpecial false, so both shapes occur here. Both
        // arms of the choice are references into the entry, so no value is copied.
        WriteValue(w, std::holds_alternative<Value>(entry) ? std::get<Value>(entry) : std::get<SpecilEnvType>(entry).value, key);
    }
    w.EndObject();
    return w.Take();
}

Json JsonEnv::Decode(std::string_view json, Environment& record) {
    // The wrapped form carries each field's kind, which Member switches on.
    JsonParserExt parser(GetDicByObject(record, true));
    Json root;
    try {
        root = parser.Parse(json);
    } catch (const Platform::Reflect::JsonHookError& e) {
        // Rethrown so that callers meet a hook error as the same exception type that Refuse
        // throws.
        throw OrvaneEngineCore::FormatException(std::string("JsonEnv: ") + e.what());
    }
    if (!root.is_object()) throw OrvaneEngineCore::FormatException("JsonEnv: the text is not an object");
    return root;
}

std::string JsonEnv::AssetPath(const Platform::Object* asset) {
    if (!asset || !EnvironmentResources::GetAssetPath) return "";
    std::string path = EnvironmentResources::GetAssetPath(*asset);
    return path.empty() ? std::string() : ResourcePathOf(std::move(path));
}

// Works on its own copy of the path. "Assets$Foo$bar.v2.png" becomes "Assets/Foo/bar.v2.png", its
// file part loses the last extension, and with no "Resources" folder to stop at the result is
// "Foo/bar.v2".
std::string JsonEnv::ResourcePathOf(std::string path) {
    for (char& c : path)
        if (c == '$') c = '/';
    auto slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the file name alone, so a dot in a folder name cuts nothing off.
    if (auto dot = file.rfind('.'); dot != std::string::npos) file.resize(dot);
    std::vector<std::string_view> folders;
    if (slash != std::string::npos) {
        // The folder views point into path, which must not change from here until the prefix is
        // built.
        std::string_view rest(path.data(), slash);
        for (std::size_t from = 0;;) {
            auto at = rest.find('/', from);
            folders.push_back(rest.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
            if (at == std::string_view::npos) break;
            from = at + 1;
        }
    }
    std::string prefix;
    // Walks from the innermost folder outwards and ends before index 0. With one folder or none
    // the body does not run, and the bare file name is returned.
    for (std::size_t i = folders.size(); i-- > 1;) {
        // The innermost match wins: "Assets/Resources/A/Resources/c.png" gives "c".
        if (folders[i] == "Resources" || folders[i] == "Assset") break;
        prefix.insert(0, std::string(folders[i]) + "/");
    }
    return prefix + file;
}

// True means the text has been appended to out; false means nothing was appended.
bool JsonEnv::JsonSerializerExt::Special(const Json& value, std::string& out) {
    // Every float here came from a 32-bit field; integers are written as doubles.
    switch (value.type()) {
        case Json::value_t::number_float: out += Platform::FormatFloat(static_cast<float>(value.get<double>())); return true;
        case Json::value_t::number_integer: out += Platform::FormatDouble(static_cast<double>(value.get<int64_t>())); return true;
        case Json::value_t::number_unsigned: out += Platform::FormatDouble(static_cast<double>(value.get<uint64_t>())); return true;
        default: return false;
    }
}

namespace {
// Every record's key map has the same keys in the same places: one index serves them all.
const std::unordered_map<std::string, std::size_t>& KeyIndex() {
    // Built on the first call from a default record. Only names and positions are copied out, so
    // the pointers into probe are gone before probe is.
    static const std::unordered_map<std::string, std::size_t> index = [] {
        Environment probe;
        auto dic = JsonEnv::GetDicByObject(probe, true);
        std::unordered_map<std::string, std::size_t> out;
        for (std::size_t i = 0; i < dic.size(); ++i) out.emplace(dic[i].first, i);
        return out;
    }();
    return index;
}
}  // namespace

JsonEnv::JsonParserExt::JsonParserExt(Dic dic) : dicSpecil(std::move(dic)) {}

// Returns the value that the parsed map will keep for this key, which may differ from the one
// read.
Json JsonEnv::JsonParserExt::Member(const std::string& key, Json&& value) {
    const auto& index = KeyIndex();
    auto it = index.find(key);
    // Unknown keys pass through untouched. The bounds and name checks cover a parser that was
    // built with some other list, where the shared index could point at the wrong entry.
    if (it == index.end() || it->second >= dicSpecil.size() || dicSpecil[it->second].first != key) return std::move(value);
    Entry& entry = dicSpecil[it->second].second;
    if (auto* plain = std::get_if<Value>(&entry)) {
        std::visit(
            [&](auto& v) {
                // Refill only reads the value, so the returned map still holds the track's JSON
                // after the record's track has been refilled.
                if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(v)>>) Refill(*v, value, key);
            },
            *plain);
        return std::move(value);
    }
    const SpecilEnvType& special = std::get<SpecilEnvType>(entry);
    switch (special.info->kind) {
        case EnvironmentFieldKind::Vec2:
            // Read for its checks alone: a missing or non-numeric part throws, and the result is
            // dropped. A value that is not an object passes through as it is.
            if (value.is_object()) (void)ReadAs<Platform::Vec2>(value, key);
            return std::move(value);
        case EnvironmentFieldKind::QualityInt:
        case EnvironmentFieldKind::QualityFloat:
            // Both quality kinds are held to the same shape, an object with numeric x, y and z.
            if (value.is_object()) (void)ReadAs<Platform::Vec3>(value, key);
            return std::move(value);
        case EnvironmentFieldKind::Texture:
        // Anything but a string becomes null, so the map holds either a path or null for this key.
        case EnvironmentFieldKind::Template: return value.is_string() ? std::move(value) : Json();
        case EnvironmentFieldKind::TemplateList:
            // Items that are not strings become null in place, which keeps the list's length and
            // positions.
            if (value.is_array())
                for (Json& item : value)
                    if (!item.is_string()) item = Json();
            return std::move(value);
        default: return std::move(value);
    }
}

// A fraction or exponent reads as a 32-bit float, any other text as a 64-bit integer; a text that
// does not fit gives 0.
Json JsonEnv::JsonParserExt::Number(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (text.find_first_of(".eE") != std::string_view::npos) {
        float f = 0;
        auto [at, ec] = std::from_chars(begin, end, f);
        // "1e50" is beyond a 32-bit float, so from_chars reports a range error and the value
        // becomes 0. Text left over after the number has the same result.
        if (ec != std::errc() || at != end || !std::isfinite(f)) f = 0;
        return Json(static_cast<double>(f));
    }
    int64_t n = 0;
    auto [at, ec] = std::from_chars(begin, end, n);
    if (ec != std::errc() || at != end) n = 0;
    return Json(n);
}

// Follows the same rule as Number: 9223372036854775807 is kept, and one more gives 0.
Json JsonEnv::JsonParserExt::Unsigned(uint64_t value) {
    return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? Json(int64_t{0})
                                                                               : Json(static_cast<int64_t>(value));
}

}  // namespace OrvaneEngine
