// Text with inline sprites: atlas records, their graphics' meshes and animation, the manager and
// the text widgets. The layout step is the game's: the tests place show infos as it would.
#include <gtest/gtest.h>

#include <fstream>

#include "OrvaneClient/MixText/MixTextManager.h"
#include "OrvaneClient/MixText/OrvaneCoreText.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Graphics/Texture2D.h"
#include "tests/support/AssetFiles.h"

namespace MixTextTest {

using namespace AppTest;
using Platform::Vec2;
using Platform::Vec3;

// One frame whose four corners run (u,0), (u,1), (u+1,1), (u+1,0), so the u of the first corner
// tells which frame a quad shows. Frame(2) starts at (2,0) and ends at (3,0).
OrvaneCoreSpriteInfor Frame(float u) { return {"f", {}, {}, {{{u, 0}, {u, 1}, {u + 1, 1}, {u + 1, 0}}}}; }

std::shared_ptr<OrvaneCoreSpriteAsset> Atlas(const std::string& name) {
    auto a = std::make_shared<OrvaneCoreSpriteAsset>();
    a->atlasName = name;
    // The single frame of "still" sits at u 10, apart from the 0, 1 and 2 of "spin", so a texture
    // coordinate read back from a mesh names both the sprite and its frame.
    a->spriteGroupDic = {{"still", {Frame(10)}}, {"spin", {Frame(0), Frame(1), Frame(2)}}};
    return a;
}

struct MixText : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        SceneObject::Create("OVApplication")->AddComponent<OVApplication>();  // runs the timers
    }
    static Ref<OrvaneCoreMixTextGraphic> Graphic(std::shared_ptr<OrvaneCoreSpriteAsset> asset, int speed = 3,
                                                 const Ref<SceneObject>& parent = {}) {
        auto o = parent ? SceneObject::Create("graphic", parent) : SceneObject::Create("graphic");
        // The object stays inactive until the asset and the speed are set and Init has run, so the
        // graphic is first enabled with its final values. Under an inactive parent,
        // SetActive(true) takes effect only once that parent is activated.
        o->SetActive(false);
        o->AddComponent<Platform::CanvasRenderer>();
        auto g = o->AddComponent<OrvaneCoreMixTextGraphic>();
        g->spriteAsset = std::move(asset);
        g->animationSpeed = speed;
        g->Init();
        o->SetActive(true);
        return g;
    }
    // What the layout step does for one sprite mark.
    static std::shared_ptr<OrvaneCoreSpriteShowInfo> Place(OrvaneCoreMixTextGraphic& g, const std::string& sprite,
                                                           Vec3 at, Ref<OrvaneCoreMixText> text = {}) {
        auto info = std::make_shared<OrvaneCoreSpriteShowInfo>();
        // A graphic without an asset has no atlas name, so its infos carry an empty id.
        info->atlasId = g.spriteAsset ? g.spriteAsset->atlasName : "";
        // The group is dereferenced unchecked: the sprite name must exist in the graphic's atlas.
        info->infos = g.GetTovrinSpriteInforGroup(sprite)->infos;
        // The corners go round in the same order as the coordinates in Frame, so position i and uv
        // i belong to the same corner. For a sprite at (5,0,0) they are (5,0,0), (5,1,0), (6,1,0)
        // and (6,0,0).
        info->position = {{at, at + Vec3(0, 1, 0), at + Vec3(1, 1, 0), at + Vec3(1, 0, 0)}};
        g.AddShowInfo(info);
        // A text owns sprites only through these two records: the infos it placed and, by atlas
        // id, the graphics that draw them. Infos placed without a text stay out of its reach when
        // it is disabled or destroyed.
        if (text) {
            text->mShowInfos.push_back(info);
            text->mShowGraphics[info->atlasId] = g.gameObject()->GetComponent<OrvaneCoreMixTextGraphic>();
        }
        return info;
    }
    // Each quad takes four vertices, so quad 1 begins at vertex 4. For "spin" the value equals the
    // frame number, for "still" it is 10.
    static float U(OrvaneCoreMixTextGraphic& g, int quad) { return g.GetMesh()->uv()[4 * quad].x; }
};

TEST_F(MixText, UpdateMaterialMakesOneQuadPerLiveInfoAndHandsItOver) {
    auto g = Graphic(Atlas("emoji"));
    auto first = Place(*g, "still", {0, 0, 0});
    auto second = Place(*g, "spin", {5, 0, 0});
    // The offset is added to the placed corners when the mesh is built: (5,0,0) plus (0,2,0) gives
    // the (5,2,0) expected at vertex 4, the first corner of the second quad.
    second->offset = {0, 2, 0};
    g->UpdateMaterial();
    const auto& mesh = g->GetMesh();
    EXPECT_EQ(mesh->name, "emoji");
    EXPECT_EQ(mesh->hideFlags, Platform::HideFlags::HideAndDontSave);
    ASSERT_EQ(mesh->vertexCount(), 8);
    EXPECT_EQ(mesh->vertices()[4], Vec3(5, 2, 0));
    EXPECT_EQ(mesh->uv()[0], Vec2(10, 0));
    // Two triangles per quad share the diagonal from corner 0 to corner 2, and the second quad
    // repeats the pattern with 4 added to each index.
    EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    auto cr = g->canvasRenderer();
    EXPECT_EQ(cr->mesh(), mesh);
    EXPECT_EQ(cr->texture(), Platform::Texture2D::whiteTexture());  // the asset has no texture

    // An overdue info is dropped at the next UpdateMaterial, not at once. The quads behind it move
    // up, so the corner that was vertex 4 is now vertex 0.
    first->overdue = true;
    g->UpdateMaterial();
    EXPECT_EQ(g->mShowInfos.size(), 1u);
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->vertices()[0], Vec3(5, 2, 0));

    auto bare = Graphic(nullptr);  // no asset: the fallback name and texture
    bare->UpdateMaterial();
    EXPECT_EQ(bare->GetMesh()->name, "UIMash");
    EXPECT_EQ(bare->canvasRenderer()->texture(), Platform::Texture2D::whiteTexture());
    bare->Rebuild();  // its own mesh steps do nothing
    bare->OnRectTransformDimensionsChange();
    // The one mesh counted is the one from UpdateMaterial. Rebuild and the size change must not
    // hand over another, or they would replace the sprite quads.
    EXPECT_EQ(bare->canvasRenderer()->setMeshCount(), 1);
}

TEST_F(MixText, AnimatedInfosStepOnUnscaledTimeStillOnesNever) {
    struct Case {
        int speed;
        std::vector<int> spinFrames;  // after each half-second step
    } cases[] = {{2, {1, 2, 0, 1}}, {0, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
    Platform::Time::timeScale(0);  // the timer runs on real time
    for (const auto& c : cases) {
        auto g = Graphic(Atlas("emoji"), c.speed);
        auto still = Place(*g, "still", {});
        auto spin = Place(*g, "spin", {});
        g->UpdateMaterial();
        // Placed after UpdateMaterial, this info is in the graphic's list but has no vertices. A
        // timer step that touched it would write past the two quads in the mesh, so its index must
        // stay 0 and the vertex count 8.
        auto late = Place(*g, "spin", {});  // no quad yet: left alone
        for (int f : c.spinFrames) {
            Platform::Player::Step(0.5);
            EXPECT_EQ(spin->animationIndex, f) << c.speed;
            // Quads follow the order of placing, so quad 1 is "spin" and quad 0 is "still". The
            // step has to change the mesh coordinates as well as the index.
            EXPECT_EQ(U(*g, 1), static_cast<float>(f)) << c.speed;
            EXPECT_EQ(U(*g, 0), 10.f);
            EXPECT_EQ(still->animationIndex, 0);
        }
        EXPECT_EQ(late->animationIndex, 0);
        EXPECT_EQ(g->GetMesh()->vertexCount(), 8);
        g->gameObject()->SetActive(false);  // disabled: the timer goes
        // At speed 2 the index stands at 1 here, and one more half second with a live timer would
        // make it 2.
        const int at = spin->animationIndex;
        Platform::Player::Step(0.5);
        EXPECT_EQ(spin->animationIndex, at);
    }
}

TEST_F(MixText, DisablingAMixedTextTakesAllItsSpritesAway) {
    // Two atlases mean two graphics, so the text's sprites are spread over two meshes and both
    // have to be rebuilt when it goes.
    auto a = Graphic(Atlas("emoji")), b = Graphic(Atlas("flags"));
    auto text = SceneObject::Create("text")->AddComponent<OrvaneCoreMixText>();
    auto mine = Place(*a, "still", {}, text);
    Place(*b, "spin", {}, text);
    auto other = Place(*a, "spin", {});  // another text's
    // One call on the text rebuilds the mesh of each graphic it uses. The graphic for "emoji" also
    // draws the other text's sprite, which makes two quads and 8 vertices there.
    text->UpdateSprite();
    EXPECT_EQ(a->GetMesh()->vertexCount(), 8);
    EXPECT_EQ(b->GetMesh()->vertexCount(), 4);
    // Disabling marks the text's infos overdue, empties its list and rebuilds the meshes in the
    // same call. The shared graphic keeps one quad for the other text, while the second mesh ends
    // up with no vertices.
    text->enabled(false);
    EXPECT_TRUE(mine->overdue);
    EXPECT_TRUE(text->mShowInfos.empty());
    EXPECT_EQ(a->GetMesh()->vertexCount(), 4);
    EXPECT_EQ(b->GetMesh()->vertexCount(), 0);
    EXPECT_FALSE(other->overdue);
}

TEST_F(MixText, ManagerRegistersAtlasesOnceAndMarksItsTexts) {
    auto root = SceneObject::Create("ui");
    // Kept inactive so that spriteGraphics can be filled before the manager wakes. Registration
    // runs on activation and would otherwise see an empty list.
    root->SetActive(false);
    auto manager = root->AddComponent<MixTextManager>();
    // The twin has its own record under the same atlas name, which makes it a duplicate by name
    // rather than by object.
    auto first = Graphic(Atlas("emoji"), 3, root), twin = Graphic(Atlas("emoji"), 3, root);
    auto bare = Graphic(nullptr, 3, root);
    manager->spriteGraphics = {first, twin, bare};
    auto shown = SceneObject::Create("shown", root)->AddComponent<OrvaneCoreMixText>();
    auto hidden = SceneObject::Create("hidden", root)->AddComponent<OrvaneCoreMixText>();
    hidden->gameObject()->SetActive(false);
    root->SetActive(true);  // created: registered
    // The first graphic in the list keeps the name. The twin is logged once and left out, and the
    // graphic without an asset adds no entry, so three graphics give one registration.
    EXPECT_EQ(Lines("已有相同图集ID emoji"), 1u);
    EXPECT_EQ(manager->mAllSpriteGraphicDic.size(), 1u);
    EXPECT_EQ(manager->GetTovrinSpriteGraphic("emoji"), first);
    // An unregistered atlas id gives an empty reference, not an error.
    EXPECT_FALSE(manager->GetTovrinSpriteGraphic("flags"));

    // Switched off beforehand so that the check below shows UpdateAtlas turning it on again.
    shown->supportRichText = false;
    // Creating and activating the texts may already have marked them, so only the change from
    // these counts matters.
    const int shownMarks = shown->verticesDirtyCount(), hiddenMarks = hidden->verticesDirtyCount();
    manager->UpdateAtlas();
    EXPECT_EQ(shown->verticesDirtyCount(), shownMarks + 1);
    EXPECT_TRUE(shown->supportRichText);
    EXPECT_EQ(hidden->verticesDirtyCount(), hiddenMarks);  // inactive: left alone

    // A sprite name used twice in one atlas fails the registration.
    first->spriteAsset->spriteGroupDic.push_back({"spin", {Frame(7)}});
    EXPECT_THROW(manager->Initialize(), OrvaneEngineCore::ArgumentException);
    try {
        first->Init();
    } catch (const OrvaneEngineCore::ArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("atlas 'emoji': the sprite name 'spin'"), std::string::npos);
    }

    Platform::Application::isPlaying(false);  // the editor's edit step registers again
    // The duplicate has to go first, or registering again would throw as above.
    first->spriteAsset->spriteGroupDic.pop_back();
    // Emptied so that the single entry found afterwards can only come from OnValidate.
    manager->mAllSpriteGraphicDic.clear();
    manager->OnValidate();
    EXPECT_EQ(manager->mAllSpriteGraphicDic.size(), 1u);
}

TEST_F(MixText, TextsTakeTheirLanguageTextWhenCreated) {
    std::vector<std::string> asked;
    // A hook shared by all texts: it gets the language id and the text being created, and what it
    // returns becomes the displayed text.
    OrvaneCoreText::OnAwake = [&](const std::string& id, OrvaneCoreText&) {
        asked.push_back(id);
        return "text of " + id;
    };
    auto keyed = SceneObject::Create("keyed");
    // The id must be set before the object wakes, because the hook is asked at that moment.
    keyed->SetActive(false);
    auto t = keyed->AddComponent<OrvaneCoreText>();
    t->mLanguageId = "title";
    keyed->SetActive(true);
    // Created while the hook is still installed, but without a language id: the hook is not asked
    // and the text stays empty.
    auto plain = SceneObject::Create("plain")->AddComponent<OrvaneCoreText>();
    // The hook is static and captures the local list by reference, so it must be cleared before
    // this test returns. A text created later would otherwise call into a dead stack frame.
    OrvaneCoreText::OnAwake = nullptr;
    EXPECT_EQ(asked, std::vector<std::string>{"title"});
    EXPECT_EQ(t->GetText(), "text of title");
    EXPECT_EQ(t->LanguageId(), "title");
    EXPECT_EQ(plain->GetText(), "");
}

TEST(MixTextAtlas, RecordsWithoutFramesOrWithBadCoordinatesAreRefused) {
    const char* uv = R"([[0,0],[0,1],[1,1],[1,0]])";
    struct Case {
        std::string json, error;  // "" accepted
    } cases[] = {
        {R"({"atlasName": "a", "spriteGroupDic": [{"name": "s", "infos": [{"uv": )" + std::string(uv) + "}]}]}", ""},
        {R"({"atlasName": "a", "spriteGroupDic": [{"name": "s", "infos": []}]})", "atlas 'a' group 's': no frames"},
        {R"({"atlasName": "a", "spriteGroupDic": [{"name": "s", "infos": [{"uv": [[0,0],[0,1],[1,1]]}]}]})",
         "atlas 'a' group 's'.infos[0].uv: exactly 4 coordinates are needed, not 3"},
        {R"({"atlasName": "a", "spriteGroupDic": [{"name": "s", "infos": [{"uv": [[0,0],[0,1],[1,1],[1]]}]}]})",
         "atlas 'a' group 's'.infos[0].uv[3]: 2 numbers are needed"},
        {R"({"atlasName": "a", "spriteGroupDic": [{"infos": []}]})", "atlas 'a' spriteGroupDic[0].name: missing"},
        {R"({"spriteGroupDic": []})", "OrvaneCoreSpriteAsset.atlasName: missing"},
        {R"({"atlasName": "a"})", "atlas 'a'.spriteGroupDic: an array is needed"},
        {R"([1])", "not a JSON object"},
    };
    // Each message leads to the faulty spot: a group goes by its name once that is known and by
    // its index before, and frames and coordinates follow by index, as in infos[0].uv[3] for the
    // fourth corner.
    for (const auto& c : cases) {
        try {
            auto asset = OrvaneCoreSpriteAsset::FromJson(Platform::Json::parse(c.json), nullptr);
            EXPECT_EQ(c.error, "") << c.json;
            // The third corner is (1,1), which shows that the order of the coordinates is kept.
            EXPECT_EQ(asset->spriteGroupDic[0].infos[0].uv[2], Vec2(1, 1));
            EXPECT_FALSE(asset->texSource);
        } catch (const std::runtime_error& e) {
            EXPECT_NE(c.error, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// Atlas records and a mixed-text template read from a resource folder, as the resources mode
// serves them.
TEST_F(MixText, AtlasesAndTemplatesLoadFromTheResourceFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("mixtext_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Atlas");
    fs::create_directories(dir / "UI");
    auto png = OrvaneTest::MakePng(8, 8);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before anything loads it.
    std::ofstream(dir / "Atlas/emoji.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // The texture is named by its resource path, without the file extension.
    std::ofstream(dir / "Atlas/emoji.json") << R"({"atlasName": "emoji", "texSource": "Atlas/emoji",
        "spriteGroupDic": [{"name": "smile", "infos": [{"name": "smile_0", "pivot": [0.5, 0.5], "rect": [0, 0, 8, 8],
        "uv": [[0,0],[0,1],[1,1],[1,0]]}]}]})";
    std::ofstream(dir / "Atlas/broken.json") << R"({"atlasName": "broken", "spriteGroupDic": [{"name": "sad", "infos": []}]})";
    // References between objects go by name: the manager lists the child "Emoji", whose graphic
    // takes its atlas record by resource path.
    std::ofstream(dir / "UI/Chat.json") << R"({"name": "Chat", "components": [
        {"type": "OrvaneClient.MixTextManager", "fields": {"spriteGraphics": [{"ref": "Emoji"}]}}],
      "children": [
        {"name": "Emoji", "components": ["CanvasRenderer",
          {"type": "OrvaneClient.OrvaneCoreMixTextGraphic", "fields": {"spriteAsset": {"resource": "Atlas/emoji"}, "animationSpeed": 4}}]},
        {"name": "Line", "components": [{"type": "OrvaneClient.OrvaneCoreMixText", "fields": {"inlineManager": {"ref": ""}}}]}]})";
    Platform::Resources::SetRoot(dir);
    Platform::Resources::UnloadAll();
    OrvaneCoreSpriteAsset::Register();

    // FromJson throws on a bad record, while Load turns the failure into an empty result and one
    // log line.
    EXPECT_FALSE(OrvaneCoreSpriteAsset::Load("Atlas/broken"));
    EXPECT_EQ(Lines("atlas 'broken' group 'sad': no frames"), 1u);

    auto tpl = Platform::Resources::LoadTemplate("UI/Chat");
    ASSERT_TRUE(tpl) << log.Texts().back();
    auto chat = Platform::Instantiate(*tpl);
    auto manager = chat->GetComponent<MixTextManager>();
    auto graphic = manager->GetTovrinSpriteGraphic("emoji");
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->animationSpeed, 4);
    auto line = chat->FindChild("Line")->GetComponent<OrvaneCoreMixText>();
    // The reference has to lead to the manager of this instance, not to an object of the template.
    EXPECT_EQ(line->inlineManager, manager);

    // Placed on behalf of the line, so that destroying the line has a sprite to take away.
    auto info = Place(*graphic, "smile", {}, line);
    line->UpdateSprite();
    EXPECT_EQ(graphic->GetMesh()->vertexCount(), 4);
    auto texture = graphic->canvasRenderer()->texture();
    ASSERT_TRUE(texture);
    // The width is that of the PNG written above, which shows that the atlas picture reached the
    // renderer instead of the white fallback.
    EXPECT_EQ(texture->width, 8);
    EXPECT_NE(texture, Platform::Texture2D::whiteTexture());
    // The info is shared, so it can still be read after its text and graphic are gone.
    Platform::DestroyNow(chat);  // destroyed: its sprites go with it
    EXPECT_TRUE(info->overdue);

    // The resource root is process-wide, so it is reset before the folder behind it is removed.
    Platform::Resources::SetRoot({});
    Platform::Resources::UnloadAll();
    fs::remove_all(dir);
}

}  // namespace MixTextTest
