// Subtree graying over plain scene objects: members, texts, outlines and rich texts, the saved
// colours, the font material made on demand, and the material cache and creator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/GrayManager.h"
#include "OrvaneBridge/IGrayMember.h"
#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivTextIncSprites.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Font.h"

using Platform::Color;
using Platform::LogCapture;
using Platform::LogType;
using Platform::Ref;
using Platform::SceneObject;

namespace {

// A fresh shader with nothing set but its name: the graying picks its path by that name, so two
// shaders of one name are treated alike.
std::shared_ptr<Platform::Shader> NamedShader(const std::string& name) {
    auto s = std::make_shared<Platform::Shader>();
    s->name = name;
    return s;
}

std::shared_ptr<Platform::Material> MaterialOn(const std::string& shader) {
    return std::make_shared<Platform::Material>(NamedShader(shader));
}

// A graying member that counts its calls.
class CountingMember : public Platform::Component, public IGrayMember {
public:
    bool gray = false;
    std::vector<bool> calls;
    bool IsGray() const override { return gray; }
    void SetGray(bool g) override {
        // Keeps each argument in order, so a test sees the number of calls as well as their
        // values.
        calls.push_back(g);
        gray = g;
    }
};
// A button that is a member too: the subtree step must pass it over.
class GrayButton : public KivButton, public IGrayMember {
public:
    int calls = 0;
    bool IsGray() const override { return false; }
    void SetGray(bool) override { ++calls; }
};
// An outline that grays itself.
class GrayOutline : public Platform::Outline, public IGrayMember {
public:
    int calls = 0;
    // Told from the number of calls, not from the value passed: after a single SetGray(false) it
    // reports gray. SetGray leaves effectColor alone, so a change to it would have to come from
    // the manager.
    bool IsGray() const override { return calls % 2 == 1; }
    void SetGray(bool) override { ++calls; }
};

}  // namespace

// The three reflections stand outside the anonymous namespace, which is closed before them and
// opened again after. Each repeats the base and the interface of its class, so the two must be
// changed together.
ORVANE_REFLECT(CountingMember) {
    b.template Base<Platform::Component>();
    b.template Interface<IGrayMember>();
}
ORVANE_REFLECT(GrayButton) {
    b.template Base<KivButton>();
    b.template Interface<IGrayMember>();
}
ORVANE_REFLECT(GrayOutline) {
    b.template Base<Platform::Outline>();
    b.template Interface<IGrayMember>();
}

namespace {

struct GrayManagerTest : ::testing::Test {
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        Platform::ShaderRegistry::Register(NamedShader(GrayManager::DefFontShaderName));
        // The default materials are made once and then kept in static state, so they are dropped
        // here to let each test start with none made.
        GrayManager::ResetMaterials();
        GrayManager::oldColorsForGray.clear();
    }
    void TearDown() override {
        // The hook is static too: left set, it would go on answering shader lookups in later
        // tests.
        KivMaterialCreater::CustomGetShaderFunc = nullptr;
        Platform::ShaderRegistry::Remove(GrayManager::DefFontShaderName);
        GrayManager::ResetMaterials();
        GrayManager::oldColorsForGray.clear();
        Platform::Player::Reset();
    }
};

TEST_F(GrayManagerTest, SubtreeGraysTextsOutlinesAndRichTextsAndRestoresTheFirstColours) {
    auto root = SceneObject::Create("root");
    auto a = SceneObject::Create("a", root);
    auto b = SceneObject::Create("b", a);
    Ref<Platform::Text> plain = a->AddComponent<Platform::Text>();
    // Five cases share one tree: text on a foreign shader, text on its font's shader, an outline,
    // and rich text on either kind. One branch is two levels deep, so the walk has to go past the
    // direct children.
    plain->material = MaterialOn("Other");
    plain->color = {0.1f, 0.2f, 0.3f, 0.4f};
    Ref<Platform::Text> fontText = b->AddComponent<Platform::Text>();  // its font's material: "UI/Default Font"
    fontText->color = {0.5f, 0.6f, 0.7f, 0.8f};
    Ref<Platform::Outline> line = b->AddComponent<Platform::Outline>();
    line->effectColor = {0.9f, 0.8f, 0.7f, 0.6f};
    auto c = SceneObject::Create("c", root);
    Ref<KivTextIncSprites> rich = c->AddComponent<KivTextIncSprites>();
    rich->material = MaterialOn(GrayManager::FontShaderName);
    rich->color = {0.3f, 0.3f, 0.3f, 0.5f};
    auto d = SceneObject::Create("d", root);
    Ref<KivTextIncSprites> otherRich = d->AddComponent<KivTextIncSprites>();
    otherRich->material = MaterialOn("Other");
    otherRich->color = {0.4f, 0.4f, 0.4f, 1};
    auto oldPlainMat = plain->material;

    LogCapture log;
    GrayManager::SetGaryWithAllChildren(root->transform(), true);
    // Text turns white but keeps its own alpha, here 0.4.
    EXPECT_EQ(plain->color, (Color{1, 1, 1, 0.4f}));
    EXPECT_EQ(plain->material, oldPlainMat);  // another shader keeps its material
    EXPECT_EQ(fontText->color, (Color{1, 1, 1, 0.8f}));
    ASSERT_TRUE(fontText->material);
    EXPECT_EQ(fontText->material->name, "DefFontMaterial");
    EXPECT_EQ(fontText->material, GrayManager::DefFontMaterial());
    EXPECT_EQ(line->effectColor, (Color{0.02f, 0.02f, 0.02f, 0.6f}));
    // Rich text goes to a red with its alpha kept, and only on the font shader: otherRich stays as
    // it was, while plain text on a foreign shader is whitened all the same.
    EXPECT_EQ(rich->color, (Color{1, 0.18f, 0.18f, 0.5f}));
    EXPECT_EQ(rich->material, GrayManager::DefFontMaterial());
    EXPECT_EQ(otherRich->color, (Color{0.4f, 0.4f, 0.4f, 1}));

    // Twice gray, once restore: the colours from before the first graying.
    GrayManager::SetGaryWithAllChildren(root->transform(), true);
    GrayManager::SetGaryWithAllChildren(root->transform(), false);
    EXPECT_EQ(plain->color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(fontText->color, (Color{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(fontText->material, GrayManager::DefFontMaterial());  // the material is not given back
    EXPECT_EQ(line->effectColor, (Color{0.9f, 0.8f, 0.7f, 0.6f}));
    EXPECT_EQ(rich->color, (Color{0.3f, 0.3f, 0.3f, 0.5f}));
    EXPECT_EQ(otherRich->color, (Color{0.4f, 0.4f, 0.4f, 1}));
    // Restoring drops the entries, so a later graying saves the colours of that moment and not old
    // ones.
    EXPECT_TRUE(GrayManager::oldColorsForGray.empty());
    EXPECT_EQ(log.Count(LogType::Warning), 0u);
}

TEST_F(GrayManagerTest, MembersAreCalledButButtonsAndSelfGrayingOutlinesArePassedOver) {
    auto root = SceneObject::Create("root");
    Ref<CountingMember> member = root->AddComponent<CountingMember>();
    Ref<GrayButton> button = root->AddComponent<GrayButton>();
    auto child = SceneObject::Create("child", root);
    // Held inactive until the material is in place: the image learns its material in the creation
    // step, which waits for activation. Added to an active object, it would find none.
    child->SetActive(false);
    Ref<KivImage> image = child->AddComponent<KivImage>();
    image->material = std::make_shared<Platform::Material>();
    image->material->name = KivImage::Default_Name;
    child->SetActive(true);
    Ref<GrayOutline> selfGray = child->AddComponent<GrayOutline>();
    selfGray->effectColor = {0.5f, 0.5f, 0.5f, 1};

    // Restoring a never-grayed subtree still calls the members and changes no colour.
    GrayManager::SetGaryWithAllChildren(root->transform(), false);
    EXPECT_EQ(member->calls, (std::vector<bool>{false}));
    EXPECT_EQ(selfGray->calls, 1);

    GrayManager::SetGaryWithAllChildren(root->transform(), true);
    EXPECT_EQ(member->calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(button->calls, 0);
    EXPECT_TRUE(image->IsGray());
    // One call from the restore and one from the graying, both by the member step; the outline
    // step must not save or change its colour.
    EXPECT_EQ(selfGray->calls, 2);
    EXPECT_EQ(selfGray->effectColor, (Color{0.5f, 0.5f, 0.5f, 1}));  // left to its own step
    EXPECT_TRUE(GrayManager::oldColorsForGray.empty());
}

TEST_F(GrayManagerTest, MissingFontShaderWarnsLeavesTheColourAndIsTriedAgain) {
    Platform::ShaderRegistry::Remove(GrayManager::DefFontShaderName);
    auto o = SceneObject::Create("t");
    Ref<Platform::Text> text = o->AddComponent<Platform::Text>();
    text->color = {0.2f, 0.2f, 0.2f, 1};
    auto r = SceneObject::Create("r");
    Ref<KivTextIncSprites> rich = r->AddComponent<KivTextIncSprites>();
    rich->material = MaterialOn(GrayManager::FontShaderName);
    rich->color = {0.3f, 0.3f, 0.3f, 1};
    {
        LogCapture log;
        // Neither call finds the shader, and each warns for itself, because a failed lookup is not
        // remembered. Both give up without saving or changing a colour.
        GrayManager::ProcessTextSetGray(text, true);
        GrayManager::ProcessTextSetGray(rich, true);
        EXPECT_EQ(log.Count(LogType::Warning), 2u);
        EXPECT_TRUE(log.Contains("KivButtom.setGray :: can not find the Shader<Custom/Fonts/Default Font>"));
    }
    EXPECT_EQ(text->color, (Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(rich->color, (Color{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_TRUE(GrayManager::oldColorsForGray.empty());

    Platform::ShaderRegistry::Register(NamedShader(GrayManager::DefFontShaderName));
    // Works without ResetMaterials in between, which shows that no empty material was kept from
    // the failure.
    GrayManager::ProcessTextSetGray(text, true);
    EXPECT_EQ(text->color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(text->material, GrayManager::DefFontMaterial());
}

TEST_F(GrayManagerTest, DestroyedObjectsSavedColoursArePurgedAtTheNextStep) {
    auto a = SceneObject::Create("a");
    Ref<Platform::Text> doomed = a->AddComponent<Platform::Text>();
    auto b = SceneObject::Create("b");
    Ref<Platform::Text> other = b->AddComponent<Platform::Text>();
    GrayManager::ProcessTextSetGray(doomed, true);
    ASSERT_EQ(GrayManager::oldColorsForGray.size(), 1u);
    Platform::DestroyNow(a);
    // The destroyed text's entry goes although this call concerns another object, since the step
    // also clears entries whose owner is gone. Otherwise the map would grow with each object
    // destroyed while gray.
    GrayManager::ProcessTextSetGray(other, false);  // a restore without a saved colour: nothing
    EXPECT_TRUE(GrayManager::oldColorsForGray.empty());
}

TEST_F(GrayManagerTest, MaterialCacheKeepsTheFirstPerNameAndIgnoresEmptyOnes) {
    auto& mgr = KivGrayMaterialManager::Instance();
    EXPECT_EQ(&mgr, &KivGrayMaterialManager::Instance());
    auto m1 = std::make_shared<Platform::Material>();
    auto m2 = std::make_shared<Platform::Material>();
    // The instance is shared by the whole process, so the names carry a prefix of their own. m2
    // comes second under the same name and is ignored.
    mgr.addMatToGrayDic("cacheTestGray", m1);
    mgr.addMatToGrayDic("cacheTestGray", m2);
    mgr.addMatToGrayDic("", m1);
    mgr.addMatToGrayDic("cacheTestNone", nullptr);
    mgr.addMatToNormalDic("cacheTestNormal", m2);
    EXPECT_EQ(mgr.getMatFormGrayDic("cacheTestGray"), m1);
    EXPECT_EQ(mgr.getMatFormGrayDic(""), nullptr);
    EXPECT_EQ(mgr.getMatFormGrayDic("cacheTestNone"), nullptr);
    EXPECT_EQ(mgr.getMatFormGrayDic("cacheTestNormal"), nullptr);  // the two maps are apart
    EXPECT_EQ(mgr.getMatFormNormalDic("cacheTestNormal"), m2);
    // Looks into the map itself, since a lookup of "" could answer null even if something had been
    // stored under it.
    EXPECT_EQ(mgr._GrayMatDic.count(""), 0u);
}

TEST_F(GrayManagerTest, CreatorNamesTheMaterialAndTakesTheHooksAnswerEvenNone) {
    auto m = KivMaterialCreater::CreateMaterial("Mine", GrayManager::DefFontShaderName);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Mine");
    EXPECT_EQ(m->shaderName, GrayManager::DefFontShaderName);
    EXPECT_EQ(KivMaterialCreater::CreateMaterial("x", "No/Such/Shader"), nullptr);
    // The typed null picks the shader overload; a bare nullptr would fit the string one as well.
    EXPECT_EQ(KivMaterialCreater::CreateMaterial("x", std::shared_ptr<Platform::Shader>{}), nullptr);

    std::vector<std::string> asked;
    KivMaterialCreater::CustomGetShaderFunc = [&](const std::string& n) {
        asked.push_back(n);
        return std::shared_ptr<Platform::Shader>{};
    };
    // The shader is registered, yet the result is null: with a hook set its answer is final, and
    // the registry is not asked instead.
    EXPECT_EQ(KivMaterialCreater::CreateMaterial("x", GrayManager::DefFontShaderName), nullptr);
    EXPECT_EQ(GrayManager::DefFontMaterial(), nullptr);
    // Two requests, one from each call above: DefFontMaterial had nothing kept after SetUp, so it
    // had to ask the hook too.
    EXPECT_EQ(asked, (std::vector<std::string>{GrayManager::DefFontShaderName, GrayManager::DefFontShaderName}));
    KivMaterialCreater::CustomGetShaderFunc = [](const std::string& n) { return NamedShader("hooked " + n); };
    auto img = GrayManager::DefImageMaterial();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->name, "defImageMaterial");
    // The prefix proves that the shader came from the hook.
    EXPECT_EQ(img->shaderName, "hooked Custom/Sprites/SpriteUI");
    EXPECT_EQ(GrayManager::DefImageMaterial(), img);  // made once
}

}  // namespace
