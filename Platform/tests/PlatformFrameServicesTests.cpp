// Edit mode, the registry of loaded modules and the tween settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Native/Module.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Tween/Tween.h"

using namespace Platform;

namespace {
// Calls from all Steppers land in one list, so a comparison checks their order across components
// as well as their number.
std::vector<std::string> g_steps;

class Stepper : public Behaviour {
public:
    explicit Stepper(std::string tag = {}, bool inEditMode = false) : tag_(std::move(tag)), inEditMode_(inEditMode) {}
    bool RunInEditMode() const override { return inEditMode_; }
    void Awake() override { g_steps.push_back(tag_ + ".Awake"); }
    void Start() override { g_steps.push_back(tag_ + ".Start"); }
    void Update() override { g_steps.push_back(tag_ + ".Update"); }
    void LateUpdate() override { g_steps.push_back(tag_ + ".LateUpdate"); }
    void OnDestroy() override { g_steps.push_back(tag_ + ".OnDestroy"); }

private:
    std::string tag_;
    bool inEditMode_;
};

struct FrameServices : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        // Play mode and the player's scene state belong to the process; without the resets a test
        // that leaves edit mode on would change the next one.
        Player::Reset();
        Application::Reset();
        g_steps.clear();
    }
    void TearDown() override {
        Application::Reset();
        Player::Reset();
    }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(FrameServices, EditModeStepsOnlyOptedInBehavioursAndDestroysAtOnce) {
    EXPECT_TRUE(Application::isPlaying());
    // Set before the components are added, so their Awake already runs in edit mode.
    Application::isPlaying(false);
    auto o = SceneObject::Create("o");
    auto plain = o->AddComponent<Stepper>("plain");
    o->AddComponent<Stepper>("editor", true);
    Player::Step(0.1);
    // Awake reaches both components, but Start and the updates reach only the one that opted in.
    EXPECT_EQ(g_steps, (V{"plain.Awake", "editor.Awake", "editor.Start", "editor.Update", "editor.LateUpdate"}));

    // The plain behaviour starts once play mode resumes.
    g_steps.clear();
    Application::isPlaying(true);
    Player::Step(0.1);
    // The editor behaviour is not started twice, and every Update comes before the first
    // LateUpdate.
    EXPECT_EQ(g_steps, (V{"plain.Start", "plain.Update", "editor.Update", "plain.LateUpdate", "editor.LateUpdate"}));

    // Destroy acts at once in edit mode, at the end of the frame in play mode.
    g_steps.clear();
    Destroy(plain);
    // No frame has ended since Destroy, so the component is still alive.
    EXPECT_TRUE(plain);
    Application::isPlaying(false);
    Destroy(o);
    EXPECT_FALSE(o);
    // The component was already marked when its object went, yet it gets OnDestroy just once.
    EXPECT_EQ(g_steps, (V{"plain.OnDestroy", "editor.OnDestroy"}));
}

TEST_F(FrameServices, LoadedModulesByNameInLoadOrder) {
    auto platform = Module::FindLoaded("Platform");
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->name(), "Platform");
    EXPECT_FALSE(Module::FindLoaded("platform"));  // exact case

    EXPECT_TRUE(Module::Add(std::make_shared<Module>("FrameServicesSample")));
    auto again = std::make_shared<Module>("FrameServicesSample");
    EXPECT_FALSE(Module::Add(again));  // the first stays
    // A second module of the same name is turned away, and lookups keep returning the earlier
    // object.
    EXPECT_NE(Module::FindLoaded("FrameServicesSample"), again);
    auto loaded = Module::Loaded();
    // At least two, since the fixture does not clear the registry and other modules may be in it.
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ(loaded.front()->name(), "Platform");  // the library every other one loads first
    EXPECT_EQ(loaded.back()->name(), "FrameServicesSample");
}

TEST_F(FrameServices, TweenSettingsAreMadeOnce) {
    TweenSettings& first = Tween::Init();
    EXPECT_EQ(Tween::Settings(), &first);
    // Addresses are compared: a later Init hands back the same object, so references held by
    // callers stay valid.
    EXPECT_EQ(&Tween::Init(), &first);
    EXPECT_TRUE(first.defaultAutoKill);
}
