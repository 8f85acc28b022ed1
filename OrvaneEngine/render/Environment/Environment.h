#pragma once
// The environment record: every tunable of a world's look, most of them keyframe tracks keyed by
// the hour of the day. Its fields, defaults and editor metadata come from one table
// (EnvironmentFields.def); the time push, the copy and the JSON form all walk that table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "OrvaneEngine/scene/Sequence/OVSequence.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

enum class Weather : int { Sunny = 0, Rain = 1, Night = 2, Snow = 3 };
enum class EnvironmentEditorTags : int { Lighting = 0, Sky = 1, Scene = 2, PostProcess = 3, Weather = 4, Water = 5, Hide = 6, Count = 7 };
// The values TonemappingMode and VignetteMode hold.
enum class Tonemapper : int { None = 0, ACES = 1, Neutral = 2 };
enum class VignetteMode : int { Classic = 0, Masked = 1 };

// ---- Editor metadata (built only on request)

struct EnvironmentEditorFieldInfoAttribute : Platform::Reflect::Attribute {
    EnvironmentEditorFieldInfoAttribute(EnvironmentEditorTags tagGroup, std::string name, std::string annotation)
        : TagGroup(tagGroup), Name(std::move(name)), Annotation(std::move(annotation)) {}
    EnvironmentEditorTags TagGroup;
    std::string Name;
    std::string Annotation;
};
struct EnvironmentEditorFloatFieldRangeAttribute : Platform::Reflect::Attribute {
    EnvironmentEditorFloatFieldRangeAttribute(float minValue, float maxValue) : MinValue(minValue), MaxValue(maxValue) {}
    float MinValue;
    float MaxValue;
};
struct EnvironmentEditorBooleanRelatedAttribute : Platform::Reflect::Attribute {
    explicit EnvironmentEditorBooleanRelatedAttribute(std::string fieldName) : FieldName(std::move(fieldName)) {}
    std::string FieldName;
};
struct EnvironmentEditorEnumRelatedAttribute : Platform::Reflect::Attribute {
    EnvironmentEditorEnumRelatedAttribute(std::string fieldName, int enumValue)
        : FieldName(std::move(fieldName)), EnumValue(enumValue) {}
    std::string FieldName;
    int EnumValue;
};
struct EnvironmentEditorEnumFieldAttribute : Platform::Reflect::Attribute {
    explicit EnvironmentEditorEnumFieldAttribute(std::type_index enumType) : EnumType(enumType) {}
    std::type_index EnumType;
};
// One value per graphics quality: x Low, y Middle, z High, each of FieldType (int or float).
struct EnvironmentEditorQualityFieldAttribute : Platform::Reflect::Attribute {
    explicit EnvironmentEditorQualityFieldAttribute(std::type_index fieldType) : FieldType(fieldType) {}
    std::type_index FieldType;
};

// ---- The field table

enum class EnvironmentFieldKind : uint8_t {
    FTrack, CTrack, VTrack,           // keyframe tracks of float, Color, Vec3
    Float, Int, Long, Bool, String,   // plain values (Int also for the enumerations)
    Vec2, QualityInt, QualityFloat,   // plain vectors; a quality vector is a Vec3
    Texture, Template, TemplateList,  // asset references
};

struct EnvironmentFieldCondition {
    const char* field = nullptr;  // null: no condition
    bool isEnum = false;          // false: the bool field must be true; true: it must equal value
    int value = 0;
};

struct EnvironmentFieldInfo {
    EnvironmentEditorTags group;
    EnvironmentFieldKind kind;
    const char* name;
    bool hasRange;
    float minValue, maxValue;
    std::array<EnvironmentFieldCondition, 2> shown;
    const char* label;
    const char* annotation;
    const char* enumType;  // the enumeration an Int field is edited as, or null

    bool IsTrack() const { return kind <= EnvironmentFieldKind::VTrack; }
    bool IsAsset() const { return kind >= EnvironmentFieldKind::Texture; }
};

namespace EnvironmentTable {
struct Range {
    bool has = false;
    float min = 0, max = 0;
};
constexpr Range MakeRange() { return {}; }
constexpr Range MakeRange(float min, float max) { return {true, min, max}; }
constexpr EnvironmentFieldCondition If(const char* field) { return {field, false, 0}; }
constexpr EnvironmentFieldCondition Eq(const char* field, int value) { return {field, true, value}; }
template <typename... C>
constexpr std::array<EnvironmentFieldCondition, 2> MakeShown(C... c) {
    static_assert(sizeof...(C) <= 2);
    std::array<EnvironmentFieldCondition, 2> out{};
    std::size_t i = 0;
    ((out[i++] = c), ...);
    return out;
}

#define ENV_KIND_FTrack FTrack, nullptr
#define ENV_KIND_CTrack CTrack, nullptr
#define ENV_KIND_VTrack VTrack, nullptr
#define ENV_KIND_Float Float, nullptr
#define ENV_KIND_Int Int, nullptr
#define ENV_KIND_IntWeather Int, "Weather"
#define ENV_KIND_IntTonemapper Int, "Tonemapper"
#define ENV_KIND_IntVignetteMode Int, "VignetteMode"
#define ENV_KIND_Long Long, nullptr
#define ENV_KIND_Bool Bool, nullptr
#define ENV_KIND_String String, nullptr
#define ENV_KIND_Vec2 Vec2, nullptr
#define ENV_KIND_QualityInt QualityInt, nullptr
#define ENV_KIND_QualityFloat QualityFloat, nullptr
#define ENV_KIND_Texture Texture, nullptr
#define ENV_KIND_Template Template, nullptr
#define ENV_KIND_TemplateList TemplateList, nullptr
#define ENV_INFO_2(kind, enumType) EnvironmentFieldKind::kind, enumType
#define ENV_INFO_1(...) ENV_INFO_2(__VA_ARGS__)

struct Row {
    EnvironmentEditorTags group;
    EnvironmentFieldKind kind;
    const char* enumType;
    const char* name;
    Range range;
    std::array<EnvironmentFieldCondition, 2> shown;
    const char* label;
    const char* annotation;
};

#define ENV_FIELD(G, K, NAME, D, R, S, L, A) \
    Row{EnvironmentEditorTags::G, ENV_INFO_1(ENV_KIND_##K), #NAME, MakeRange R, MakeShown S, L, A},
inline constexpr Row kRows[] = {
#include "OrvaneEngine/render/Environment/EnvironmentFields.def"
};
#undef ENV_FIELD

constexpr int GroupRank(EnvironmentEditorTags g) {
    switch (g) {
        case EnvironmentEditorTags::Hide: return 0;
        case EnvironmentEditorTags::Lighting: return 1;
        case EnvironmentEditorTags::Sky: return 2;
        case EnvironmentEditorTags::Scene: return 3;
        case EnvironmentEditorTags::PostProcess: return 4;
        case EnvironmentEditorTags::Weather: return 5;
        case EnvironmentEditorTags::Water: return 6;
        default: return 99;
    }
}
constexpr bool GroupsInOrder() {
    int last = 0;
    for (const Row& r : kRows) {
        int rank = GroupRank(r.group);
        if (rank < last || rank > 6) return false;
        last = rank;
    }
    return last == 6;
}
}  // namespace EnvironmentTable

inline constexpr std::size_t kEnvironmentFieldCount = std::size(EnvironmentTable::kRows);
static_assert(kEnvironmentFieldCount == 205, "the environment record has 205 fields");
static_assert(EnvironmentTable::GroupsInOrder(), "fields run Hide, Lighting, Sky, Scene, PostProcess, Weather, Water");

// Every field in declaration order.
const std::vector<EnvironmentFieldInfo>& EnvironmentFields();
const EnvironmentFieldInfo* FindEnvironmentField(std::string_view name);
// The editor attributes of one field, made on each call.
std::vector<std::shared_ptr<const Platform::Reflect::Attribute>> EnvironmentFieldAttributes(const EnvironmentFieldInfo& field);

// ---- The record

// True for the record's keyframe tracks (OVSequence of float, Color or Vec3).
template <typename T>
struct IsEnvironmentTrack : std::false_type {};
template <typename T>
struct IsEnvironmentTrack<OVSequence<T>> : std::true_type {};

#define ENV_CPP_FTrack OVSequence<float>
#define ENV_CPP_CTrack OVSequence<Platform::Color>
#define ENV_CPP_VTrack OVSequence<Platform::Vec3>
#define ENV_CPP_Float float
#define ENV_CPP_Int int32_t
#define ENV_CPP_IntWeather int32_t
#define ENV_CPP_IntTonemapper int32_t
#define ENV_CPP_IntVignetteMode int32_t
#define ENV_CPP_Long int64_t
#define ENV_CPP_Bool bool
#define ENV_CPP_String std::string
#define ENV_CPP_Vec2 Platform::Vec2
#define ENV_CPP_QualityInt Platform::Vec3
#define ENV_CPP_QualityFloat Platform::Vec3
#define ENV_CPP_Texture std::shared_ptr<Platform::Texture2D>
#define ENV_CPP_Template std::shared_ptr<Platform::SceneObject>
#define ENV_CPP_TemplateList std::shared_ptr<std::vector<std::shared_ptr<Platform::SceneObject>>>

#define ENV_MAKE_FTrack MakeTrack<float>
#define ENV_MAKE_CTrack MakeTrack<Platform::Color>
#define ENV_MAKE_VTrack MakeTrack<Platform::Vec3>
#define ENV_MAKE_Float static_cast<float>
#define ENV_MAKE_Int static_cast<int32_t>
#define ENV_MAKE_IntWeather static_cast<int32_t>
#define ENV_MAKE_IntTonemapper static_cast<int32_t>
#define ENV_MAKE_IntVignetteMode static_cast<int32_t>
#define ENV_MAKE_Long static_cast<int64_t>
#define ENV_MAKE_Bool static_cast<bool>
#define ENV_MAKE_String std::string
#define ENV_MAKE_Vec2 Platform::Vec2
#define ENV_MAKE_QualityInt Platform::Vec3
#define ENV_MAKE_QualityFloat Platform::Vec3
#define ENV_MAKE_Texture ENV_CPP_Texture
#define ENV_MAKE_Template ENV_CPP_Template
#define ENV_MAKE_TemplateList ENV_CPP_TemplateList

class Environment {
    template <typename T>
    struct Node {
        float time;
        T value;
    };
    template <typename T>
    static Node<T> N(float time, T value) { return {time, value}; }
    static constexpr Platform::Color C255(int r, int g, int b, float a = 1) {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
    }
    static constexpr Platform::Color C(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
    static constexpr Platform::Vec3 V3(float x, float y, float z) { return {x, y, z}; }
    template <typename T, typename... P>
    static OVSequence<T> MakeTrack(P... nodes) {
        OVSequence<T> track;
        (track.AddNode(nodes.time, nodes.value, true), ...);
        return track;
    }

public:
#define ENV_FIELD(G, K, NAME, D, R, S, L, A) ENV_CPP_##K NAME = ENV_MAKE_##K D;
#include "OrvaneEngine/render/Environment/EnvironmentFields.def"
#undef ENV_FIELD

    Environment() { RefuseTime(); }
    // Tracks are owned: a copy is made by copyEnv, never implicitly.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void SetTime(float hour) {
        Time = hour;
        RefuseTime();
    }
    float GetTime() const { return Time; }
    // Every track's current time becomes Time.
    void RefuseTime();
    // A record whose tracks hold, constant over the day, each source track's value now; plain
    // fields copied, assets and lists shared.
    std::shared_ptr<Environment> copyEnv();

    // Calls visit(info, field) for every field in declaration order; `field` is the member itself.
    template <typename F>
    void ForEachField(F&& visit) {
        const auto& infos = EnvironmentFields();
        std::size_t i = 0;
#define ENV_FIELD(G, K, NAME, D, R, S, L, A) visit(infos[i++], NAME);
#include "OrvaneEngine/render/Environment/EnvironmentFields.def"
#undef ENV_FIELD
    }
};

// The Reflect description: every field by name in order, with its editor attributes.
void OrvaneReflect(Platform::Reflect::TypeBuilder<Environment>& b);

}  // namespace OrvaneEngine

