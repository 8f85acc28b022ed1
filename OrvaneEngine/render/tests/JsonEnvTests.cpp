#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;
using Platform::Color;
using Platform::Json;

namespace {

// The loader's half of decoding, enough to compare records: plain fields whose key is present.
void Apply(const Json& map, Environment& env) {
    env.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        auto it = map.find(info.name);
        if (it == map.end()) return;
        const Json& v = *it;
        if constexpr (std::is_same_v<F, float>) {
            if (v.is_number()) field = v.get<float>();
        } else if constexpr (std::is_same_v<F, int32_t>) {
            if (v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX) field = v.get<int32_t>();
        } else if constexpr (std::is_same_v<F, int64_t>) {
            if (v.is_number_integer()) field = v.get<int64_t>();
        } else if constexpr (std::is_same_v<F, bool>) {
            if (v.is_boolean()) field = v.get<bool>();
        } else if constexpr (std::is_same_v<F, std::string>) {
            if (v.is_string()) field = v.get<std::string>();
        } else if constexpr (std::is_same_v<F, Platform::Vec2>) {
            field = {v["x"].get<float>(), v["y"].get<float>()};
        } else if constexpr (std::is_same_v<F, Platform::Vec3>) {
            field = {v["x"].get<float>(), v["y"].get<float>(), v["z"].get<float>()};
        }
    });
}

// The float's little-endian bytes in hex, as Python's struct.pack('<f', v).hex() prints them.
std::string FloatHex(float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
    return hex;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field of `a` equals the one of `b` (tracks node by node, floats by their bits).
void ExpectSameRecord(Environment& a, Environment& b) {
    std::vector<std::function<void(const EnvironmentFieldInfo&, Environment&)>> checks;
    std::vector<const void*> fieldsOfA;
    a.ForEachField([&](const EnvironmentFieldInfo&, auto& field) { fieldsOfA.push_back(&field); });
    std::size_t i = 0;
    b.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        const F& left = *static_cast<const F*>(fieldsOfA[i++]);
        if constexpr (std::is_same_v<F, float>) {
            EXPECT_TRUE(SameBits(left, field)) << info.name << ": " << left << " vs " << field;
        } else if constexpr (std::is_same_v<F, Platform::Vec2>) {
            EXPECT_TRUE(SameBits(left.x, field.x) && SameBits(left.y, field.y)) << info.name;
        } else if constexpr (std::is_same_v<F, Platform::Vec3>) {
            EXPECT_TRUE(SameBits(left.x, field.x) && SameBits(left.y, field.y) && SameBits(left.z, field.z)) << info.name;
        } else if constexpr (requires { field.GetNodeList(); }) {
            auto& l = const_cast<F&>(left).GetNodeList();
            auto& r = field.GetNodeList();
            ASSERT_EQ(l.size(), r.size()) << info.name;
            for (std::size_t n = 0; n < l.size(); ++n) {
                EXPECT_TRUE(SameBits(l[n].Time, r[n].Time)) << info.name;
                if constexpr (std::is_same_v<decltype(l[n].Value), float>) {
                    EXPECT_TRUE(SameBits(l[n].Value, r[n].Value)) << info.name;
                } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(l[n].Value)>, Color>) {
                    EXPECT_TRUE(SameBits(l[n].Value.r, r[n].Value.r) && SameBits(l[n].Value.g, r[n].Value.g) &&
                                SameBits(l[n].Value.b, r[n].Value.b) && SameBits(l[n].Value.a, r[n].Value.a))
                        << info.name;
                } else {
                    EXPECT_TRUE(SameBits(l[n].Value.x, r[n].Value.x) && SameBits(l[n].Value.y, r[n].Value.y) &&
                                SameBits(l[n].Value.z, r[n].Value.z))
                        << info.name;
                }
            }
        } else if constexpr (std::is_same_v<F, int32_t> || std::is_same_v<F, int64_t> || std::is_same_v<F, bool> ||
                             std::is_same_v<F, std::string>) {
            EXPECT_EQ(left, field) << info.name;
        }
    });
}

// Assets named by their project path, as the authoring tool's hook answers.
struct AssetPathHook {
    AssetPathHook() {
        EnvironmentResources::GetAssetPath = [](const Platform::Object& asset) { return asset.name; };
    }
    ~AssetPathHook() { EnvironmentResources::GetAssetPath = nullptr; }
};

template <typename T>
std::shared_ptr<T> Asset(const std::string& projectPath) {
    if constexpr (std::is_same_v<T, Platform::SceneObject>) {
        return Platform::SceneObject::CreateTemplate(projectPath);
    } else {
        auto a = std::make_shared<T>();
        a->name = projectPath;
        return a;
    }
}

// The sample world's scene 7 in fair weather.
void FillSample(Environment& env) {
    env.ID = 7;
    env.Describe = "晴天 sample";
    env.CloudShadowScale = 1e-05f;
    env.StaticShadowVarianceMin = 1e-05f;
    env.FogColor.AddNode(21.5f, Color(0.2f, 0.25f, 0.3f, 0.8f), true);
    env.Exposure.ClearNode();
    env.Exposure.AddNode(0, 1.5f, false);
    env.Exposure.AddNode(6.5f, 2.25f, false);
    env.Exposure.AddNode(18, 2.0f, false);
    env.CloudShadowVelocity.AddNode(12, Platform::Vec3(0.1f, -0.2f, 1.5f), true);
    env.LumFilter = {40, 90};
    env.StaticShadowMapSize = {512, 1024, 2048};
    env.CloudEnable = true;
    env.CloudTexture = Asset<Platform::Texture2D>("Assets/Resources/OrvaneEngineResources/Sky/Cloud.png");
    env.CloudShadowTexture = Asset<Platform::Texture2D>("Assets/Resources/OrvaneEngineResources/Shadow/CloudShadow.png");
    env.CameraEffectPrefabs = std::make_shared<JsonEnv::TemplateList>(
        JsonEnv::TemplateList{Asset<Platform::SceneObject>("Assets/Resources/OrvaneEngineResources/Effect/Dust.prefab")});
}

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const std::filesystem::path kSample = std::filesystem::path(ORVANE_SOURCE_DIR) /
                                      "content/Resources/SceneResourcesData/SampleWorld/EnvironmentConfig_7.json";

}  // namespace

TEST(JsonEnvTest, WriterTextOfARecordSlice) {
    Environment env;
    env.SubModeID = -3;
    env.ID = 70300000000LL;
    env.CloudShadowScale = 1e-05f;
    std::string text = JsonEnv::Encode(env);
    EXPECT_EQ(text.rfind("{\"ID\":70300000000,\"SubModeID\":-3,\"Describe\":\"\",\"Time\":12,\"Exposure\":"
                         "{\"_sequenceComponentElements\":[{\"Time\":0,\"Value\":2}]},",
                         0),
              0u)
        << text.substr(0, 200);
    for (const char* part : {
             "\"EffectFogMoveSpeed\":0.7,",
             "\"CloudShadowScale\":1E-05,",
             "\"FogEnable\":true,\"FogDensity\":{\"_sequenceComponentElements\":[{\"Time\":0,\"Value\":30},{\"Time\":24,\"Value\":30}]},\"FogExpEnable\":false,",
             "\"HeightFogColor\":{\"_sequenceComponentElements\":[{\"Time\":0,\"Value\":{\"r\":0.6117647,\"g\":0.6431373,\"b\":0.65882355,\"a\":1}}]},",
             "\"FogNoiseTexturePath\":\"\",",
             "\"CameraEffectPrefabsPaths\":[],",
             "\"CloudShadowVelocity\":{\"_sequenceComponentElements\":[{\"Time\":0,\"Value\":{\"x\":0.05,\"y\":0.05,\"z\":1}}]},",
             "\"StaticShadowMapSize\":{\"x\":256,\"y\":512,\"z\":1024},",
             "\"LumFilter\":{\"x\":50,\"y\":95},",
             "\"TonemappingMode\":1,",
             "\"OceanSpecPower\":0.16}",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);

    // JSON has no form for a non-finite number: the field is named and nothing is written.
    env.FogStart.AddNode(3, std::numeric_limits<float>::quiet_NaN(), true);
    try {
        (void)JsonEnv::Encode(env);
        FAIL() << "a NaN was written";
    } catch (const OrvaneEngineCore::FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("FogStart"), std::string::npos) << e.what();
    }
    Environment inf;
    inf.LumMin = -std::numeric_limits<float>::infinity();
    EXPECT_THROW((void)JsonEnv::Encode(inf), OrvaneEngineCore::FormatException);
}

TEST(JsonEnvTest, ReaderRefillsTracksAndHandsBackTheMap) {
    Environment env;
    env.SetTime(6);
    auto* fogStart = &env.FogStart;
    Json map = JsonEnv::Decode(
        R"({"Time":6,"ID":70300000000,"SubModeID":70300000000,"CloudShadowScale":1E-05,"EffectFogDir":0.25,)"
        R"("FogStart":{"_sequenceComponentElements":[{"Time":0,"Value":100},{"Time":12.5,"Value":1E-05},{"Time":24,"Value":300}]},)"
        R"("FogDensity":{"_sequenceComponentElements":[]},)"
        R"("FogColor":{"_sequenceComponentElements":[{"Time":1,"Value":{"r":0.5,"g":0.25,"b":1,"a":0.5}}]},)"
        R"("CloudShadowVelocity":{"_sequenceComponentElements":[{"Time":2,"Value":{"x":1,"y":2,"z":3}}]},)"
        R"("FogNoiseTexturePath":7,"CloudTexturePath":"A/B","CameraEffectPrefabsPaths":["X",3,null],)"
        R"("LumFilter":{"x":1,"y":2},"NoSuchField":[1,2],"Describe":5})",
        env);
    // Plain fields are the loader's to set.
    EXPECT_EQ(env.Time, 6.0f);
    EXPECT_EQ(env.ID, 0);
    ASSERT_TRUE(map.is_object());
    EXPECT_TRUE(map["Time"].is_number_integer());
    EXPECT_EQ(map["Time"].get<int64_t>(), 6);
    EXPECT_EQ(map["ID"].get<int64_t>(), 70300000000LL);
    EXPECT_TRUE(map["CloudShadowScale"].is_number_float());
    EXPECT_EQ(map["CloudShadowScale"].get<float>(), 1e-05f);
    EXPECT_EQ(map["EffectFogDir"].get<float>(), 0.25f);
    EXPECT_TRUE(map["FogNoiseTexturePath"].is_null());
    EXPECT_EQ(map["CloudTexturePath"], "A/B");
    EXPECT_EQ(map["CameraEffectPrefabsPaths"], Json::parse(R"(["X",null,null])"));
    EXPECT_EQ(map["NoSuchField"], Json::parse("[1,2]"));
    EXPECT_EQ(map["Describe"], 5);  // stored for the loader to refuse
    // An int field keeps its default when the loader finds a value outside int32.
    Apply(map, env);
    EXPECT_EQ(env.SubModeID, 0);
    EXPECT_EQ(env.ID, 70300000000LL);
    EXPECT_EQ(env.CloudShadowScale, 1e-05f);

    // Tracks refilled in place, in stored order, their time kept.
    EXPECT_EQ(&env.FogStart, fogStart);
    auto& nodes = env.FogStart.GetNodeList();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].Time, 12.5f);
    EXPECT_EQ(nodes[1].Value, 1e-05f);
    EXPECT_EQ(env.FogStart.Time(), 6.0f);
    EXPECT_FLOAT_EQ(env.FogStart.Value(), 100 + (1e-05f - 100) * (6 / 12.5f));
    EXPECT_EQ(env.FogDensity.GetNodeCount(), 0);
    ASSERT_EQ(env.FogColor.GetNodeCount(), 1);
    EXPECT_EQ(env.FogColor.GetNode(0).Value.a, 0.5f);
    EXPECT_EQ(env.CloudShadowVelocity.GetNode(0).Value.z, 3.0f);
    // Tracks not named keep their defaults.
    EXPECT_EQ(env.FogEnd.GetNodeCount(), 3);
}

TEST(JsonEnvTest, BadInputFailsNamingTheKey) {
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const std::string big = "{\"Describe\":\"" + std::string(4u * 1024 * 1024, 'a') + "\"}";
    struct Case {
        std::string text;
        const char* named;
    } cases[] = {
        {R"({"Exposure":{"_sequenceComponentElements":[{"Time":1)", "JsonEnv"},
        {deep, "nesting"},
        {big, "cap"},
        {R"({"Exposure":{"_sequenceComponentElements":[{"Value":1}]}})", "Exposure"},
        {R"({"Exposure":{"_sequenceComponentElements":[{"Time":1}]}})", "Exposure"},
        {R"({"Exposure":{"other":[]}})", "Exposure"},
        {R"({"Exposure":{"_sequenceComponentElements":[{"Time":1,"Value":"2"}]}})", "Exposure"},
        {R"({"FogColor":{"_sequenceComponentElements":[{"Time":1,"Value":{"r":1,"g":1,"b":1}}]}})", "FogColor"},
        {R"({"CloudShadowVelocity":{"_sequenceComponentElements":[{"Time":1,"Value":{"x":1,"y":1}}]}})", "CloudShadowVelocity"},
        {R"({"LumFilter":{"x":1}})", "LumFilter"},
        {R"({"StaticShadowMapSize":{"x":1,"y":2}})", "StaticShadowMapSize"},
        {"[1,2]", "not an object"},
    };
    for (const auto& c : cases) {
        Environment env;
        try {
            (void)JsonEnv::Decode(c.text, env);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 80);
        } catch (const OrvaneEngineCore::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // A refused track member leaves the track as it was.
        EXPECT_EQ(env.Exposure.GetNodeCount(), 1);
    }
    // 64 levels are within the cap.
    Environment env;
    EXPECT_NO_THROW((void)JsonEnv::Decode("{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}", env));
}

TEST(JsonEnvTest, AssetPathWalksBackToTheResourceFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Assets/Resources/OrvaneEngineResources/Shadow/CloudShadow.png", "OrvaneEngineResources/Shadow/CloudShadow"},
        {"Assets$Resources$Sky$Cloud.png", "Sky/Cloud"},
        {"Assets/Assset/Fx/Dust.prefab", "Fx/Dust"},
        {"Resources/Fx/Dust.prefab", "Fx/Dust"},
        {"Assets/Art/Fx/Dust.prefab", "Art/Fx/Dust"},
        {"Assets/Dust.prefab", "Dust"},
        {"Dust", "Dust"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(JsonEnv::ResourcePathOf(in), out) << in;

    auto tex = Asset<Platform::Texture2D>("Assets/Resources/A/t.png");
    EXPECT_EQ(JsonEnv::AssetPath(tex.get()), "");  // no hook
    AssetPathHook hook;
    EXPECT_EQ(JsonEnv::AssetPath(tex.get()), "A/t");
    EXPECT_EQ(JsonEnv::AssetPath(nullptr), "");
}

TEST(JsonEnvTest, RecordWithEveryKindChangedComesBack) {
    AssetPathHook hook;
    Environment source;
    FillSample(source);
    source.ID = 70300000000LL;
    source.SubModeID = -12;
    source.FogExpEnable = true;
    source.MultiLightEnable = false;
    source.ScreenSpaceShadowMapScale = {0.1f, 0.2f, 0.7f};
    source.VignetteMode = 0;
    source.OceanFogUVScale = 3.3333333f;
    source.SetTime(7.25f);
    source.MoonInnerCorona.AddNode(3, Color(0.1f, 0.2f, 0.3f, 0.125f), true);
    source.CameraEffectPrefabs->push_back(Asset<Platform::SceneObject>("Assets/Resources/Fx/Rain.prefab"));

    std::string text = JsonEnv::Encode(source);
    Environment back;
    Json map = JsonEnv::Decode(text, back);
    Apply(map, back);
    back.RefuseTime();
    ExpectSameRecord(source, back);
    EXPECT_EQ(map["CloudShadowTexturePath"], "OrvaneEngineResources/Shadow/CloudShadow");
    EXPECT_EQ(map["CameraEffectPrefabsPaths"], Json::parse(R"(["OrvaneEngineResources/Effect/Dust","Fx/Rain"])"));
    EXPECT_EQ(map["OceanFogLutPath"], "");
    EXPECT_EQ(JsonEnv::Encode(back).size(), text.size() - std::string("OrvaneEngineResources/Sky/Cloud").size() -
                                                 std::string("OrvaneEngineResources/Shadow/CloudShadow").size() -
                                                 std::string("\"OrvaneEngineResources/Effect/Dust\",\"Fx/Rain\"").size());
}

TEST(JsonEnvTest, SampleWorldFileDecodesAndEncodesBack) {
    std::string text = ReadText(kSample);
    ASSERT_FALSE(text.empty()) << kSample;
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    Environment env;
    Json map = JsonEnv::Decode(text, env);
    Apply(map, env);
    EXPECT_EQ(env.ID, 7);
    EXPECT_EQ(env.WeatherID, static_cast<int>(Weather::Sunny));
    EXPECT_EQ(env.CloudShadowScale, 1e-05f);
    EXPECT_EQ(env.Exposure.GetNodeCount(), 3);
    EXPECT_EQ(env.FogColor.GetNode(8).Value.a, 0.8f);
    EXPECT_EQ(map["CloudShadowTexturePath"], "OrvaneEngineResources/Shadow/CloudShadow");
    EXPECT_EQ(map["CloudTexturePath"], "OrvaneEngineResources/Sky/Cloud");
    EXPECT_EQ(map["CameraEffectPrefabsPaths"], Json::parse(R"(["OrvaneEngineResources/Effect/Dust"])"));

    // Back out with the same assets (by their paths) the text is the file.
    AssetPathHook hook;
    env.CloudTexture = Asset<Platform::Texture2D>("Assets/Resources/" + map["CloudTexturePath"].get<std::string>() + ".png");
    env.CloudShadowTexture = Asset<Platform::Texture2D>("Assets/Resources/" + map["CloudShadowTexturePath"].get<std::string>() + ".png");
    env.CameraEffectPrefabs = std::make_shared<JsonEnv::TemplateList>(JsonEnv::TemplateList{
        Asset<Platform::SceneObject>("Assets/Resources/" + map["CameraEffectPrefabsPaths"][0].get<std::string>() + ".prefab")});
    EXPECT_EQ(JsonEnv::Encode(env), text);

    Environment built;
    FillSample(built);
    EXPECT_EQ(JsonEnv::Encode(built), text) << "the sample file and FillSample differ";
}

TEST(JsonEnvTest, PythonReadsOurTextAndWritesOneWeRead) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = OrvaneTest::ScratchDir("jsonenv");
    Environment env;
    FillSample(env);
    env.ID = 70300000000LL;
    std::string text = JsonEnv::Encode(env);
    {
        std::ofstream(dir / "ours.json", std::ios::binary) << text;
    }
    // Keys in order, and every number as Python reads it packed back to our float's bits.
    const char* check = R"PY(
import json, struct, sys
pairs = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: p)
print(','.join(k for k, _ in pairs))
out = []
def walk(v):
    if isinstance(v, list):
        for x in v: walk(x[1] if isinstance(x, tuple) else x)
    elif isinstance(v, (int, float)) and not isinstance(v, bool):
        out.append(struct.pack('<f', v).hex() if isinstance(v, float) or abs(v) < 2**24 else str(v))
walk(pairs)
print(' '.join(out))
)PY";
    {
        std::ofstream(dir / "check.py") << check;
    }
    int status = -1;
    std::string got = OrvaneTest::Run("timeout 60 " + OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) +
                                          " " + OrvaneTest::Quote((dir / "ours.json").string()),
                                      &status);
    ASSERT_EQ(status, 0) << got;
    std::string keys = got.substr(0, got.find('\n'));
    std::string expectKeys;
    for (const auto& [key, entry] : JsonEnv::GetDicByObject(env, false)) expectKeys += (expectKeys.empty() ? "" : ",") + key;
    EXPECT_EQ(keys, expectKeys);
    // Our own numbers, in the same walk order.
    std::vector<std::string> ours;
    std::function<void(const Json&)> walk = [&](const Json& v) {
        if (v.is_object() || v.is_array())
            for (const auto& x : v) walk(x);
        else if (v.is_number_float()) ours.push_back(FloatHex(v.get<float>()));
        else if (v.is_number_integer()) {
            int64_t n = v.get<int64_t>();
            ours.push_back(std::llabs(n) < (1 << 24) ? FloatHex(static_cast<float>(n)) : std::to_string(n));
        }
    };
    walk(Json::parse(text));
    std::string expectNumbers;
    for (const auto& n : ours) expectNumbers += (expectNumbers.empty() ? "" : " ") + n;
    std::string numbers = got.substr(got.find('\n') + 1);
    while (!numbers.empty() && numbers.back() == '\n') numbers.pop_back();
    EXPECT_EQ(numbers, expectNumbers);

    // Python's own text: exponents without a point, integers past 2^31, tracks of several nodes.
    const char* write = R"PY(
import json, sys
doc = {"ID": 70300000000, "CloudShadowScale": 1e-05, "StaticShadowVarianceMin": 2.5e-07,
       "Exposure": {"_sequenceComponentElements": [{"Time": t, "Value": v} for t, v in [(0, 1.5), (6.25, 3), (18, 1e-05)]]},
       "FogColor": {"_sequenceComponentElements": [{"Time": 1, "Value": {"r": 0.1, "g": 0.2, "b": 0.3, "a": 0.4}},
                                                   {"Time": 23, "Value": {"r": 1, "g": 1, "b": 1, "a": 0.75}}]}}
print(json.dumps(doc, indent=2).replace('1e-05', '1E-05'))
)PY";
    {
        std::ofstream(dir / "write.py") << write;
    }
    std::string theirs = OrvaneTest::Run("timeout 60 " + OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "write.py").string()), &status);
    ASSERT_EQ(status, 0) << theirs;
    ASSERT_NE(theirs.find("1E-05"), std::string::npos);
    Environment read;
    Json map = JsonEnv::Decode(theirs, read);
    Apply(map, read);
    EXPECT_EQ(read.ID, 70300000000LL);
    EXPECT_EQ(read.CloudShadowScale, 1e-05f);
    EXPECT_EQ(read.StaticShadowVarianceMin, 2.5e-07f);
    ASSERT_EQ(read.Exposure.GetNodeCount(), 3);
    EXPECT_EQ(read.Exposure.GetNode(1).Time, 6.25f);
    EXPECT_EQ(read.Exposure.GetNode(2).Value, 1e-05f);
    ASSERT_EQ(read.FogColor.GetNodeCount(), 2);
    EXPECT_EQ(read.FogColor.GetNode(0).Value.g, 0.2f);
    EXPECT_EQ(read.FogColor.GetNode(1).Value.a, 0.75f);
    std::filesystem::remove_all(dir);
}
