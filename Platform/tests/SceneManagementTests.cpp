/*
 * Drives scenes and the log console through whole frames of the Player and checks what can be seen
 * from outside. A scene load is a request that takes effect in the next Player::Step, so a step
 * stands between the request and the look at its result. Scenes, objects and the player are
 * reached through static calls and outlive a single test, which is why the tests reset the Player
 * at both ends. The console tests follow a line from Log to the console component, written on the
 * main thread or on another one.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/LogConsole.h"

using namespace Platform;

namespace {
// The clock is a member, so it exists before SetUp and is destroyed after TearDown. Both resets
// therefore run while the test clock is still there.
struct SceneManagement : ::testing::Test {
    TestClock clock;
    void SetUp() override { Player::Reset(); }
    void TearDown() override { Player::Reset(); }
};

// Root names in the order the scene returns them. Comparing the whole vector checks the order and
// the number of roots as well as the names.
std::vector<std::string> Names(const SceneHandle& s) {
    std::vector<std::string> out;
    for (const auto& r : s.GetRootGameObjects()) out.push_back(r->name);
    return out;
}
}  // namespace

TEST_F(SceneManagement, AdditiveLoadsAddScenesInLoadOrderBesideTheActiveOne) {
    SceneObject::Create("a1");
    // The kept object leaves the roots of Main: further down Names(first) is just "a1", and the
    // scene count is 2, not 3.
    DontDestroyOnLoad(SceneObject::Create("kept"));
    // The builder ignores its Scene argument. Objects created while it runs land in the scene
    // being built, although Main is the active scene.
    SceneManager::RegisterSceneBuilder("Extra", [](Scene&) {
        SceneObject::Create("e1");
        SceneObject::Create("e2");
    });
    SceneManager::LoadScene("Extra", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::sceneCount(), 1);  // at the end of the frame
    Player::Step(0.1);

    ASSERT_EQ(SceneManager::sceneCount(), 2);  // the kept objects' scene is no loaded scene
    SceneHandle first = SceneManager::GetSceneAt(0), extra = SceneManager::GetSceneAt(1);
    EXPECT_EQ(first, SceneManager::GetActiveScene().handle());
    EXPECT_EQ(first.name(), "Main");
    EXPECT_EQ(extra.name(), "Extra");
    EXPECT_EQ(Names(first), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(Names(extra), (std::vector<std::string>{"e1", "e2"}));
    // Valid indexes run from 0 to sceneCount() - 1. One past either end gives an invalid handle
    // instead of a failure.
    EXPECT_FALSE(SceneManager::GetSceneAt(2).IsValid());
    EXPECT_FALSE(SceneManager::GetSceneAt(-1).IsValid());
    EXPECT_FALSE(SceneHandle().IsValid());
    EXPECT_TRUE(SceneObject::Find("e2"));  // finds walk every loaded scene
    EXPECT_EQ(SceneObject::Create("later")->scene(), first.get());  // new objects join the active scene

    // The caller's list is refilled, not appended to.
    std::vector<Ref<SceneObject>> roots{SceneObject::Create("stale")};
    // The list goes in with one entry and comes out with two; appending would give three. The
    // stale object itself was created in Main, so it does not add to the roots of Extra.
    extra.GetRootGameObjects(roots);
    EXPECT_EQ(roots.size(), 2u);
    // A handle to no scene empties the list too, so old entries are not mistaken for its roots.
    SceneHandle().GetRootGameObjects(roots);
    EXPECT_TRUE(roots.empty());
}

TEST_F(SceneManagement, UnloadingDestroysTheScenesRootsAndInvalidatesItsHandle) {
    auto stay = SceneObject::Create("stay");
    SceneManager::RegisterSceneBuilder("Extra", [](Scene&) { SceneObject::Create("e1"); });
    // The last loaded scene can't be unloaded. Extra is loaded next so that unloading Main becomes
    // possible.
    EXPECT_FALSE(SceneManager::UnloadScene(SceneManager::GetActiveScene().handle()));  // the only one
    EXPECT_FALSE(SceneManager::UnloadScene(SceneHandle()));
    SceneManager::LoadScene("Extra", LoadSceneMode::Additive);
    Player::Step(0.1);
    // Both handles are taken before the unload, to see afterwards what a handle says once its
    // scene is gone.
    SceneHandle main = SceneManager::GetSceneAt(0), extra = SceneManager::GetSceneAt(1);
    auto e1 = SceneObject::Find("e1");

    // Unloading the active scene passes the part to the first one left.
    ASSERT_TRUE(SceneManager::UnloadScene(main));
    Player::Step(0.1);
    EXPECT_FALSE(main.IsValid());
    // A stale handle can still be asked: it answers with an empty name and no roots.
    EXPECT_EQ(main.name(), "");
    EXPECT_EQ(main.rootCount(), 0);
    // The reference held since the start tests false once its object is destroyed, while e1 in the
    // other scene lives on.
    EXPECT_FALSE(stay);
    EXPECT_TRUE(e1);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().handle(), extra);

    // A single load replaces every loaded scene; ids are never reused.
    SceneManager::LoadScene("Extra", LoadSceneMode::Additive);
    Player::Step(0.1);
    // The Extra that survived and a second one of the same name: scene names need not be unique.
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    SceneManager::LoadScene("Next");
    // No builder is registered for "Next" here, yet the load succeeds and gives a scene of that
    // name.
    Player::Step(0.1);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_FALSE(extra.IsValid());
    EXPECT_FALSE(e1);
    EXPECT_EQ(SceneManager::GetSceneAt(0).name(), "Next");
    EXPECT_NE(SceneManager::GetSceneAt(0), extra);
}

TEST(LogConsole, KeepsTheNewest500LinesInOrderWhileItLives) {
    TestClock clock;
    Player::Reset();
    LogCapture quiet;
    auto o = SceneObject::Create("LogConsole(Clone)");
    auto console = o->AddComponent<LogConsole>();
    Log::Warning("first");
    for (int i = 0; i < 600; ++i) Log::Info("line " + std::to_string(i));
    Log::Error("last");
    const auto& lines = console->lines();
    ASSERT_EQ(lines.size(), LogConsole::kCapacity);
    EXPECT_EQ(lines.front().text, "line 101");
    EXPECT_EQ(lines[498].text, "line 599");
    EXPECT_EQ(lines.back().text, "last");
    EXPECT_EQ(lines.back().type, LogType::Error);

    // Its hook goes with it: later lines reach no freed console.
    DestroyNow(o);
    // Nothing is asserted on this line: getting through it is the check, as a hook left behind
    // would be called for a destroyed console.
    Log::Info("after");
    Player::Reset();
}

TEST(ThreadedLogConsole, OffThreadLinesArriveOnceDeliveredInWritingOrder) {
    TestClock clock;
    Player::Reset();
    LogCapture quiet;
    auto console = SceneObject::Create("console")->AddComponent<LogConsole>();
    std::thread writer([] {
        for (int i = 0; i < 50; ++i) Log::Info("off " + std::to_string(i));
    });
    // Joining first means all 50 lines are written before the list is looked at. The empty list is
    // then no accident of timing, and one step has to deliver them all.
    writer.join();
    EXPECT_TRUE(console->lines().empty());  // not before the frame delivers them
    Player::Step(0.1);
    ASSERT_EQ(console->lines().size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(console->lines()[i].text, "off " + std::to_string(i));
    Player::Step(0.1);
    EXPECT_EQ(console->lines().size(), 50u);  // each once
    Player::Reset();
}
