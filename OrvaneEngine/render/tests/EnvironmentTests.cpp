/*
 * Checks the table that describes the fields of Environment and the behaviour of its time-driven
 * tracks. One test reads that table by name, by index and through the attribute objects made from
 * it, then compares it with the reflected type. Another walks a fresh Environment with
 * ForEachField and parses the strings in kTrackDefaults into nodes to hold against the real ones,
 * which ties each string key to a field name. The last two follow the hour from the object into
 * its tracks, and show what copyEnv freezes, copies or shares. Float comparisons are exact except
 * where a value is interpolated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"

using namespace OrvaneEngine;
using Platform::Color;

namespace {

// Default node lists as authored: "hour=value; ..." with a colour as "(r g b)/255",
// "(r, g, b)" and an optional " a <alpha>".
const std::vector<std::pair<std::string, std::string>> kTrackDefaults = {
    {"Exposure", "0=2"},
    {"SunIntensity", "0=1"},
    {"MoonIntensity", "0=1"},
    {"SunDirection", "0=0"},
    {"NorthPoleOffset", "0=0"},
    {"MoonEquatorOffset", "0=23.45"},
    {"LightColor", "4.8=(54 82 133)/255; 5.52=(200 217 34)/255; 6.24=(252 222 186)/255; 12=(252 222 186)/255; 17.76=(252 222 186)/255; 18.48=(137 63 45)/255; 19.2=(54 82 133)/255"},
    {"AmbientSkyColor", "4.8=(126 159 224)/255; 6.12=(192 128 46)/255; 6.72=(148 179 219)/255; 17.28=(148 179 219)/255; 18=(224 142 45)/255; 19.2=(126 159 224)/255"},
    {"AmbientEquatorColor", "5.4=(20 25 36)/255; 6=(80 70 50)/255; 6.72=(102 138 168)/255; 17.28=(102 138 168)/255; 18=(80 70 50)/255; 18.6=(20 25 36)/255"},
    {"AmbientGroundColor", "5.76=(20 20 20)/255; 6.48=(51 51 51)/255; 17.52=(51 51 51)/255; 18.24=(20 20 20)/255"},
    {"AmbientStrength", "0=1"},
    {"FogDensity", "0=30; 24=30"},
    {"FogStart", "0=211; 12=850; 24=211"},
    {"FogEnd", "0=2555; 12=3995; 24=2555"},
    {"FogColor", "0=(51 51 51)/255; 4.8=(51 51 51)/255; 5.76=(111 98 73)/255; 6.24=(130 150 178)/255; 12=(130 150 178)/255; 17.76=(130 150 178)/255; 18.24=(91 33 20)/255; 19.2=(51 51 51)/255; 24=(51 51 51)/255"},
    {"FogColorDensity", "0=1"},
    {"EffectFogHeight", "0=500; 24=500"},
    {"EffectFogEnd", "0=15000; 24=15000"},
    {"EffectFogDistanceFactor", "0=1800; 24=1800"},
    {"HeightFogColor", "0=(156 164 168)/255"},
    {"MieScattering", "0=0.32"},
    {"RayleighScattering", "0=0; 12=0.3; 24=0"},
    {"SunSize", "0=1"},
    {"SunAnisotropy", "0=0.6"},
    {"MoonLuminance", "0=3"},
    {"StarIntensity", "0=1"},
    {"OuterSpaceIntensity", "0=1"},
    {"MoonSize", "0=0.5"},
    {"SkyTint", "0=(0.5, 0.5, 0.5); 6=(4 99 185)/255; 6.048=(11 16 41)/255; 12=(34 85 166)/255; 17.712=(125 108 6)/255; 17.76=(27 70 96)/255; 18.24=(1 255 217)/255; 24=(0.5, 0.5, 0.5)"},
    {"GroundColor", "0=(0.369, 0.349, 0.341)"},
    {"NightZenithColor", "0.225=(50 71 99)/255; 0.25=(74 107 148)/255; 0.75=(74 107 148)/255; 0.775=(50 71 99)/255"},
    {"NightHorizonColor", "0=(0.43, 0.47, 0.5)"},
    {"MoonInnerCorona", "0=(255 255 255)/255 a 0.5"},
    {"MoonOuterCorona", "0=(0.25, 0.39, 0.5) a 0.5"},
    {"MoonOffsetX", "0=0"},
    {"MoonOffsetY", "0=0"},
    {"AboveSeaLevel", "0=0"},
    {"CloudAttennuation", "0=2"},
    {"CloudStepSize", "0=0.01"},
    {"CloudAlphaSatuation", "0=2"},
    {"CloudSunColorMutiplier", "0=3.5"},
    {"CloudSkyColorMutiplier", "0=1"},
    {"CloudAltitude", "0=0"},
    {"CloudOpacityMask", "0=0.5"},
    {"CloudRotateSpeed", "0=1"},
};

// The alpha is cut off first, so the rest holds only the colour, and "/255" then picks integer or
// float parsing. For "(255 255 255)/255 a 0.5" the alpha is 0.5 and the remaining text gives 1, 1,
// 1. Without " a " the alpha is 1. Components that sscanf cannot read stay 0, since its result is
// not checked.
Color ParseColour(std::string v) {
    float a = 1;
    if (auto at = v.find(" a "); at != std::string::npos) {
        a = std::stof(v.substr(at + 3));
        v = v.substr(0, at);
    }
    float r = 0, g = 0, b = 0;
    if (v.find("/255") != std::string::npos) {
        int ri = 0, gi = 0, bi = 0;
        // The pattern takes the three integers, and the "/255" after the bracket only serves as
        // the marker tested above. The division has to be in float: 54 / 255.0f is about 0.212,
        // while integer division would give 0.
        std::sscanf(v.c_str(), "(%d %d %d)", &ri, &gi, &bi);
        return {ri / 255.0f, gi / 255.0f, bi / 255.0f, a};
    }
    // This form needs the commas of "(0.5, 0.5, 0.5)". A space-separated triple without "/255"
    // would fill only the first component.
    std::sscanf(v.c_str(), "(%f, %f, %f)", &r, &g, &b);
    return {r, g, b, a};
}

// Splits at each ';' and then at the first '=', keeping the order of the text. "0=211; 12=850"
// becomes {0, "211"} and {12, "850"}; the value stays text because its type is known only to
// ExpectTrack. An item with no number before '=', such as a blank one left by a trailing "; ",
// makes std::stof throw.
std::vector<std::pair<float, std::string>> Nodes(const std::string& text) {
    std::vector<std::pair<float, std::string>> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        auto eq = item.find('=');
        out.emplace_back(std::stof(item.substr(0, eq)), item.substr(eq + 1));
    }
    return out;
}

// Compares a track with its authored text node by node: count, then time, then value by type. For
// a T other than float or Color only count and times are compared, so a new value type needs a
// branch of its own here.
template <typename T>
void ExpectTrack(OVSequence<T>& track, const std::string& name, const std::string& text) {
    auto expected = Nodes(text);
    auto& nodes = track.GetNodeList();
    // The sizes must agree before the loop, which indexes both lists with one counter. A failed
    // ASSERT leaves only this helper, so the calling test goes on to its next field.
    ASSERT_EQ(nodes.size(), expected.size()) << name;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Exact equality works because both sides are floats of the same decimal: 5.52 parsed by
        // std::stof has to be the very float stored in the node.
        EXPECT_EQ(nodes[i].Time, expected[i].first) << name << " node " << i;
        if constexpr (std::is_same_v<T, float>) {
            EXPECT_EQ(nodes[i].Value, std::stof(expected[i].second)) << name << " node " << i;
        } else if constexpr (std::is_same_v<T, Color>) {
            Color c = ParseColour(expected[i].second);
            EXPECT_EQ(nodes[i].Value.r, c.r) << name << " node " << i;
            EXPECT_EQ(nodes[i].Value.g, c.g) << name << " node " << i;
            EXPECT_EQ(nodes[i].Value.b, c.b) << name << " node " << i;
            EXPECT_EQ(nodes[i].Value.a, c.a) << name << " node " << i;
        }
    }
}

}  // namespace

// Adding, removing or moving a field changes what this test expects: the count of 205 appears
// twice, and the first, fifth and last names are fixed by position. The samples cover the
// different kinds, groups, labels and ranges, and the reflected type must list the same names in
// the same order.
TEST(EnvironmentTest, TableHoldsEveryFieldInOrderWithItsEditorFacts) {
    const auto& fields = EnvironmentFields();
    // ASSERT rather than EXPECT, because the lines below index into the table and would read past
    // the end of a shorter one.
    ASSERT_EQ(fields.size(), 205u);
    EXPECT_STREQ(fields.front().name, "ID");
    EXPECT_STREQ(fields[4].name, "Exposure");
    EXPECT_STREQ(fields.back().name, "OceanSpecPower");
    EXPECT_EQ(fields.back().group, EnvironmentEditorTags::Water);

    // One expected table row. For a field without a range, min and max are still compared and must
    // be 0.
    struct Case {
        const char* name;
        EnvironmentFieldKind kind;
        EnvironmentEditorTags group;
        const char* label;
        bool hasRange;
        float min, max;
    };
    const Case cases[] = {
        {"ID", EnvironmentFieldKind::Long, EnvironmentEditorTags::Hide, "ID", false, 0, 0},
        {"Exposure", EnvironmentFieldKind::FTrack, EnvironmentEditorTags::Lighting, "曝光度", true, -3, 5},
        {"EffectFogEnd", EnvironmentFieldKind::FTrack, EnvironmentEditorTags::Lighting, "", true, 0, 20000},
        {"CloudStepSize", EnvironmentFieldKind::FTrack, EnvironmentEditorTags::Sky, "云层散射采样步长", true, 0.001f, 0.02f},
        {"CloudShadowVelocity", EnvironmentFieldKind::VTrack, EnvironmentEditorTags::Scene, "地表云层阴影速度", true, -5, 10},
        {"CameraEffectPrefabs", EnvironmentFieldKind::TemplateList, EnvironmentEditorTags::Scene, "相机屏幕特效", false, 0, 0},
        {"LumFilter", EnvironmentFieldKind::Vec2, EnvironmentEditorTags::PostProcess, "亮度过滤", true, 1, 99},
        {"RainStrenth", EnvironmentFieldKind::FTrack, EnvironmentEditorTags::Weather, "地表雨水波纹强度", false, 0, 0},
        {"OceanFogLut", EnvironmentFieldKind::Texture, EnvironmentEditorTags::Water, "海面雾颜色贴图", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto* f = FindEnvironmentField(c.name);
        // A name that is not found ends the test here, before the pointer is used. The name is
        // streamed into each message because all rows share these lines.
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->kind, c.kind) << c.name;
        EXPECT_EQ(f->group, c.group) << c.name;
        EXPECT_STREQ(f->label, c.label) << c.name;
        EXPECT_EQ(f->hasRange, c.hasRange) << c.name;
        EXPECT_EQ(f->minValue, c.min) << c.name;
        EXPECT_EQ(f->maxValue, c.max) << c.name;
    }

    // Conditions and the attribute classes made from them.
    auto attrs = EnvironmentFieldAttributes(*FindEnvironmentField("NeutralWhiteIn"));
    // The attributes come in a fixed order that the indexes below rely on: editor info, range,
    // boolean condition, enum condition. NeutralWhiteIn has all four, so it shows the whole
    // sequence.
    ASSERT_EQ(attrs.size(), 4u);
    // The cast tests the concrete class, giving null for another one, hence the ASSERT before each
    // use. The raw pointers are borrowed from attrs, which must outlive them.
    auto* info = dynamic_cast<const EnvironmentEditorFieldInfoAttribute*>(attrs[0].get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->TagGroup, EnvironmentEditorTags::PostProcess);
    EXPECT_EQ(info->Name, "");
    auto* range = dynamic_cast<const EnvironmentEditorFloatFieldRangeAttribute*>(attrs[1].get());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->MinValue, 1);
    EXPECT_EQ(range->MaxValue, 19);
    auto* flag = dynamic_cast<const EnvironmentEditorBooleanRelatedAttribute*>(attrs[2].get());
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->FieldName, "HdrTonemappingEnable");
    auto* mode = dynamic_cast<const EnvironmentEditorEnumRelatedAttribute*>(attrs[3].get());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->FieldName, "TonemappingMode");
    EXPECT_EQ(mode->EnumValue, 2);

    auto weather = EnvironmentFieldAttributes(*FindEnvironmentField("WeatherID"));
    // The attribute that carries a type is expected last, so it is reached with back() whatever
    // comes before it. The type is compared through std::type_index, here the Weather enum and
    // below int32_t for the quality field.
    auto* en = dynamic_cast<const EnvironmentEditorEnumFieldAttribute*>(weather.back().get());
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->EnumType, std::type_index(typeid(Weather)));
    auto quality = EnvironmentFieldAttributes(*FindEnvironmentField("StaticShadowMapSize"));
    auto* q = dynamic_cast<const EnvironmentEditorQualityFieldAttribute*>(quality.back().get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->FieldType, std::type_index(typeid(int32_t)));
    auto rain = EnvironmentFieldAttributes(*FindEnvironmentField("RainLayer1"));
    ASSERT_EQ(rain.size(), 4u);
    auto* rainIf = dynamic_cast<const EnvironmentEditorEnumRelatedAttribute*>(rain[3].get());
    ASSERT_NE(rainIf, nullptr);
    EXPECT_EQ(rainIf->FieldName, "WeatherID");
    EXPECT_EQ(rainIf->EnumValue, 1);

    // The Reflect description follows the table, attributes included.
    const auto& type = Platform::Reflect::TypeOf<Environment>();
    // Equal sizes let the next loop use one index for both lists.
    ASSERT_EQ(type.fields.size(), 205u);
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(type.fields[i].name, fields[i].name);
    const auto* fogEnd = type.FindField("EffectFogEnd");
    ASSERT_NE(fogEnd, nullptr);
    ASSERT_NE(fogEnd->GetAttribute<EnvironmentEditorBooleanRelatedAttribute>(), nullptr);
    EXPECT_EQ(fogEnd->GetAttribute<EnvironmentEditorBooleanRelatedAttribute>()->FieldName, "HeightFogEnable");
}

// The tracks named in kTrackDefaults are compared in full; the plain fields and a few more tracks
// are spot-checked by hand below. A changed default has to be changed here too.
TEST(EnvironmentTest, DefaultsMatchTheAuthoredTables) {
    Environment env;
    std::map<std::string, std::string> expected(kTrackDefaults.begin(), kTrackDefaults.end());
    std::size_t seen = 0;
    env.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<F, OVSequence<float>> || std::is_same_v<F, OVSequence<Color>>) {
            auto it = expected.find(info.name);
            // This return leaves the visit of one field, not the walk. Tracks without an entry in
            // the table are passed over here.
            if (it == expected.end()) return;
            ++seen;
            ExpectTrack(field, info.name, it->second);
        }
    });
    // Catches a table name that matches no float or colour track: it is never looked up, so seen
    // ends below the table size. A name listed twice would fail too, since the map keeps one entry
    // for it.
    EXPECT_EQ(seen, kTrackDefaults.size());

    EXPECT_EQ(env.ID, 0);
    EXPECT_EQ(env.Describe, "");
    EXPECT_EQ(env.Time, 12.0f);
    EXPECT_TRUE(env.MultiLightEnable);
    EXPECT_FALSE(env.FogExpEnable);
    EXPECT_EQ(env.EffectFogMoveSpeed, 0.7f);
    EXPECT_EQ(env.FogNoiseTextureScale, 0.001f);
    EXPECT_EQ(env.CloudTexture, nullptr);
    EXPECT_EQ(env.CloudShadowScale, 0.0005f);
    EXPECT_EQ(env.StaticShadowNear, -500.0f);
    EXPECT_EQ(env.StaticShadowVarianceMin, 0.0001f);
    EXPECT_EQ(env.StaticShadowMapSize.z, 1024.0f);
    EXPECT_EQ(env.ScreenSpaceShadowMapScale.y, 0.4f);
    EXPECT_EQ(env.CameraEffectPrefabs, nullptr);
    auto velocity = env.CloudShadowVelocity.GetNodeList();
    ASSERT_EQ(velocity.size(), 1u);
    EXPECT_EQ(velocity[0].Value.x, 0.05f);
    EXPECT_EQ(velocity[0].Value.z, 1.0f);
    EXPECT_EQ(env.TonemappingMode, 1);
    EXPECT_EQ(env.NeutralWhiteIn, 0.0f);
    EXPECT_EQ(env.LumFilter.x, 50.0f);
    EXPECT_EQ(env.LumFilter.y, 95.0f);
    EXPECT_EQ(env.VignetteMode, 1);
    // Written as the same float division as the authored colour, since a rounded decimal such as
    // 0.557 would fail the exact comparison.
    EXPECT_EQ(env.LumGradingHighRangeColor.GetNodeList()[0].Value.r, 142 / 255.0f);
    EXPECT_EQ(env.RainLayer2.GetNodeList()[0].Value, 1.31f);
    EXPECT_EQ(env.RainLayer3.GetNodeList()[0].Value, 1.68f);
    EXPECT_EQ(env.RainRefColor.GetNodeList()[0].Value.g, 0.32f);
    EXPECT_EQ(env.SnowColor.GetNodeList()[0].Value.b, 0.6f);
    EXPECT_EQ(env.OceanFogUVScale, 1.32f);
    EXPECT_EQ(env.OceanSpecPower, 0.16f);
    EXPECT_EQ(env.RiverWaterColor.GetNodeList()[0].Value.r, 0.13f);
}

// Separates the two ways to change the hour. SetTime updates the object and its tracks together,
// while writing the Time field leaves the tracks at the old hour until RefuseTime passes it on.
TEST(EnvironmentTest, TimeReachesEveryTrack) {
    Environment env;
    auto expectTime = [&](float hour) {
        std::size_t tracks = 0;
        env.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
            // Picks out tracks by their having GetNodeList rather than by type, so vector tracks
            // count along with float and colour ones. The total of 90 guards against a walk that
            // skips some.
            if constexpr (requires { field.GetNodeList(); }) {
                ++tracks;
                EXPECT_EQ(field.Time(), hour) << info.name;
            }
        });
        EXPECT_EQ(tracks, 90u);
    };
    // No call has been made yet, so the default hour of 12 must have reached the tracks during
    // construction.
    expectTime(12);
    EXPECT_EQ(env.Exposure.Value(), 2.0f);
    // Between 0 h (211) and 12 h (850), and the colour between its 5.52 h and 6.24 h nodes.
    env.SetTime(6);
    EXPECT_EQ(env.GetTime(), 6.0f);
    expectTime(6);
    // Halfway between the nodes, 211 + 639 * 0.5 = 530.5. The comparison tolerates rounding
    // because the value is computed, not stored.
    EXPECT_FLOAT_EQ(env.FogStart.Value(), 211 + (850 - 211) * 0.5f);
    Color light = env.LightColor.Value();
    // 6 h lies two thirds of the way from 5.52 to 6.24, so a linear blend of red 200 and 252 gives
    // about 234.7. The test only asks for a value strictly between the two nodes.
    EXPECT_GT(light.r, 200 / 255.0f);
    EXPECT_LT(light.r, 252 / 255.0f);
    env.Time = 20;
    expectTime(6);
    env.RefuseTime();
    expectTime(20);
}

// The copy must keep the values of the hour at which it was taken, whatever hour it is given
// later, while the source stays a full curve. Plain fields are copied by value and asset pointers
// are shared.
TEST(EnvironmentTest, CopyFreezesTracksAndSharesAssets) {
    Environment env;
    env.SetTime(6);
    env.ID = 70300000000LL;
    env.Describe = "dawn";
    env.LumFilter = {10, 20};
    env.CloudTexture = std::make_shared<Platform::Texture2D>();
    env.CameraEffectPrefabs = std::make_shared<std::vector<std::shared_ptr<Platform::SceneObject>>>();
    // Sampled before copying, at 6 h, so these are the values the frozen tracks have to repeat.
    const float fogNow = env.FogStart.Value();
    const Color lightNow = env.LightColor.Value();

    auto copy = env.copyEnv();
    ASSERT_NE(copy, nullptr);
    for (auto* nodes : {&copy->FogStart.GetNodeList()}) {
        // A frozen track has one node at each end of the day, both with the sampled value, which
        // makes it flat. FogStart goes from three nodes to two.
        ASSERT_EQ(nodes->size(), 2u);
        EXPECT_EQ((*nodes)[0].Time, 0.0f);
        EXPECT_EQ((*nodes)[1].Time, 24.0f);
    }
    EXPECT_EQ(copy->FogStart.Time(), 6.0f);
    EXPECT_EQ(copy->FogStart.Value(), fogNow);
    // At 23 h the original curve would give 211 + 639 / 12 = 264.25, so still reading the 6 h
    // value of 530.5 shows that the copy no longer follows it.
    copy->FogStart.Time(23);
    EXPECT_EQ(copy->FogStart.Value(), fogNow);
    auto& light = copy->LightColor.GetNodeList();
    ASSERT_EQ(light.size(), 2u);
    EXPECT_EQ(light[1].Value.r, lightNow.r);
    EXPECT_EQ(light[1].Value.a, lightNow.a);
    // The default velocity track has a single node, so two here means that vector tracks are
    // frozen as well.
    EXPECT_EQ(copy->CloudShadowVelocity.GetNodeList().size(), 2u);
    // The source keeps its own nodes.
    EXPECT_EQ(env.FogStart.GetNodeList().size(), 3u);

    // This ID does not fit in 32 bits, so the check would fail if it were narrowed on the way.
    EXPECT_EQ(copy->ID, 70300000000LL);
    EXPECT_EQ(copy->Describe, "dawn");
    EXPECT_EQ(copy->Time, 6.0f);
    EXPECT_EQ(copy->LumFilter.y, 20.0f);
    // Equality of shared pointers compares addresses: both environments hold the same texture, not
    // a duplicate of it.
    EXPECT_EQ(copy->CloudTexture, env.CloudTexture);
    EXPECT_EQ(copy->CameraEffectPrefabs, env.CameraEffectPrefabs);
}
