/*
 * Loads environments from JSON texts through a scripted engine I/O and checks fields, assets and
 * references. The I/O counts a reference for each answered load and drops one for each unload, so
 * leaks show up as leftover counts. Several tests run twice, with answers given at once and with
 * answers queued until Pump. The loader and resource stores are process-wide and are reset around
 * each test. The last test uses the real I/O on the shipped assets instead.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/render/Environment/EnvironmentResources.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;

namespace {

// Adds nothing to the base; the tests tell textures apart by pointer.
struct TestTexture : Platform::Texture2D {};

// An engine I/O whose loads complete when the test says: at once, or one per Pump.
class ScriptedIO : public IEngineIO {
public:
    std::map<std::string, std::shared_ptr<Platform::Object>> assets;
    // References held per path. A path leaves the map when its count returns to zero, so an empty
    // map means everything was given back.
    std::map<std::string, int> refs;
    // Each entry is a load that still has to be answered and refers to this object, so it must run
    // while the object lives.
    std::deque<std::function<void()>> pending;
    bool atOnce = true;
    std::vector<std::string> given;

    bool HasFile(const std::string& path) override { return assets.count(path) != 0; }
    void LoadAsset(const std::string& path, AssetCallback cb) override { Answer(path, std::move(cb)); }
    void LoadAssetAsync(const std::string& path, AssetCallback cb) override {
        if (atOnce) return Answer(path, std::move(cb));
        // The lambda is mutable so that the callback can be moved on; it is run once.
        pending.emplace_back([this, path, cb = std::move(cb)]() mutable { Answer(path, std::move(cb)); });
    }
    void UnLoadAsset(const std::string& name) override {
        given.push_back(name);
        // A name given back without a reference goes to -1 and stays in the map, so one unload too
        // many is also seen when counts are compared.
        if (--refs[name] == 0) refs.erase(name);
    }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string&) override { return nullptr; }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    // Looks before it indexes, because indexing a map adds the missing key and would spoil the
    // comparisons.
    int GetRefCount(const std::string& path) override { return refs.count(path) ? refs[path] : 0; }
    // Completes the oldest load; false when none waits.
    bool Pump() {
        if (pending.empty()) return false;
        auto next = std::move(pending.front());
        // The entry leaves the queue before it runs, since its callback may ask for more loads and
        // so add to the queue.
        pending.pop_front();
        next();
        return true;
    }
    void Text(const std::string& path, const std::string& text) {
        assets[path] = std::make_shared<Platform::TextAsset>(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::shared_ptr<Platform::Object> Texture(const std::string& path) { return assets[path] = std::make_shared<TestTexture>(); }
    std::shared_ptr<Platform::Object> Template(const std::string& path) {
        return assets[path] = Platform::SceneObject::CreateTemplate(path);
    }

private:
    // A missing asset also counts as a reference: the receiver of a null answer still has to give
    // the path back.
    void Answer(const std::string& path, AssetCallback cb) {
        ++refs[path];
        auto it = assets.find(path);
        cb(it == assets.end() ? nullptr : it->second, path);
    }
};

class EnvironmentLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The stores are singletons, so what an earlier test loaded would otherwise still be
        // there.
        EnvironmentResources::ResetForTest();
        EnvironmentLoader::ResetForTest();
        io = std::make_shared<ScriptedIO>();
        // Gives each default path an asset of the right kind, chosen by the field's name: a
        // template for a name containing "Prefab", a texture for the others. Tests can then remove
        // or add single assets.
        for (const auto& [field, path] : EnvironmentResources::Instance().DefalutPaths()) {
            if (field.find("Prefab") != std::string::npos) io->Template(path);
            else io->Texture(path);
        }
        EngineIO::SetIOCore(io);
    }
    void TearDown() override {
        EnvironmentLoader::ResetForTest();
        EnvironmentResources::ResetForTest();
        EngineIO::Reset();
        Platform::Player::Reset();
    }
    // Loads `path`, pumping pending loads until the answer comes.
    std::shared_ptr<Environment> Load(const std::string& path, bool autoDefault, bool* answered = nullptr) {
        std::shared_ptr<Environment> out;
        int calls = 0;
        // The callback writes into locals of this function, so the answer has to arrive before
        // Load returns.
        EnvironmentLoader::LoadJson(path, [&](std::shared_ptr<Environment> env) { out = env, ++calls; }, autoDefault);
        // With answers at once, the result is there before the loop and nothing is pumped. The
        // loop also ends when the queue runs dry, and answered then tells a missing answer from a
        // null one.
        while (calls == 0 && io->Pump()) {}
        EXPECT_LE(calls, 1);
        if (answered) *answered = calls == 1;
        return out;
    }
    // Default assets stay loaded after an environment is unloaded, so they are left out when
    // looking for leaks.
    std::map<std::string, int> RefsWithoutDefaults() const {
        auto refs = io->refs;
        for (const auto& [field, path] : EnvironmentResources::Instance().DefalutPaths()) refs.erase(path);
        return refs;
    }
    std::shared_ptr<ScriptedIO> io;
};

TEST_F(EnvironmentLoading, MissingTextWithAndWithoutDefaults) {
    // The second round finds the defaults already loaded by the first.
    for (bool atOnce : {true, false}) {
        io->atOnce = atOnce;
        bool answered = false;
        EXPECT_EQ(Load("World/EnvironmentConfig_3", false, &answered), nullptr);
        EXPECT_TRUE(answered);
        EXPECT_EQ(io->refs.count("World/EnvironmentConfig_3"), 0u);  // the text reference went back

        auto env = Load("World/EnvironmentConfig_3", true, &answered);
        ASSERT_TRUE(answered);
        ASSERT_NE(env, nullptr);
        // The environment is registered under the path asked for, even though no text was found
        // there.
        EXPECT_EQ(EnvironmentLoader::GetEnvironmentPath(env), "World/EnvironmentConfig_3");
        EXPECT_EQ(env->WeatherID, 0);
        for (const auto& [field, path] : EnvironmentResources::Instance().DefalutPaths())
            EXPECT_EQ(EnvironmentResources::Instance().DefalutObjects().at(path), io->assets[path]) << field;
        EXPECT_EQ(env->CloudTexture, io->assets[EnvironmentResources::Instance().DefalutPaths().at("CloudTexture")]);
        EXPECT_EQ(env->RainParticlePrefab,
                  io->assets[EnvironmentResources::Instance().DefalutPaths().at("RainParticlePrefab")]);
        // Defaults belong to the shared store and are not recorded for the environment, so
        // unloading it does not give them back.
        EXPECT_TRUE(EnvironmentLoader::Info(env)->_Objects.empty());
        EnvironmentLoader::Unload(env);
        EXPECT_EQ(EnvironmentLoader::GetEnvironmentPath(env), "");
    }
    // A non-text asset at the path: no text, and its reference goes back.
    io->Texture("World/EnvironmentConfig_4");
    EXPECT_EQ(Load("World/EnvironmentConfig_4", false), nullptr);
    EXPECT_EQ(io->refs.count("World/EnvironmentConfig_4"), 0u);
    // Defaults are loaded once for the process.
    for (const auto& [field, path] : EnvironmentResources::Instance().DefalutPaths()) EXPECT_EQ(io->refs[path], 1) << field;
}

TEST_F(EnvironmentLoading, AppliesPlainFieldsAndAssetKeys) {
    auto cloud = io->Texture("World/clouds2");
    auto effect = io->Template("World/Effect");
    io->Texture("World/NotATemplate");
    // Mixes good values, values of the wrong type, an empty path, a number where a path belongs
    // and assets of the wrong kind. None of these stops the rest of the text from being applied.
    io->Text("World/EnvironmentConfig_7", R"({
        "ID": 7, "WeatherID": 1, "CloudTextureScale": 3, "CloudEnable": "yes", "SnowDepth": [1],
        "Exposure": {"_sequenceComponentElements": [{"Time": 0, "Value": 4}]},
        "CloudTexturePath": "World/clouds2",
        "CloudShadowTexturePath": "",
        "Lut3DTexturePath": 5,
        "SnowParticlePrefabPath": "World/NotATemplate",
        "CameraEffectPrefabsPaths": ["World/Effect", "", "World/Missing"]
    })");
    const bool cloudDefault = Environment().CloudEnable;
    for (bool atOnce : {true, false}) {
        io->atOnce = atOnce;
        // Taken before the load, so the comparison after Unload covers the text's own reference as
        // well as the assets.
        const auto before = RefsWithoutDefaults();
        auto env = Load("World/EnvironmentConfig_7", false);
        ASSERT_NE(env, nullptr) << atOnce;
        EXPECT_EQ(env->ID, 7);
        EXPECT_EQ(env->WeatherID, 1);
        EXPECT_FLOAT_EQ(env->CloudTextureScale, 3);
        EXPECT_EQ(env->CloudEnable, cloudDefault);  // a value of the wrong type is skipped
        EXPECT_FLOAT_EQ(env->SnowDepth, Environment().SnowDepth);
        EXPECT_FLOAT_EQ(env->Exposure.Value(), 4);
        EXPECT_EQ(env->CloudTexture, cloud);
        EXPECT_EQ(env->CloudShadowTexture, nullptr);  // "" replaces the default with none
        EXPECT_EQ(env->Lut3DTexture, nullptr);        // a number names no asset
        EXPECT_EQ(env->SnowParticlePrefab, nullptr);  // a texture is not a template
        EXPECT_NE(env->RainNoiseTexture, nullptr);    // no key: the default stays
        ASSERT_NE(env->CameraEffectPrefabs, nullptr);
        // The list keeps its length and order: an empty or missing entry becomes null in its place
        // instead of being left out.
        ASSERT_EQ(env->CameraEffectPrefabs->size(), 3u);
        EXPECT_EQ((*env->CameraEffectPrefabs)[0], effect);
        EXPECT_EQ((*env->CameraEffectPrefabs)[1], nullptr);
        EXPECT_EQ((*env->CameraEffectPrefabs)[2], nullptr);
        auto recorded = EnvironmentLoader::Info(env)->_Objects;
        // Sorted because the order of recording is not part of the check. Capitals sort before
        // small letters, which puts clouds2 last.
        std::sort(recorded.begin(), recorded.end());
        // Missing and NotATemplate are recorded although no field uses them, because asking for
        // them took references that Unload must give back.
        EXPECT_EQ(recorded, (std::vector<std::string>{"World/Effect", "World/Missing", "World/NotATemplate", "World/clouds2"}));
        EnvironmentLoader::Unload(env);
        // A second release by the repeated Unload below would leave counts of -1 and fail the same
        // comparison.
        EXPECT_EQ(RefsWithoutDefaults(), before);
        EnvironmentLoader::Unload(env);  // unregistered: ignored
        EXPECT_EQ(RefsWithoutDefaults(), before);
    }
}

TEST_F(EnvironmentLoading, RefusedTextsAnswerNullAndLeaveNothing) {
    // Builds a list of 1025 entries, more than the loader accepts; the first entry gets no comma
    // in front.
    const std::string longList = [] {
        std::string s = R"({"CameraEffectPrefabsPaths": [)";
        for (int i = 0; i < 1025; ++i) s += std::string(i ? "," : "") + "\"World/Effect\"";
        return s + "]}";
    }();
    io->Template("World/Effect");
    // The flag says whether an environment is still delivered. A node without a value, broken JSON
    // and a root that is not an object refuse the whole text; the overlong list costs only that
    // one field.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"Exposure": {"_sequenceComponentElements": [{"Time": 0}]}})", false},
        {"{not json", false},
        {"[1, 2]", false},
        {longList, true},
    };
    // Defaults do not rescue a refused text: the outcome is the same with and without them, unlike
    // for a missing text.
    for (bool autoDefault : {false, true}) {
        for (const auto& [text, delivered] : cases) {
            io->Text("World/Bad", text);
            std::vector<std::string> errors;
            int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
                if (m.type == Platform::LogType::Error) errors.push_back(m.text);
            });
            bool answered = false;
            auto env = Load("World/Bad", autoDefault, &answered);
            // Removed before the first ASSERT, which may leave the function while the hook still
            // refers to the local list.
            Platform::Log::RemoveHook(hook);
            EXPECT_TRUE(answered);
            ASSERT_EQ(errors.size(), 1u) << text.substr(0, 40);
            // The message names the key when one field is dropped and the path when the whole text
            // is refused.
            EXPECT_NE(errors[0].find(delivered ? "CameraEffectPrefabsPaths" : "World/Bad"), std::string::npos) << errors[0];
            EXPECT_EQ(env != nullptr, delivered);
            if (env) {
                EXPECT_EQ(env->CameraEffectPrefabs, nullptr);
                EnvironmentLoader::Unload(env);
            }
            // Also covers the reference on the text itself, in the refused cases too.
            EXPECT_TRUE(RefsWithoutDefaults().empty());
        }
    }
}

TEST_F(EnvironmentLoading, IdsPathsAndSmallPieces) {
    EXPECT_EQ(EnvironmentLoader::GetEnvironmentID(7, 0), 7);
    // The second number fills the last two decimal digits: 7 * 100 + 3 = 703. Zero adds no digits,
    // so 7 stays 7. The third case does not fit in 32 bits and needs 64-bit arithmetic throughout.
    EXPECT_EQ(EnvironmentLoader::GetEnvironmentID(7, 3), 703);
    EXPECT_EQ(EnvironmentLoader::GetEnvironmentID(70300000000LL, 1), 7030000000001LL);
    EXPECT_EQ(EnvironmentLoader::GetEnvironmentPath(std::make_shared<Environment>()), "");
    // The part after the last slash is the name, and a dollar sign in the part before it turns
    // into a slash. Without a slash the first part is empty.
    EXPECT_EQ(EnvironmentResources::GetAssetLoadPath("a/b$c/d"), std::make_pair(std::string("a/b/c"), std::string("d")));
    EXPECT_EQ(EnvironmentResources::GetAssetLoadPath("d"), std::make_pair(std::string(), std::string("d")));
    auto env = std::make_shared<Environment>();
    EnvironmentLoader::RecordObject(env, "x");  // unregistered: nothing
    EnvironmentLoader::AddEnv(env, "p");
    EnvironmentLoader::RecordObject(env, "");
    // Neither call left a record: the first came before the environment was registered, the second
    // had an empty name.
    EXPECT_TRUE(EnvironmentLoader::Info(env)->_Objects.empty());
    // Counts the null answers to an empty path, an empty list and a field that has no default
    // asset. All three must answer before the call returns, and the empty reference map shows that
    // the I/O was not asked.
    int nulls = 0;
    EnvironmentResources::Instance().GetObject("", [&](auto a) { nulls += a == nullptr; });
    EnvironmentResources::Instance().GetObjects({}, [&](auto a) { nulls += a == nullptr; });
    EnvironmentResources::Instance().LoadDefaultAsset("Exposure", [&](auto a) { nulls += a == nullptr; });
    EXPECT_EQ(nulls, 3);
    EXPECT_TRUE(io->refs.empty());
    EnvironmentLoader::Unload(env);
}

TEST_F(EnvironmentLoading, AFirstNullDefaultStaysForTheProcess) {
    const std::string path = EnvironmentResources::Instance().DefalutPaths().at("CloudTexture");
    io->assets.erase(path);
    // Starts as a real texture, so a null afterwards proves that the callback ran.
    std::shared_ptr<Platform::Object> got = std::make_shared<TestTexture>();
    EnvironmentResources::Instance().LoadDefault(path, [&](auto a) { got = a; });
    EXPECT_EQ(got, nullptr);
    // The asset exists from now on, yet the stored null is still the answer; the count of 1 below
    // shows that no second load was made.
    io->Texture(path);
    got = std::make_shared<TestTexture>();
    EnvironmentResources::Instance().LoadDefault(path, [&](auto a) { got = a; });
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(io->refs[path], 1);
}

}  // namespace

namespace {

// The shipped defaults through the store: every one of the nine loads and is of its field's kind.
TEST(EnvironmentDefaults, TheShippedDefaultAssetsLoad) {
    // Works without the fixture because it needs the real I/O, so it resets the process-wide
    // stores itself, before and after.
    EnvironmentResources::ResetForTest();
    Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content/Resources");
    EngineIO::SetIOCore(std::make_shared<DefaultEngineIO>(false));
    // Set up before the load so that a warning or error during it is caught.
    Platform::LogCapture log;
    auto env = std::make_shared<Environment>();
    bool done = false;
    EnvironmentResources::Instance().LoadDefaultAsset(env, [&] { done = true; });
    EXPECT_TRUE(done);
    // Seven textures; the two templates below make up the nine.
    for (auto* t : {&env->CloudTexture, &env->CloudShadowTexture, &env->Lut3DTexture, &env->SnowTexture,
                    &env->RainNoiseTexture, &env->OceanFogLut, &env->FogNoiseTexture})
        EXPECT_NE(*t, nullptr);
    ASSERT_NE(env->SnowParticlePrefab, nullptr);
    EXPECT_EQ(env->SnowParticlePrefab->name, "SnowBox");
    ASSERT_NE(env->RainParticlePrefab, nullptr);
    EXPECT_EQ(env->RainParticlePrefab->name, "RainBox");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Texts().empty()) << log.Texts().front();
    EnvironmentResources::ResetForTest();
    EngineIO::Reset();
    Platform::Resources::SetRoot({});
}

}  // namespace
