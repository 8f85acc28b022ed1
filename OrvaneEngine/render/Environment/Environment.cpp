/*
 * Turns the compile-time field table into runtime descriptions and uses them to push the time,
 * copy a record and describe it for reflection. The walks pair fields with descriptions by
 * position alone, so table order is the contract between them. EnvironmentFields is built on first
 * use, and the name lookup and the attributes draw on its entries.
 */
#include "OrvaneEngine/render/Environment/Environment.h"

#include <type_traits>
#include <unordered_map>

namespace OrvaneEngine {

const std::vector<EnvironmentFieldInfo>& EnvironmentFields() {
    static const std::vector<EnvironmentFieldInfo> fields = [] {
        std::vector<EnvironmentFieldInfo> out;
        out.reserve(kEnvironmentFieldCount);
        for (const auto& r : EnvironmentTable::kRows)
            out.push_back({r.group, r.kind, r.name, r.range.has, r.range.min, r.range.max, r.shown, r.label,
                           r.annotation, r.enumType});
        return out;
    }();
    return fields;
}

const EnvironmentFieldInfo* FindEnvironmentField(std::string_view name) {
    static const std::unordered_map<std::string_view, const EnvironmentFieldInfo*> byName = [] {
        std::unordered_map<std::string_view, const EnvironmentFieldInfo*> out;
        // The stored pointers stay valid because the static vector is never changed after it is
        // built. Should two rows share a name, emplace keeps the first.
        for (const auto& f : EnvironmentFields()) out.emplace(f.name, &f);
        return out;
    }();
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

namespace {
// Calls add(attribute) for each editor attribute of the field, in a fixed order.
template <typename Add>
void VisitAttributes(const EnvironmentFieldInfo& f, Add&& add) {
    add(EnvironmentEditorFieldInfoAttribute(f.group, f.label, f.annotation));
    if (f.hasRange) add(EnvironmentEditorFloatFieldRangeAttribute(f.minValue, f.maxValue));
    for (const auto& c : f.shown) {
        // Unused condition slots have a null field, so a row with one condition adds one attribute
        // here.
        if (!c.field) continue;
        if (c.isEnum) add(EnvironmentEditorEnumRelatedAttribute(c.field, c.value));
        else add(EnvironmentEditorBooleanRelatedAttribute(c.field));
    }
    if (f.enumType) {
        std::string_view e = f.enumType;
        // Any name other than the first two falls through to VignetteMode, so a new enumeration in
        // the table needs its own branch here.
        std::type_index type = e == "Weather" ? std::type_index(typeid(Weather))
                               : e == "Tonemapper" ? std::type_index(typeid(Tonemapper))
                                                   : std::type_index(typeid(VignetteMode));
        add(EnvironmentEditorEnumFieldAttribute(type));
    }
    if (f.kind == EnvironmentFieldKind::QualityInt) add(EnvironmentEditorQualityFieldAttribute(typeid(int32_t)));
    if (f.kind == EnvironmentFieldKind::QualityFloat) add(EnvironmentEditorQualityFieldAttribute(typeid(float)));
}
}  // namespace

std::vector<std::shared_ptr<const Platform::Reflect::Attribute>> EnvironmentFieldAttributes(const EnvironmentFieldInfo& f) {
    std::vector<std::shared_ptr<const Platform::Reflect::Attribute>> out;
    // Each attribute arrives as its own concrete type, and decltype(a) keeps that type when it is
    // stored behind the base pointer.
    VisitAttributes(f, [&](auto a) { out.push_back(std::make_shared<const decltype(a)>(std::move(a))); });
    return out;
}

void Environment::RefuseTime() {
    const float time = Time;
    ForEachField([time](const EnvironmentFieldInfo&, auto& field) {
        // The test is made at compile time because plain fields have no Time member to call.
        if constexpr (IsEnvironmentTrack<std::remove_cvref_t<decltype(field)>>::value) field.Time(time);
    });
}

std::shared_ptr<Environment> Environment::copyEnv() {
    auto copy = std::make_shared<Environment>();
    // Both records walk the same table, so the i-th field of one is the i-th of the other.
    std::vector<void*> targets;
    targets.reserve(kEnvironmentFieldCount);
    copy->ForEachField([&](const EnvironmentFieldInfo&, auto& field) { targets.push_back(&field); });
    std::size_t i = 0;
    ForEachField([&](const EnvironmentFieldInfo&, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        // The cast holds only while both walks visit the same fields in the same order, so that F
        // is the type behind the i-th pointer.
        F& target = *static_cast<F*>(targets[i++]);
        if constexpr (IsEnvironmentTrack<F>::value) {
            const auto value = field.Value();
            // A new record starts with the table's default keys, which must go before the frozen
            // value is added. If the source track yields 4 at its current hour, the copy gets 4 at
            // hour 0 and 4 at hour 24.
            target.ClearNode();
            target.Time(field.Time());
            target.AddNode(0, value, false);
            target.AddNode(24, value, false);
        } else {
            // Time is one of these plain fields, so the copy reports the same hour as its source.
            target = field;
        }
    });
    return copy;
}

void OrvaneReflect(Platform::Reflect::TypeBuilder<Environment>& b) {
    b.Name("Environment", "OrvaneEngine.Environment");
    const auto& infos = EnvironmentFields();
    std::size_t i = 0;
// The expansion takes one description per field, so i must advance exactly once for each row or
// every later field would receive its neighbour's attributes.
#define ENV_FIELD(G, K, NAME, D, R, S, L, A)                                       \
    {                                                                              \
        auto fb = b.Field(#NAME, &Environment::NAME);                              \
        VisitAttributes(infos[i++], [&](auto a) { fb.Attr<decltype(a)>(std::move(a)); }); \
    }
#include "OrvaneEngine/render/Environment/EnvironmentFields.def"
#undef ENV_FIELD
}

}  // namespace OrvaneEngine
