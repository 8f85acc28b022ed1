/*
 * Declares config rows as plain classes with defaults and describes their fields to the reflection
 * system. The derived row names its parent as reflection base, and skills point at items through
 * shared pointers. Registration comes last, once the descriptions are in place. A new column needs
 * both a member and a Field line, since reflection knows a member only through its description.
 */
#pragma once
// Row types of the sample table set (samples/config/*.txt): one column of every kind, a derived
// table and references between tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/Config.h"

namespace SampleGame {

using namespace OrvaneEngineCore;

enum class EQuality : int32_t { Common = 0, Rare = 1, Epic = 2 };
// The values are separate bits so that elements combine: Fire | Wind is 1 | 4 = 5. A new element
// needs the next free bit, 8.
enum class EElement : int32_t { None = 0, Fire = 1, Water = 2, Wind = 4 };

class SampleItem : public Config {
public:
    // The optional keeps an absent text distinct from an empty one; readers must test it before
    // use.
    std::optional<std::string> name;
    std::optional<std::string> icon;
    int32_t count = 0;
    float weight = 0;
    double price = 0;
    uint8_t level = 0;
    int8_t delta = 0;
    int16_t small = 0;
    uint16_t usmall = 0;
    int64_t big = 0;
    uint64_t ubig = 0;
    uint32_t flags = 0;
    char16_t letter = u'a';
    bool enabled = false;
    EQuality quality = EQuality::Common;
    EElement element = EElement::None;
    std::vector<int32_t> tags;
    // The inner vectors are independent, so rows may differ in length.
    std::vector<std::vector<int32_t>> grid;
    ReadonlyArray<std::optional<std::string>> aliases;
    std::shared_ptr<IVaryingNumber> power;
    std::shared_ptr<ConfigLanVar> title;
};

class SampleWeapon : public SampleItem {
public:
    int32_t damage = 0;
};

class SampleSkill : public Config {
public:
    // May be null, which is also the default. A SampleWeapon fits here too, because it derives
    // from SampleItem.
    std::shared_ptr<SampleItem> item;
    std::vector<std::shared_ptr<SampleItem>> costs;
    std::shared_ptr<IVaryingNumber> cooldown;
    std::optional<std::string> effect;
};

ORVANE_REFLECT_ENUM(EQuality) { b.Member("Common", EQuality::Common).Member("Rare", EQuality::Rare).Member("Epic", EQuality::Epic); }
ORVANE_REFLECT_ENUM(EElement) {
    b.Member("None", EElement::None).Member("Fire", EElement::Fire).Member("Water", EElement::Water);
    b.Member("Wind", EElement::Wind).Flags();
}

ORVANE_REFLECT_DECLARE(SampleItem);
ORVANE_REFLECT_DECLARE(SampleWeapon);
ORVANE_REFLECT_DECLARE(SampleSkill);

ORVANE_REFLECT(SampleItem) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    // The attribute text is Chinese for "name".
    b.Field(ORVANE_F(name), ReadOnly).Attr<ConfigCommentAttribute>("名字");
    b.Field(ORVANE_F(icon), ReadOnly).Attr<ConfigAssetAttribute>();
    b.Field(ORVANE_F(count), ReadOnly);
    b.Field(ORVANE_F(weight), ReadOnly);
    b.Field(ORVANE_F(price), ReadOnly);
    b.Field(ORVANE_F(level), ReadOnly);
    b.Field(ORVANE_F(delta), ReadOnly);
    b.Field(ORVANE_F(small), ReadOnly);
    b.Field(ORVANE_F(usmall), ReadOnly);
    b.Field(ORVANE_F(big), ReadOnly);
    b.Field(ORVANE_F(ubig), ReadOnly);
    b.Field(ORVANE_F(flags), ReadOnly);
    b.Field(ORVANE_F(letter), ReadOnly);
    b.Field(ORVANE_F(enabled), ReadOnly);
    b.Field(ORVANE_F(quality), ReadOnly);
    b.Field(ORVANE_F(element), ReadOnly);
    b.Field(ORVANE_F(tags), ReadOnly);
    b.Field(ORVANE_F(grid), ReadOnly);
    b.Field(ORVANE_F(aliases), ReadOnly);
    b.Field(ORVANE_F(power), ReadOnly);
    b.Field(ORVANE_F(title), ReadOnly);
}

ORVANE_REFLECT(SampleWeapon) {
    // Names SampleItem rather than Config as the base, so the item columns are tied in through the
    // parent and only damage is listed here.
    b.template Base<SampleItem>();
    b.Field(ORVANE_F(damage), Platform::Reflect::ReadOnly);
}

ORVANE_REFLECT(SampleSkill) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    b.Field(ORVANE_F(item), ReadOnly);
    b.Field(ORVANE_F(costs), ReadOnly);
    b.Field(ORVANE_F(cooldown), ReadOnly);
    b.Field(ORVANE_F(effect), ReadOnly);
}

// Known by name from load time, so tables.txt can name them.
ORVANE_REGISTER(SampleItem);
ORVANE_REGISTER(SampleWeapon);
ORVANE_REGISTER(SampleSkill);

}  // namespace SampleGame
