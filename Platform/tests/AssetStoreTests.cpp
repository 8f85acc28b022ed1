// The resource store's asset kinds: every kind loads from a resource folder as its class, refused
// files log one line naming the file, requests finish frames later, folders load whole in path
// order, unloaded assets read as destroyed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClip.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/AnimatorController.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Widgets.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Programs.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Writes small asset files into a scratch folder, points the resource store at it, and checks what
// loading gives back or logs. The fixture registers Tuning as a record type and builds and tears
// down the root around each test, so a test starts with no files of its own. Assets are held by
// the store until unloaded, so tests that change a file or turn on a fault unload before loading
// again. Requests move only when Player::Step runs a frame.
struct Tuning {
    int level = 0;
};

// Store root, fault injector and player are shared by the whole process, so SetUp and TearDown
// both reset them; a test may end with faults on or assets loaded without touching the next one.
struct AssetStore : ::testing::Test {
    TestClock clock;
    fs::path root;
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
        root = OrvaneTest::ScratchDir("asset_store");
        Resources::SetRoot(root);
        Resources::FaultInjector::Reset();
        // Turns the record's JSON into a Tuning. A level that is missing or not a number makes
        // at() or get() throw, which the store reports as "not a Tuning" in the refused files
        // test.
        Resources::RegisterRecord<Tuning>("Tuning", [](const Json& j) {
            auto t = std::make_shared<Tuning>();
            t->level = j.at("level").get<int>();
            return t;
        });
    }
    void TearDown() override {
        Resources::FaultInjector::Reset();
        // The root is unset before its folder is deleted, so the store is not left pointing at a
        // path that is gone.
        Resources::SetRoot({});
        Player::Reset();
        fs::remove_all(root);
    }
    // The braces build the byte vector from the iterator pair, so the text is written byte for
    // byte with nothing added at its end.
    void Write(const std::string& rel, const std::string& text) { WriteBytes(rel, {text.begin(), text.end()}); }
    void WriteBytes(const std::string& rel, const std::vector<uint8_t>& bytes) {
        // Paths may be nested, such as UI/Icons/Sub/Single.png, so the parent folders must exist
        // before the file is written.
        fs::create_directories((root / rel).parent_path());
        OrvaneTest::WriteFile(root / rel, bytes);
    }
};

// A 4 x 2 picture whose pixel (x, y from the top) is (10x, 100 + y, 7, 255).
std::vector<uint8_t> Picture() {
    // Red tells the column and green the row, so a flipped picture or a wrong channel order
    // changes the bytes a test reads.
    return OrvaneTest::MakePng(4, 2, [](uint32_t x, uint32_t y) {
        return OrvaneTest::Rgba{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(100 + y), 7, 255};
    });
}

// One file of each kind is written first, then a table pairs each key, which has no extension,
// with a check of the loaded class and content. The material names a texture in the same folder,
// so loading it also loads Kinds/whole.
TEST_F(AssetStore, EveryKindLoadsFromAResourceFolderAsItsClass) {
    Write("Kinds/notes.txt", "plain text");
    WriteBytes("Kinds/blob.bytes", {0, 1, 2, 255});
    Write("Kinds/data.json", R"({"a": 1})");
    WriteBytes("Kinds/Atlas.png", Picture());
    Write("Kinds/Atlas.png.sprites.json",
          R"({"sprites": [{"name": "Left", "rect": [0, 0, 2, 2], "pivot": [0, 1]}, {"name": "right", "rect": [2, 0, 2, 1]}]})");
    WriteBytes("Kinds/whole.png", Picture());
    Write("Kinds/glass.mat", R"({"shader": "Orvane/Glass", "floats": {"_Gloss": 0.25}, "ints": {"_Steps": 3},
                                  "colors": {"_Tint": [1, 0.5, 0]}, "vectors": {"_Wind": [1, 2, 3, 4]},
                                  "textures": {"_SplatMap": "Kinds/whole"}})");
    Write("Kinds/ocean.shader", R"({"name": "OrvaneEngine/Ocean/OceanFFT"})");
    Write("Kinds/fft.compute", R"({"name": "OrvaneEngine/Ocean/OceanSimulator"})");
    Write("Kinds/Box.prefab", R"({"name": "Box", "components": ["RectTransform", {"type": "Text", "fields": {"text": "OK"}}]})");
    WriteBytes("Kinds/beep.wav", OrvaneTest::MakeWav(2, 22050, 16, 11025));
    Write("Kinds/hero.controller", R"({"states": ["Idle", "Run"]})");
    Write("Kinds/tuning.asset", R"({"type": "Tuning", "record": {"level": 7}})");

    struct Row {
        const char* key;
        // Gets the asset as its base class and casts it down. A failed ASSERT inside returns from
        // this function only, so the remaining rows still run.
        std::function<void(const std::shared_ptr<Object>&)> check;
    };
    const std::vector<Row> rows = {
        {"Kinds/notes", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(o)->text(), "plain text"); }},
        {"Kinds/blob", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(o)->bytes(), (std::vector<uint8_t>{0, 1, 2, 255})); }},
        {"Kinds/data", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<TextAsset>(o)->text(), R"({"a": 1})"); }},
        {"Kinds/Atlas",
         [](const std::shared_ptr<Object>& o) {
             auto t = std::dynamic_pointer_cast<Texture2D>(o);
             ASSERT_TRUE(t);
             EXPECT_EQ(t->width, 4);
             EXPECT_EQ(t->height, 2);
             // 4 x 2 pixels of 4 bytes make 32. The last pixel starts at (1 * 4 + 3) * 4 = 28 and
             // holds red 10 * 3 = 30 and green 100 + 1 = 101.
             ASSERT_EQ(t->pixels.size(), 32u);
             // Row 1 (from the top), pixel 3: RGBA in that order.
             EXPECT_EQ(std::vector<uint8_t>(t->pixels.begin() + 28, t->pixels.end()), (std::vector<uint8_t>{30, 101, 7, 255}));
         }},
        {"Kinds/glass",
         [](const std::shared_ptr<Object>& o) {
             auto m = std::dynamic_pointer_cast<Material>(o);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->shaderName, "Orvane/Glass");
             EXPECT_EQ(m->GetFloat("_Gloss"), 0.25f);
             EXPECT_EQ(m->GetInt("_Steps"), 3);
             // The file gives three numbers for the tint; the alpha left out reads as 1.
             EXPECT_EQ(m->GetColor("_Tint"), (Color{1, 0.5f, 0, 1}));
             EXPECT_EQ(m->GetVector("_Wind").w, 4.f);
             // The texture named in the file is resolved through the store, so the material shares
             // the object that Load returns for that key.
             EXPECT_EQ(m->GetTexture(Shader::PropertyToID("_SplatMap")), Resources::Load("Kinds/whole"));
         }},
        {"Kinds/ocean", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<Shader>(o)->name, "OrvaneEngine/Ocean/OceanFFT"); }},
        {"Kinds/fft", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<ComputeShader>(o)->name, "OrvaneEngine/Ocean/OceanSimulator"); }},
        {"Kinds/Box",
         [](const std::shared_ptr<Object>& o) {
             auto t = std::dynamic_pointer_cast<SceneObject>(o);
             ASSERT_TRUE(t);
             EXPECT_EQ(t->name, "Box");
             // A loaded prefab is a template: it belongs to no scene and is not active, though its
             // components can already be read.
             EXPECT_FALSE(t->activeInHierarchy());
             EXPECT_EQ(t->scene(), nullptr);
             EXPECT_EQ(t->GetComponent<Text>()->GetText(), "OK");
         }},
        {"Kinds/beep",
         [](const std::shared_ptr<Object>& o) {
             auto c = std::dynamic_pointer_cast<AudioClip>(o);
             ASSERT_TRUE(c);
             EXPECT_EQ(c->channels, 2);
             EXPECT_EQ(c->frequency, 22050);
             EXPECT_EQ(c->samples, 11025);
             // 11025 samples per channel at 22050 per second last 0.5 seconds.
             EXPECT_FLOAT_EQ(c->length, 0.5f);
         }},
        {"Kinds/hero", [](const std::shared_ptr<Object>& o) { EXPECT_EQ(std::dynamic_pointer_cast<AnimatorController>(o)->states, (std::vector<std::string>{"Idle", "Run"})); }},
        {"Kinds/tuning",
         [](const std::shared_ptr<Object>& o) {
             auto r = std::dynamic_pointer_cast<RecordAsset>(o);
             ASSERT_TRUE(r && r->Get<Tuning>());
             EXPECT_EQ(r->typeName(), "Tuning");
             EXPECT_EQ(r->Get<Tuning>()->level, 7);
             // Asking for a type other than the registered one gives null, not a reinterpreted
             // record.
             EXPECT_FALSE(r->Get<int>());
         }},
    };
    LogCapture log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto asset = Resources::Load(row.key);
        ASSERT_TRUE(asset);
        row.check(asset);
        EXPECT_EQ(Resources::Load(row.key), asset);  // the same object until unloaded
    }

    // The folder whole, in path order; the sidecar is no asset of its own.
    std::vector<std::string> names;
    for (const auto& a : Resources::LoadAll("Kinds")) names.push_back(a->name);
    // Order follows the file paths, with capitals before small letters, while a shader shows the
    // name written inside it. So OceanSimulator, from fft.compute, stands between data and glass,
    // and OceanFFT, from ocean.shader, between notes and tuning.
    EXPECT_EQ(names, (std::vector<std::string>{"Atlas", "Box", "beep", "blob", "data", "OrvaneEngine/Ocean/OceanSimulator", "glass",
                                               "hero", "notes", "OrvaneEngine/Ocean/OceanFFT", "tuning", "whole"}));
    EXPECT_EQ(Resources::Load("Kinds/whole"), Resources::LoadAll("Kinds").back());
    // The streamed text is evaluated only when the check fails, so an empty log is never indexed.
    EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];
}

// Atlas has a sidecar with two names that differ only in case, and Single has none. UI/Other lies
// outside the folder asked for and must not appear until the whole root is loaded.
TEST_F(AssetStore, SpritesComeFromTheSidecarNamedAsTheyAreElseOneNamedAsTheFile) {
    WriteBytes("UI/Icons/Atlas.png", Picture());
    Write("UI/Icons/Atlas.png.sprites.json",
          R"({"sprites": [{"name": "Btn_OK", "rect": [0, 0, 2, 2], "pivot": [0, 1]}, {"name": "btn_ok", "rect": [2, 1, 2, 1]}]})");
    WriteBytes("UI/Icons/Sub/Single.png", Picture());
    WriteBytes("UI/Other/far.png", Picture());

    auto sprites = Resources::LoadAllSprites("UI/Icons");
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0]->name, "Btn_OK");
    EXPECT_EQ(sprites[1]->name, "btn_ok");
    EXPECT_EQ(sprites[2]->name, "Single");  // the subfolder's, after the folder's own file
    EXPECT_EQ(sprites[0]->rect(), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(sprites[0]->pivot, (Vec2{0, 1}));
    EXPECT_EQ(sprites[1]->rect(), (Rect{2, 1, 2, 1}));
    // The second sidecar entry gives no pivot, so it gets the centre.
    EXPECT_EQ(sprites[1]->pivot, (Vec2{0.5f, 0.5f}));
    // Without a sidecar the one sprite covers the whole 4 x 2 picture.
    EXPECT_EQ(sprites[2]->rect(), (Rect{0, 0, 4, 2}));
    EXPECT_EQ(sprites[1]->width, 2);
    EXPECT_EQ(sprites[0]->texture, Resources::Load("UI/Icons/Atlas"));
    EXPECT_EQ(sprites[0]->key, "UI/Icons/Atlas");
    // LoadSprite gives the sprite named as the file, else the first.
    EXPECT_EQ(Resources::LoadSprite("UI/Icons/Sub/Single"), sprites[2]);
    // No sprite in the sidecar is called Atlas, so the first entry is returned.
    EXPECT_EQ(Resources::LoadSprite("UI/Icons/Atlas"), sprites[0]);

    // Unloaded with its sprites: every Ref reads false and the file is read again.
    Ref<Sprite> sprite = sprites[0];
    Ref<Texture2D> texture = sprites[0]->texture;
    // Unloading one sprite takes its texture and the sibling sprites with it: the Refs made from
    // sprites[0] go false although sprites[1] was passed. The shared_ptrs in the vector still keep
    // the memory, so the emptied pixels can be read.
    Resources::UnloadAsset(sprites[1]);
    EXPECT_FALSE(sprite);
    EXPECT_FALSE(texture);
    EXPECT_TRUE(sprites[0]->texture->pixels.empty());
    // The old sprite is still held here, so a new one cannot reuse its address and the comparison
    // does prove a fresh load.
    EXPECT_NE(Resources::LoadAllSprites("UI/Icons")[0], sprites[0]);
    EXPECT_TRUE(Ref<Sprite>(sprites[2]));  // another texture's stay
    // Two from Atlas, one from Single and one from far make four.
    EXPECT_EQ(Resources::LoadAllSprites("").size(), 4u);  // "" is the whole root
}

TEST_F(AssetStore, RefusedFilesLogOneLineNamingTheFileAndTheOthersLoad) {
    auto cut = Picture();
    // A PNG's closing chunk takes 12 bytes, so cutting 30 also damages the chunk before it.
    cut.erase(cut.end() - 30, cut.end());
    struct Row {
        std::string file;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Each row gives the start of the expected line. The size 774778414 is the four dots,
    // 0x2E2E2E2E, read as a number. In the second WAV, byte 40 is the low byte of the data size:
    // 10 mono samples of 16 bits take 20 bytes, and 0xFF makes that 255.
    const std::vector<Row> rows = {
        {"Bad/a.png", text("not a picture"), "Bad/a.png: not a readable PNG: "},
        {"Bad/a.png", cut, "Bad/a.png: not a readable PNG: "},
        {"Bad/a.wav", text("RIFF....WAVEdata"), "Bad/a.wav: WAV RIFF size 774778414 beyond the file"},
        {"Bad/a.wav", [] { auto w = OrvaneTest::MakeWav(1, 8000, 16, 10); w[40] = 0xFF; return w; }(),
         "Bad/a.wav: WAV data chunk of 255 bytes, 20 left"},
        {"Bad/a.mat", text(R"({"floats": {}})"), "Bad/a.mat: shader: a non-empty text is needed"},
        {"Bad/a.mat", text(R"({"shader": "S", "colors": {"_C": [1, 2]}})"), "Bad/a.mat: colors._C: [r, g, b] or [r, g, b, a] is needed"},
        {"Bad/a.mat", text(R"({"shader": "S", "textures": {"_SplatMap": "Bad/none"}})"),
         "Bad/a.mat: textures._SplatMap: no texture \"Bad/none\""},
        {"Bad/a.mat", text(R"({"shader": "S", "textures": {"_SplatMap": "Bad/a"}})"),
         "Bad/a.mat: textures._SplatMap: \"Bad/a\" is not a texture"},
        {"Bad/a.shader", text("{}"), "Bad/a.shader: name: a non-empty text is needed"},
        {"Bad/a.controller", text(R"({"states": ["A", "A"]})"), "Bad/a.controller: states[1]: \"A\" twice"},
        {"Bad/a.asset", text(R"({"type": "Nope", "record": {}})"), "Bad/a.asset: type: \"Nope\" is no registered record type"},
        {"Bad/a.asset", text(R"({"type": "Tuning", "record": {"level": "x"}})"), "Bad/a.asset: record: not a Tuning: "},
        {"Bad/a.prefab", text(R"({"name": "A", "components": ["Nope"]})"), "Bad/a.prefab: template.components[0]: unknown component type 'Nope'"},
        {"Bad/a.zzz", text("x"), "Bad/a.zzz: no asset kind has the extension \".zzz\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // The rows share the key Bad/a under different extensions, so the last row's file must go,
        // or two files would answer to one key.
        fs::remove_all(root / "Bad");
        WriteBytes(row.file, row.bytes);
        Resources::UnloadAll();
        LogCapture log;
        EXPECT_FALSE(Resources::Load("Bad/a"));
        ASSERT_EQ(log.Count(LogType::Error), 1u);
        // Finding the text at position 0 is a prefix test, since some messages end with the
        // parser's own words. The ASSERT above has made sure there is a line to read.
        EXPECT_EQ(log.Texts()[0].rfind("Resources: " + row.error, 0), 0u) << log.Texts()[0];
    }

    // Sprites that break their texture or their own rules refuse the texture.
    WriteBytes("Side/t.png", Picture());
    // A rectangle at x 3 with width 2 ends at 5, past the width of 4. That error names the texture
    // alone; the others also name the sidecar and the entry at fault.
    const std::pair<std::string, std::string> sidecars[] = {
        {R"({"sprites": [{"name": "a", "rect": [3, 0, 2, 1]}]})", "sprite \"a\" lies outside the 4 x 2 texture"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1]}, {"name": "a", "rect": [1, 0, 1, 1]}]})", "t.png.sprites.json: sprites[1].name: \"a\" twice"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 0, 1]}]})", "t.png.sprites.json: sprites[0].rect: an empty rectangle"},
        {R"({"sprites": [{"name": "a", "rect": [0.5, 0, 1, 1]}]})", "t.png.sprites.json: sprites[0].rect[0]: not a whole number"},
        {R"([])", "t.png.sprites.json: not a JSON object"},
    };
    for (const auto& [sidecar, error] : sidecars) {
        Write("Side/t.png.sprites.json", sidecar);
        // Only the sidecar changes between rows, so what the store holds is dropped to have the
        // picture and its sprites read anew.
        Resources::UnloadAll();
        LogCapture log;
        EXPECT_TRUE(Resources::LoadAllSprites("Side").empty());
        ASSERT_EQ(log.Count(LogType::Error), 1u) << error;
        EXPECT_EQ(log.Texts()[0], "Resources: Side/t.png: " + error);
    }

    // One bad file in a folder: the others still load.
    fs::remove_all(root / "Bad");
    Write("Bad/1.txt", "one");
    // An unclosed brace is not valid JSON, so this file is refused with one error while the text
    // files on either side of it load.
    Write("Bad/2.shader", "{");
    Write("Bad/3.txt", "three");
    LogCapture log;
    EXPECT_EQ(Resources::LoadAll("Bad").size(), 2u);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

// Covers the default delay of one frame, a set delay of three, a routine waiting on a request, and
// a forced failure. The injector's settings carry over from one part to the next, so the order
// matters.
TEST_F(AssetStore, RequestsFinishFramesLaterAndTheInjectorDelaysOrFailsThem) {
    Write("Req/a.txt", "a");
    auto request = Resources::LoadAsync("Req/a");
    EXPECT_FALSE(request->isDone());
    EXPECT_FALSE(request->asset());
    EXPECT_EQ(request->progress(), 0.f);
    Player::Step(0.1);
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->progress(), 1.f);
    EXPECT_EQ(request->asset(), Resources::Load("Req/a"));

    Resources::FaultInjector::LatencyFrames(3);
    // The asset is already loaded, yet the request still takes the three frames; after two of them
    // progress is 2/3.
    auto slow = Resources::LoadAsync("Req/a");
    Player::Step(0.1);
    Player::Step(0.1);
    EXPECT_FALSE(slow->isDone());
    EXPECT_NEAR(slow->progress(), 2.f / 3, 1e-6);
    Player::Step(0.1);
    EXPECT_TRUE(slow->isDone());
    EXPECT_TRUE(slow->asset());

    // A routine waits for one as for any operation.
    bool arrived = false;
    auto host = SceneObject::Create("Host")->AddComponent<Behaviour>();
    // The request and the flag are passed as parameters because a coroutine keeps its parameters
    // in its own frame, whereas captures would die with the temporary lambda at the end of this
    // statement.
    host->StartRoutine([](std::shared_ptr<AssetRequest> r, bool* done) -> Routine {
        co_await WaitFor(r);
        *done = r->asset() != nullptr;
    }(Resources::LoadAsync("Req/a"), &arrived));
    // The delay of three frames still applies: two steps are not enough, and the third both
    // finishes the request and resumes the routine.
    for (int i = 0; i < 2; ++i) Player::Step(0.1);
    EXPECT_FALSE(arrived);
    Player::Step(0.1);
    EXPECT_TRUE(arrived);

    Resources::FaultInjector::LatencyFrames(0);
    Resources::FaultInjector::FailLoads(true);
    // A loaded asset is returned until it is unloaded, so the store is emptied to send the next
    // request to the file, where the fault strikes.
    Resources::UnloadAll();
    LogCapture log;
    auto failed = Resources::LoadAsync("Req/a");
    // With a delay of 0 the request is finished on return, without a Step, and a failed one counts
    // as done with a null asset.
    EXPECT_TRUE(failed->isDone());
    EXPECT_FALSE(failed->asset());
    EXPECT_TRUE(log.Contains("Resources: Req/a.txt: cannot be read (fault injected)"));
    EXPECT_FALSE(Resources::LoadAsync("Req/none")->asset());  // absent: nothing, quietly
}

// Nothing is loaded before Find runs, so it has to search the files by the name inside them. Two
// shaders share a name, and a text file holding that same name must not match.
TEST_F(AssetStore, ShadersAreFoundByFullName) {
    Write("Shaders/b/ocean.shader", R"({"name": "OrvaneEngine/Ocean/OceanFFT"})");
    Write("Shaders/a/ocean2.shader", R"({"name": "OrvaneEngine/Ocean/OceanFFT"})");
    Write("Shaders/plant.shader", R"({"name": "OrvaneEngine/Plant/OrvanePlantsPreZ"})");
    Write("Shaders/ocean.txt", "OrvaneEngine/Ocean/OceanFFT");
    auto found = Shader::Find("OrvaneEngine/Ocean/OceanFFT");
    ASSERT_TRUE(found);
    // The file under a/ was written second but sorts before b/, so path order decides and not the
    // order of creation.
    EXPECT_EQ(found, Resources::Load("Shaders/a/ocean2"));  // the first in path order
    EXPECT_EQ(Shader::Find("OrvaneEngine/Plant/OrvanePlantsPreZ"), Resources::Load("Shaders/plant"));
    EXPECT_FALSE(Shader::Find("OrvaneEngine/Ocean/Missing"));
}

}  // namespace
