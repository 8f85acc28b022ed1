// The hierarchy inspector over the panel the content ships, and both debug tools as the launcher
// makes them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/LogConsole.h"
#include "Platform/UI/Pointer.h"
#include "Root/launcher/LauncherTypes.h"
#include "Root/launcher/NodeDebuger.h"
#include "Root/launcher/tests/LauncherTestSupport.h"

using Platform::Ref;
using Platform::SceneObject;

namespace {
struct Lamp : Platform::Behaviour {};
ORVANE_REFLECT(Lamp) { b.template Base<Platform::Behaviour>(); }

struct Inspector : ::testing::Test {
    Platform::TestClock clock;
    Platform::LogCapture log;
    Ref<NodeDebuger> panel;

    void SetUp() override {
        Platform::Player::Reset();
        RegisterLauncherTypes();
    }
    void TearDown() override { Platform::Player::Reset(); }

    // The content's panel, started (its start step runs in the next frame).
    void Make() {
        std::string error;
        auto tpl = Platform::SceneFile::BuildTemplate(
            Platform::Json::parse(LauncherTest::LauncherScene::ContentResource("NodeDebuger")), &error);
        ASSERT_TRUE(tpl) << error;
        panel = Platform::Instantiate(*tpl)->GetComponent<NodeDebuger>();
        ASSERT_TRUE(panel);
        Step();
    }
    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Platform::Player::Step(0.02);
    }
    void Open() {
        ASSERT_TRUE(Platform::Click(panel->openBtn->gameObject()));
        Step(2);  // drawn in Update; new rows start in the next frame
    }
    // The row showing `o` after the last redraw.
    NodeDebugItem* RowOf(const Ref<SceneObject>& o) const {
        auto it = panel->lastNodeDebugItemMap.find(o->transform()->GetInstanceID());
        return it == panel->lastNodeDebugItemMap.end() ? nullptr : it->second.get();
    }
    float Y(const Ref<SceneObject>& o) const {
        auto* row = RowOf(o);
        return row ? row->GetComponent<Platform::RectTransform>()->anchoredPosition.y : 1.f;
    }
    // Where the row at `slot` sits.
    float Slot(int slot) const { return -(slot * panel->itemHeight + 3.f * slot); }
    static std::string Label(const Ref<SceneObject>& row) {
        return row->FindChild("Label")->GetComponent<Platform::Text>()->GetText();
    }
    size_t Exceptions() const { return log.Count(Platform::LogType::Exception); }
};
}  // namespace

TEST_F(Inspector, StartHidesThePanelAndTemplatesAndClosingOrDisablingTakesEveryRowAway) {
    auto a = SceneObject::Create("A");
    Make();
    EXPECT_FALSE(panel->root->activeSelf());
    EXPECT_FALSE(panel->itemTemplate->activeSelf());
    EXPECT_FALSE(panel->tabItemTemplate->activeSelf());
    EXPECT_FALSE(panel->componentTemplate->activeSelf());
    EXPECT_TRUE(panel->openBtn->gameObject()->activeSelf());
    EXPECT_EQ(panel->contentRoot, panel->itemTemplate->parent());
    EXPECT_GT(panel->itemHeight, 0.f);

    Open();
    EXPECT_TRUE(panel->isShowing);
    EXPECT_TRUE(panel->root->activeSelf());
    EXPECT_FALSE(panel->openBtn->gameObject()->activeSelf());
    ASSERT_TRUE(RowOf(a));
    ASSERT_TRUE(Platform::Click(RowOf(a)->nameButton->gameObject()));
    EXPECT_EQ(panel->coponentList.size(), 1u);  // the transform
    const int rows = panel->contentRoot->childCount();

    ASSERT_TRUE(Platform::Click(panel->closeBtn->gameObject()));
    Step();
    EXPECT_FALSE(panel->isShowing);
    EXPECT_FALSE(panel->root->activeSelf());
    EXPECT_TRUE(panel->openBtn->gameObject()->activeSelf());
    EXPECT_TRUE(panel->lastNodeDebugItemMap.empty());
    EXPECT_TRUE(panel->coponentList.empty());
    EXPECT_EQ(panel->contentRoot->childCount(), rows - 2);  // the panel's and A's rows
    EXPECT_EQ(panel->componentTemplate->parent()->childCount(), 1);

    Open();
    EXPECT_TRUE(RowOf(a));
    panel->enabled(false);
    Step();
    EXPECT_FALSE(panel->isShowing);
    EXPECT_EQ(panel->contentRoot->childCount(), 1);  // the template
    EXPECT_EQ(Exceptions(), 0u);
}

TEST_F(Inspector, RowsFollowTheTreeAndMoveOnlyWhenAFoldForcesIt) {
    auto a = SceneObject::Create("A");
    auto a1 = SceneObject::Create("a1", a);
    auto a2 = SceneObject::Create("a2", a);
    auto b = SceneObject::Create("B");
    Make();
    Open();
    const float h = panel->itemHeight + 3.f;
    // A, B, the panel itself.
    EXPECT_EQ(panel->lastNodeDebugItemMap.size(), 3u);
    EXPECT_EQ(Y(a), Slot(0));
    EXPECT_EQ(Y(b), Slot(1));
    EXPECT_EQ(RowOf(a)->foldText->GetText(), "-");
    EXPECT_EQ(RowOf(b)->foldText->GetText(), "");  // no children
    EXPECT_EQ(RowOf(a)->text->GetText(), "A");
    EXPECT_EQ(RowOf(a)->gameObject()->name, "A");
    EXPECT_EQ(panel->contentSizeTransfrom->sizeDelta.y, 3 * h);

    ASSERT_TRUE(Platform::Click(RowOf(a)->foldButton->gameObject()));
    EXPECT_EQ(RowOf(a)->foldText->GetText(), "|");
    Step();
    EXPECT_EQ(Y(a1), Slot(1));
    EXPECT_EQ(Y(a2), Slot(2));
    EXPECT_EQ(Y(b), Slot(3));
    EXPECT_EQ(RowOf(a2)->indentTrans->anchoredPosition.x, 20.f);
    EXPECT_EQ(RowOf(a2)->Index, 1);  // the indent it was bound with
    EXPECT_FALSE(panel->forceRefreshPos);
    EXPECT_EQ(panel->contentSizeTransfrom->sizeDelta.y, 5 * h);

    // A new child's row is placed at the end of its parent's children; B keeps its place.
    auto a3 = SceneObject::Create("a3", a);
    Step();
    EXPECT_EQ(Y(a3), Slot(3));
    EXPECT_EQ(Y(b), Slot(3));
    EXPECT_EQ(RowOf(a2)->Index, 2);  // the row position once redrawn
    EXPECT_EQ(panel->contentSizeTransfrom->sizeDelta.y, 6 * h);
    // Until a fold change repositions every row (B has no children: its marker stays empty).
    ASSERT_TRUE(Platform::Click(RowOf(b)->foldButton->gameObject()));
    EXPECT_EQ(RowOf(b)->foldText->GetText(), "");
    Step();
    EXPECT_EQ(Y(b), Slot(4));

    // Folding A drops its children's rows; the rows below move up.
    ASSERT_TRUE(Platform::Click(RowOf(a)->foldButton->gameObject()));
    EXPECT_EQ(RowOf(a)->foldText->GetText(), "-");
    Step();
    EXPECT_FALSE(RowOf(a1));
    EXPECT_EQ(Y(b), Slot(1));
    EXPECT_EQ(panel->contentSizeTransfrom->sizeDelta.y, 3 * h);

    // "UI Root" joins the roots from whatever scene holds it.
    auto ui = SceneObject::Create("UI Root");
    Platform::DontDestroyOnLoad(ui);
    Step();
    EXPECT_TRUE(RowOf(ui));
    EXPECT_EQ(panel->lastNodeDebugItemMap.size(), 4u);
    // Its row is named "UI Root" too, and comes first in the search; the search leaves the panel out.
    Step(2);
    EXPECT_TRUE(RowOf(ui));
    EXPECT_EQ(panel->lastNodeDebugItemMap.size(), 4u);
}

TEST_F(Inspector, ASteadyTreeKeepsItsRowsFrameAfterFrame) {
    auto a = SceneObject::Create("A");
    for (int i = 0; i < 5; ++i) SceneObject::Create("k" + std::to_string(i), a);
    Make();
    Open();
    ASSERT_TRUE(Platform::Click(RowOf(a)->foldButton->gameObject()));
    Step();
    std::set<int> rows;
    for (const auto& [key, row] : panel->lastNodeDebugItemMap) rows.insert(row->GetInstanceID());
    const int children = panel->contentRoot->childCount();
    Step(30);
    std::set<int> after;
    for (const auto& [key, row] : panel->lastNodeDebugItemMap) after.insert(row->GetInstanceID());
    EXPECT_EQ(after, rows);
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(panel->contentRoot->childCount(), children);
}

TEST_F(Inspector, OneTabPerLoadedSceneAndNoBarForASingleScene) {
    SceneObject::Create("A");
    Make();
    Open();
    auto bar = panel->tabItemTemplate->parent();
    EXPECT_FALSE(bar->activeSelf());
    EXPECT_TRUE(panel->sceneTabs.empty());
    EXPECT_EQ(panel->currentScene, Platform::SceneManager::GetActiveScene().handle());
    ASSERT_TRUE(Platform::Click(panel->closeBtn->gameObject()));

    Platform::SceneManager::RegisterSceneBuilder("Extra", [](Platform::Scene&) { SceneObject::Create("X"); });
    Platform::SceneManager::LoadScene("Extra", Platform::LoadSceneMode::Additive);
    Step();
    auto x = SceneObject::Find("X");
    for (int round = 0; round < 2; ++round) {  // closing and reopening gives two again
        Open();
        EXPECT_TRUE(bar->activeSelf());
        ASSERT_EQ(panel->sceneTabs.size(), 2u);
        EXPECT_EQ(Label(panel->sceneTabs[0]), "Main");
        EXPECT_EQ(Label(panel->sceneTabs[1]), "Extra");
        EXPECT_TRUE(panel->sceneTabs[0]->GetComponent<Platform::Toggle>()->isOn());
        EXPECT_FALSE(panel->sceneTabs[1]->GetComponent<Platform::Toggle>()->isOn());
        EXPECT_EQ(panel->currentScene, Platform::SceneManager::GetSceneAt(0));
        EXPECT_EQ(bar->childCount(), 3);  // the template and two tabs
        EXPECT_FALSE(RowOf(x));
        ASSERT_TRUE(Platform::Click(panel->closeBtn->gameObject()));
        Step();
        EXPECT_EQ(bar->childCount(), 1);
    }

    Open();
    ASSERT_TRUE(Platform::Click(panel->sceneTabs[1]));
    Step();
    EXPECT_EQ(panel->currentScene, Platform::SceneManager::GetSceneAt(1));
    EXPECT_TRUE(RowOf(x));
    EXPECT_EQ(panel->lastNodeDebugItemMap.size(), 1u);

    // A scene that goes away leaves its rows standing still, not a crash.
    Platform::SceneManager::UnloadScene(Platform::SceneManager::GetSceneAt(1));
    Step(2);
    EXPECT_EQ(Exceptions(), 0u);
}

TEST_F(Inspector, RowTogglesSwitchObjectsAndComponentRowsSwitchBehaviours) {
    auto a = SceneObject::Create("A");
    auto lamp = a->AddComponent<Lamp>();
    lamp->enabled(false);
    a->AddComponent<Platform::RectTransform>();
    auto b = SceneObject::Create("B");
    b->SetActive(false);
    Make();
    Open();

    EXPECT_TRUE(RowOf(a)->enableToggle->isOn());
    EXPECT_FALSE(RowOf(b)->enableToggle->isOn());  // bound to the inactive object, which stays so
    EXPECT_FALSE(b->activeSelf());
    ASSERT_TRUE(Platform::Click(RowOf(a)->enableToggle->gameObject()));
    EXPECT_FALSE(a->activeSelf());
    ASSERT_TRUE(Platform::Click(RowOf(a)->enableToggle->gameObject()));
    EXPECT_TRUE(a->activeSelf());
    // Binding again sets the toggle without acting on the object.
    b->SetActive(true);
    RowOf(b)->BindData(a->transform(), 0);
    a->SetActive(false);
    RowOf(b)->BindData(a->transform(), 0);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(RowOf(b)->enableToggle->isOn());
    a->SetActive(true);
    RowOf(b)->BindData(b->transform(), 0);
    ASSERT_TRUE(Platform::Click(RowOf(b)->enableToggle->gameObject()));  // acting again after binding
    EXPECT_FALSE(b->activeSelf());

    ASSERT_TRUE(Platform::Click(RowOf(a)->nameButton->gameObject()));
    ASSERT_EQ(panel->coponentList.size(), 3u);
    std::vector<std::string> labels;
    for (const auto& row : panel->coponentList) labels.push_back(Label(row));
    EXPECT_EQ(labels, (std::vector<std::string>{"Transform", "Lamp", "RectTransform"}));
    auto toggleOf = [&](int i) { return panel->coponentList[i]->GetComponent<Platform::Toggle>(); };
    EXPECT_FALSE(toggleOf(0)->interactable);
    EXPECT_FALSE(toggleOf(2)->interactable);
    EXPECT_TRUE(toggleOf(1)->interactable);
    EXPECT_FALSE(toggleOf(1)->isOn());  // the behaviour's enabled state
    ASSERT_TRUE(Platform::Click(panel->coponentList[1]));
    EXPECT_TRUE(lamp->enabled());
    EXPECT_FALSE(Platform::Click(panel->coponentList[0]));  // refused

    // Selecting another object replaces the rows.
    ASSERT_TRUE(Platform::Click(RowOf(b)->nameButton->gameObject()));
    Step();
    EXPECT_EQ(panel->coponentList.size(), 1u);
    EXPECT_EQ(panel->componentTemplate->parent()->childCount(), 2);
}

TEST_F(Inspector, ClicksOnRowsOfADestroyedObjectDoNothing) {
    auto a = SceneObject::Create("A");
    auto lamp = a->AddComponent<Lamp>();
    Make();
    Open();
    auto* row = RowOf(a);
    ASSERT_TRUE(Platform::Click(row->nameButton->gameObject()));
    auto lampRow = panel->coponentList.at(1);
    auto nameButton = row->nameButton->gameObject(), toggle = row->enableToggle->gameObject(),
         fold = row->foldButton->gameObject();

    Platform::Destroy(a);
    Step();  // gone at the end of the frame; its rows stay until the next redraw
    ASSERT_FALSE(a);
    ASSERT_TRUE(lampRow);
    // Pointer events come before the redraw.
    EXPECT_TRUE(Platform::Click(lampRow));
    EXPECT_TRUE(Platform::Click(toggle));
    EXPECT_TRUE(Platform::Click(fold));
    EXPECT_TRUE(Platform::Click(nameButton));  // a destroyed selection clears the component rows
    EXPECT_TRUE(panel->coponentList.empty());
    EXPECT_EQ(Exceptions(), 0u);
    Step();
    EXPECT_FALSE(nameButton);  // the row went at the redraw
    EXPECT_FALSE(lampRow);
    EXPECT_EQ(panel->lastNodeDebugItemMap.size(), 1u);  // the panel's own
    EXPECT_EQ(Exceptions(), 0u);
}

TEST(InspectorLaunch, DebugLevelAllMakesBothToolsAndTheInspectorShowsTheLoadingScreen) {
    LauncherTest::LauncherScene scene;
    Platform::LogCapture cap;
    scene.Started();  // the profile answers "debugLevel" "all"
    EXPECT_TRUE(cap.Contains("添加打印控制台"));
    auto consoles = SceneObject::FindAllByName("LogConsole(Clone)");
    ASSERT_EQ(consoles.size(), 1u);
    auto console = consoles[0]->GetComponent<Platform::LogConsole>();
    ASSERT_TRUE(console);
    auto found = SceneObject::FindAllByName("NodeDebuger(Clone)");
    ASSERT_EQ(found.size(), 1u);
    auto panel = found[0]->GetComponent<NodeDebuger>();
    ASSERT_TRUE(panel);

    VornTest::Frames(2);  // the panel's start step
    Platform::Log::Info("after the tools");
    ASSERT_TRUE(Platform::ClickPath(found[0], "OpenBtn"));
    VornTest::Frames(1);
    bool loading = false, launcher = false;
    for (const auto& [key, row] : panel->lastNodeDebugItemMap) {
        loading = loading || row->text->GetText() == "Loading(Clone)";
        launcher = launcher || row->text->GetText() == "Launcher";
    }
    EXPECT_TRUE(loading);
    EXPECT_FALSE(launcher);  // kept: in no loaded scene
    EXPECT_EQ(console->lines().back().text, "after the tools");
}
