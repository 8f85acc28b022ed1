/*
 * Drives the scene runtime by hand and checks which callbacks reach behaviours, in what order, and
 * what copying, searching and scene files produce. Behaviours append words to one shared list, and
 * a test takes that list, which also empties it, to compare what happened since the last take.
 * Creation, activation and DestroyNow call back at once, while Player::Step runs Start, the
 * updates, delayed destruction and scene changes, so most tests act, step and then take. The
 * fixture resets the player around a test. The described types at the top serve the tests that
 * create components by name or copy their saved fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"

using namespace Platform;

namespace {
// One list for all behaviours, so a test sees the order between different objects and not only the
// order within one of them.
std::vector<std::string> g_calls;

// Appends its tag, a dot and the callback's name, such as "a.Start", so one expected list can mix
// several instances.
class Recorder : public Behaviour {
public:
    // Not part of the description below, so a copy receives it through the copy constructor and
    // not through the saved fields.
    std::string tag_ = "r";
    Recorder() = default;
    explicit Recorder(std::string t) : tag_(std::move(t)) {}
    void Awake() override { g_calls.push_back(tag_ + ".Awake"); }
    void OnEnable() override { g_calls.push_back(tag_ + ".OnEnable"); }
    void Start() override { g_calls.push_back(tag_ + ".Start"); }
    void Update() override { g_calls.push_back(tag_ + ".Update"); }
    void LateUpdate() override { g_calls.push_back(tag_ + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(tag_ + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(tag_ + ".OnDestroy"); }
};
// Described without a registration line of its own; the scene file test calls TypeOf on it before
// naming it in a file.
ORVANE_REFLECT(Recorder) { b.template Base<Behaviour>(); }

// Known only through its description: scene files and AddComponentByName make it by name.
struct Lamp : Behaviour {
    // Lamps made by name keep this 40. Tests set other values, such as 55 or 60, to tell a copied
    // lamp from a fresh one.
    int watts = 40;
};
ORVANE_REFLECT(Lamp) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(watts), Reflect::Saved);
}
ORVANE_REGISTER(Lamp);

// Described, but not a component.
struct LampRecord {
    int watts = 0;
};
// No base is described here, so a lookup by name finds the type and still refuses it, with another
// error than for an unknown name.
ORVANE_REFLECT(LampRecord) { b.Field(ORVANE_F(watts)); }
ORVANE_REGISTER(LampRecord);

// Saved fields: a value, references into its own tree and one outside it; `unsaved` is not saved.
struct Wiring : Behaviour {
    int count = 0;
    // The three references cover an object inside the tree, a component inside it and an object
    // outside it, because copying must re-point the first two and leave the third alone.
    Ref<SceneObject> child;
    Ref<Component> childLamp;
    Ref<SceneObject> outside;
    int unsaved = 0;
};
ORVANE_REFLECT(Wiring) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(count), Reflect::Saved);
    b.Field(ORVANE_F(child), Reflect::Saved);
    b.Field(ORVANE_F(childLamp), Reflect::Saved);
    b.Field(ORVANE_F(outside), Reflect::Saved);
    b.Field(ORVANE_F(unsaved));
}
ORVANE_REGISTER(Wiring);

struct PlatformScene : ::testing::Test {
    // Constructed before SetUp and destroyed after TearDown, so it is in place during both resets
    // of the player.
    TestClock clock;
    // The list is cleared last, so whatever a callback might write during the reset is dropped
    // before the test body starts.
    void SetUp() override {
        Player::Reset();
        g_calls.clear();
    }
    void TearDown() override { Player::Reset(); }
    // Swaps in an empty list and returns the old one. Calling it without using the result discards
    // the words so far, which tests do after their setup.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};
using V = std::vector<std::string>;
}  // namespace

// The rows share their objects and run in sequence, so a row starts from the state the previous
// one left. Moving a row changes what the later ones must see.
TEST_F(PlatformScene, LifecycleOrder) {
    // Each row: what the test does, then the calls it must see, in order.
    auto a = SceneObject::Create("a");
    // Declared ahead of the rows because their lambdas hold it by reference: the first row fills
    // it and later rows switch the same component off and on.
    Ref<Recorder> ra;
    auto hidden = SceneObject::Create("hidden");
    // Switched off before the component is added, so its Awake never runs and the last row can
    // check that OnDestroy is then left out too.
    hidden->SetActive(false);
    Ref<Recorder> rh;
    struct Row {
        const char* what;
        std::function<void()> act;
        V calls;
    };
    std::vector<Row> rows = {
        {"add to an active object: Awake, OnEnable at once", [&] { ra = a->AddComponent<Recorder>("a"); },
         {"a.Awake", "a.OnEnable"}},
        {"add to an inactive object: nothing", [&] { rh = hidden->AddComponent<Recorder>("h"); }, {}},
        {"next frame: Start before the first Update", [&] { Player::Step(0.1); },
         {"a.Start", "a.Update", "a.LateUpdate"}},
        {"disable: OnDisable, no more updates", [&] { ra->enabled(false); Player::Step(0.1); }, {"a.OnDisable"}},
        {"re-enable: OnEnable only, no second Awake or Start", [&] { ra->enabled(true); Player::Step(0.1); },
         {"a.OnEnable", "a.Update", "a.LateUpdate"}},
        {"Destroy waits for the end of the frame; OnDisable before OnDestroy",
         [&] {
             Destroy(a);
             // Shows that Destroy itself called nothing: had it done so, "a.OnDisable" would stand
             // before this word.
             g_calls.push_back("marked");
             Player::Step(0.1);
         },
         {"marked", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}},
        {"destroyed: Ref false, OnDestroy never again", [&] {
             EXPECT_FALSE(a);
             EXPECT_FALSE(ra);
             // Destroying through a reference that is already gone must do nothing, which the
             // empty expected list confirms.
             DestroyNow(a);
             Player::Step(0.1);
         }, {}},
        {"a never-active object gets neither Awake nor OnDestroy", [&] { DestroyNow(hidden); }, {}},
    };
    for (auto& row : rows) {
        row.act();
        // Taking the list after every row keeps a surplus call from spilling into the next row's
        // comparison.
        EXPECT_EQ(Take(), row.calls) << row.what;
    }
}

TEST_F(PlatformScene, RefTurnsFalseWhileASharedPtrStillHoldsTheObject) {
    auto o = SceneObject::Create("o");
    auto r = o->AddComponent<Recorder>();
    // These locks keep the memory alive past the destroy. Without them the test could not tell a
    // Ref that knows about destruction from one that merely notices freed memory.
    std::shared_ptr<SceneObject> held = o.lock();
    std::shared_ptr<Recorder> heldComponent = r.lock();
    DestroyNow(o);
    EXPECT_FALSE(o);
    EXPECT_FALSE(r);
    EXPECT_TRUE(o == nullptr);
    EXPECT_TRUE(held->IsDestroyed());
    // Access through the dead Ref throws, although the object is still in memory behind the held
    // pointer.
    EXPECT_THROW((void)o->name, MissingReferenceError);
}

TEST_F(PlatformScene, ActivationAndDestroyOrderOverATree) {
    auto root = SceneObject::Create("root");
    root->SetActive(false);
    auto c1 = SceneObject::Create("c1", root);
    auto c2 = SceneObject::Create("c2", root);
    root->AddComponent<Recorder>("root");
    c1->AddComponent<Recorder>("c1");
    c2->AddComponent<Recorder>("c2");
    // The children are active themselves, but the inactive root above them holds them back, so
    // adding the components wakes nothing.
    EXPECT_EQ(Take(), V{});
    root->SetActive(true);  // first activation: Awake then OnEnable, parent first
    EXPECT_EQ(Take(), (V{"root.Awake", "root.OnEnable", "c1.Awake", "c1.OnEnable", "c2.Awake", "c2.OnEnable"}));
    Player::Step(0.1);
    // Drops the Start and update words, leaving only the calls of the destruction for the next
    // comparison.
    Take();
    // Works in two passes: the whole tree is disabled from the parent down, then OnDestroy runs
    // for the parent, followed by the children from last to first. No OnDestroy therefore runs
    // while another part of the tree is still enabled.
    DestroyNow(root);
    EXPECT_EQ(Take(), (V{"root.OnDisable", "c1.OnDisable", "c2.OnDisable", "root.OnDestroy", "c2.OnDestroy",
                         "c1.OnDestroy"}));
}

TEST_F(PlatformScene, UpdatesFollowTheLatestEnablingOrderThroughManyDisables) {
    std::vector<Ref<SceneObject>> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(SceneObject::Create("o" + std::to_string(i)));
        objects.back()->AddComponent<Recorder>("r" + std::to_string(i));
    }
    Player::Step(0.1);
    Take();
    auto updates = [&] {
        Player::Step(0.1);
        V out;
        // Keeps only the tags of Update calls: "r2.Update" ends in the seven characters ".Update"
        // and gives "r2", while "r2.LateUpdate" ends in "eUpdate" and is passed over. The size is
        // tested first because size() - 7 would wrap around on a shorter word.
        for (auto& c : Take())
            if (c.size() > 7 && c.compare(c.size() - 7, 7, ".Update") == 0) out.push_back(c.substr(0, c.size() - 7));
        return out;
    };
    // Disabled entries are dropped once they outnumber the live ones; order never changes.
    for (int i : {1, 3, 0}) objects[static_cast<size_t>(i)]->SetActive(false);
    objects[0]->SetActive(true);  // enabled again: now the latest
    // With 1, 3 and 0 off, the objects 2, 4 and 5 remain in their first order. Object 0 joins
    // behind them instead of returning to its old place in front.
    EXPECT_EQ(updates(), (V{"r2", "r4", "r5", "r0"}));
    // Leaves only 0 enabled; 3 and 5 then line up behind it in the order of the two calls that
    // follow.
    for (int i : {2, 4, 5}) objects[static_cast<size_t>(i)]->SetActive(false);
    objects[3]->SetActive(true);
    objects[5]->SetActive(true);
    EXPECT_EQ(updates(), (V{"r0", "r3", "r5"}));
    // Two rounds of off and on without a frame between them. Object 0 must end up behind 5 and
    // still update once, so an entry left from an earlier enabling must not count again.
    objects[0]->SetActive(false);
    objects[0]->SetActive(true);
    objects[0]->SetActive(false);
    objects[0]->SetActive(true);
    EXPECT_EQ(updates(), (V{"r3", "r5", "r0"})) << "one entry however often it was toggled";
    DestroyNow(objects[3]);
    EXPECT_EQ(updates(), (V{"r5", "r0"}));
}

TEST_F(PlatformScene, DestroyDuringStartWaitsForTheEndOfTheFrame) {
    // Added by type, which works without a description, so a test can declare such a behaviour
    // locally.
    struct SelfDestroy : Recorder {
        void Start() override {
            Recorder::Start();
            // Only queues the object: the Update and LateUpdate of this same frame still reach it,
            // and OnDisable and OnDestroy follow after them.
            Destroy(gameObject());
        }
    };
    auto o = SceneObject::Create("o");
    o->AddComponent<SelfDestroy>();
    Take();
    Player::Step(0.1);
    EXPECT_EQ(Take(), (V{"r.Start", "r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(PlatformScene, InstantiateCopiesATemplateTree) {
    auto tmpl = SceneObject::CreateTemplate("Panel");
    auto rec = tmpl->AddComponent<Recorder>("copy");
    // Created with the template as parent, so it shares the template's inactive state and becomes
    // part of what Instantiate copies.
    auto child = SceneObject::Create("Button #1", Ref<SceneObject>(tmpl));
    child->transform()->localPosition = {1, 2, 3};
    EXPECT_EQ(Take(), V{});  // templates are never active
    auto copy = Instantiate(Ref<SceneObject>(tmpl));
    // The copy is active even though its template is not, and its callbacks have already run when
    // Instantiate returns.
    EXPECT_EQ(Take(), (V{"copy.Awake", "copy.OnEnable"}));
    // Only the root of the copy gets the suffix; the child is found below under its unchanged
    // name.
    EXPECT_EQ(copy->name, "Panel(Clone)");
    EXPECT_NE(copy->GetInstanceID(), tmpl->GetInstanceID());
    auto copiedChild = copy->FindChild("Button #1");
    ASSERT_TRUE(copiedChild);
    EXPECT_EQ(copiedChild->transform()->localPosition, (Vec3{1, 2, 3}));
    auto copiedRec = copy->GetComponent<Recorder>();
    ASSERT_TRUE(copiedRec);
    EXPECT_NE(copiedRec.get(), rec.get());
    EXPECT_EQ(copiedRec->tag_, "copy");
    // A component instantiated gives the matching component of the new copy.
    auto second = Instantiate(copiedRec);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->owner()->name, "Panel(Clone)(Clone)");
}

TEST_F(PlatformScene, InstantiateLeavesOutComponentsThatAreNotSaved) {
    auto tmpl = SceneObject::CreateTemplate("Unit");
    auto kept = tmpl->AddComponent<Lamp>();
    auto added = tmpl->AddComponent<Lamp>();
    added->hideFlags = HideFlags::DontSave;
    auto both = tmpl->AddComponent<Lamp>();
    both->hideFlags = HideFlags::HideAndDontSave;
    auto shown = tmpl->AddComponent<Lamp>();
    shown->hideFlags = HideFlags::HideInHierarchy;  // only the views' flag: copied
    shown->watts = 55;
    auto copy = Instantiate(Ref<SceneObject>(tmpl));
    ASSERT_TRUE(copy);
    // Of the four lamps, the DontSave and HideAndDontSave ones are left out, so kept and shown
    // remain.
    EXPECT_EQ(copy->GetComponents<Lamp>().size(), 2u);
    // The component asked for has no counterpart in the copy, so the result is an empty Ref and
    // not one of the other lamps.
    EXPECT_FALSE(Instantiate(Ref<Lamp>(added)));
    // The matching component of a copy skips the ones left out.
    auto copiedShown = Instantiate(Ref<Lamp>(shown));
    ASSERT_TRUE(copiedShown);
    EXPECT_EQ(copiedShown->watts, 55);
    (void)kept;
}

TEST_F(PlatformScene, InstantiateCopiesSavedFieldsAndRepointsReferencesInsideTheTree) {
    // A Ref field is an object reference to the registry.
    const auto* childField = Reflect::TypeOf<Wiring>().FindField("child");
    ASSERT_TRUE(childField);
    EXPECT_EQ(childField->type->kind, Reflect::Kind::Object);
    // Compares addresses, so it relies on a type having one single description object.
    EXPECT_EQ(childField->type->ObjectType(), &Reflect::TypeOf<SceneObject>());
    auto outside = SceneObject::Create("Outside");
    struct Row {
        const char* how;
        bool byName;
        // It is 7 where the copy constructor carried the unsaved value over, and 0 where the
        // factory made a fresh component and only the saved fields were written afterwards.
        int unsavedInCopy;
    };
    for (const Row& r : {Row{"added by type: copy constructor, then the saved fields", false, 7},
                         Row{"added by name: the registry's factory, then the saved fields", true, 0}}) {
        SCOPED_TRACE(r.how);
        auto tmpl = SceneObject::CreateTemplate("Switch");
        Ref<SceneObject> t(tmpl);
        auto bulb = SceneObject::Create("Bulb", t);
        auto lamp = bulb->AddComponent<Lamp>();
        lamp->watts = 60;
        auto w = r.byName ? AddComponentByName<Wiring>(t, "Wiring") : tmpl->AddComponent<Wiring>();
        ASSERT_TRUE(w);
        w->count = 3;
        w->child = bulb;
        w->childLamp = lamp;
        w->outside = outside;
        w->unsaved = 7;
        // Wiring does not list this state among its own fields, so the check on the copy shows
        // that it travels along with them.
        w->enabled(false);

        auto copy = Instantiate(t);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->name, "Switch(Clone)");
        auto copyBulb = copy->FindChild("Bulb");
        ASSERT_TRUE(copyBulb);
        // The later checks depend on this: if both trees shared one child, a reference that was
        // never re-pointed would still compare equal.
        EXPECT_NE(copyBulb, bulb);
        auto copyLamp = copyBulb->GetComponent<Lamp>();
        ASSERT_TRUE(copyLamp);
        EXPECT_NE(copyLamp, lamp);
        EXPECT_EQ(copyLamp->watts, 60);
        auto cw = copy->GetComponent<Wiring>();
        ASSERT_TRUE(cw);
        EXPECT_NE(cw, w);
        EXPECT_EQ(cw->count, 3);
        EXPECT_EQ(cw->child, copyBulb);                      // inside the tree: the copy's child
        // The field is typed as the base Component, so the lamp's reference is converted before
        // the two are compared.
        EXPECT_EQ(cw->childLamp, Ref<Component>(copyLamp));  // and the copy's component
        EXPECT_EQ(cw->outside, outside);                     // outside the tree: unchanged
        EXPECT_EQ(cw->unsaved, r.unsavedInCopy);
        EXPECT_FALSE(cw->enabled());
        EXPECT_EQ(w->child, bulb);  // the original keeps its own
        // The copy of a copy re-points at its own tree again.
        auto again = Instantiate(copy);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->GetComponent<Wiring>()->child, again->FindChild("Bulb"));
    }
}

TEST_F(PlatformScene, FindsByNameAndPathAndComponentsInChildren) {
    auto ui = SceneObject::Create("UI");
    auto panel = SceneObject::Create("Login Panel", ui);
    auto btn = SceneObject::Create("Ok", panel);
    btn->AddComponent<Recorder>();
    auto off = SceneObject::Create("Off", ui);
    off->SetActive(false);
    EXPECT_EQ(SceneObject::Find("Ok"), btn);
    EXPECT_EQ(SceneObject::Find("UI/Login Panel/Ok"), btn);
    // A leading slash ties the first name to a root, and this panel sits under "UI". Without the
    // slash the path may begin deeper in the tree, so the next line does find the button.
    EXPECT_EQ(SceneObject::Find("/Login Panel/Ok"), nullptr);  // not a root
    EXPECT_EQ(SceneObject::Find("Login Panel/Ok"), btn);
    EXPECT_EQ(SceneObject::Find("Off"), nullptr);  // inactive
    EXPECT_EQ(ui->FindChild("Off"), off);         // child paths see inactive children
    EXPECT_EQ(ui->transform()->Find("Login Panel/Ok"), btn->transform());
    EXPECT_TRUE(ui->GetComponentInChildren<Recorder>());
    EXPECT_TRUE(btn->GetComponentInParent<Transform>());
    // This makes the button inactive through its parent. Its recorder is then found only when the
    // search is told to include inactive objects.
    panel->SetActive(false);
    EXPECT_FALSE(ui->GetComponentInChildren<Recorder>());
    EXPECT_TRUE(ui->GetComponentInChildren<Recorder>(true));
}

TEST_F(PlatformScene, ComponentsInChildrenDepthFirstAndInactiveOnRequest) {
    auto root = SceneObject::Create("root");
    auto a = SceneObject::Create("a", root);
    auto a1 = SceneObject::Create("a1", a);
    auto b = SceneObject::Create("b", root);
    auto r0 = root->AddComponent<Recorder>("root");
    // Added before the recorder of its parent, yet expected after it in the result, so the order
    // has to come from walking the tree and not from the order of adding.
    auto ra1 = a1->AddComponent<Recorder>("a1");
    auto ra = a->AddComponent<Recorder>("a");
    auto rb = b->AddComponent<Recorder>("b");
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(),
              (std::vector<Ref<Recorder>>{r0, ra, ra1, rb}));
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(), (std::vector<Ref<Recorder>>{r0, rb}));
    // Passing true brings back the recorders on a and a1, which the inactive a had hidden: 2 + 2 =
    // 4.
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 4u);
    // The object the search starts from gets no exception: being inactive, it and its subtree are
    // left out as well.
    EXPECT_TRUE(a->GetComponentsInChildren<Recorder>().empty());
}

TEST_F(PlatformScene, SceneChangeDestroysWhatIsNotKept) {
    auto kept = SceneObject::Create("kept");
    kept->AddComponent<Recorder>("kept");
    DontDestroyOnLoad(kept);
    auto gone = SceneObject::Create("gone");
    gone->AddComponent<Recorder>("gone");
    // Counts the runs of the builder, so a scene built twice would show up as 2.
    int built = 0;
    SceneManager::RegisterSceneBuilder("Next", [&](Scene& s) {
        ++built;
        SceneObject::Create("fresh");
    });
    Take();
    SceneManager::LoadScene("Next");
    EXPECT_TRUE(gone);  // the change happens at the end of the frame
    Player::Step(0.1);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(kept);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Next");
    EXPECT_TRUE(SceneObject::Find("fresh"));
    EXPECT_TRUE(SceneObject::Find("kept"));
    auto calls = Take();
    // The list also holds Start and update words of that frame, so it is searched for the two
    // words that matter and not compared as a whole.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "gone.OnDestroy"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "kept.OnDestroy"), calls.end());
}

TEST_F(PlatformScene, FixedStepsAccumulateAndStagesRunInTheDocumentedOrder) {
    struct Stepper : Behaviour {
        // std::to_string writes six decimals, so a fixed time of 0.02 becomes "0.020000" and its
        // first four characters give "0.02".
        void FixedUpdate() override { g_calls.push_back("Fixed@" + std::to_string(Time::fixedTime()).substr(0, 4)); }
        void Update() override { g_calls.push_back("Update"); }
        void LateUpdate() override { g_calls.push_back("Late"); }
    };
    auto o = SceneObject::Create("o");
    o->AddComponent<Stepper>();
    Time::fixedDeltaTime(0.02);
    std::vector<int> stages;
    // The word a stage writes contains the enum's number, so the expected lists depend on the
    // numbering of the stages as well as on their order.
    for (auto where : {FrameStage::Input, FrameStage::Pump, FrameStage::PreUpdate, FrameStage::PostUpdate,
                       FrameStage::PostLateUpdate})
        stages.push_back(
            Player::AddStage(where, "s", [where] { g_calls.push_back("stage" + std::to_string(int(where))); }));
    Player::Step(0.05);  // two fixed steps, 0.01 carried
    EXPECT_EQ(Take(), (V{"stage0", "stage1", "Fixed@0.02", "Fixed@0.04", "stage3", "Update", "stage4", "Late",
                         "stage5"}));
    Player::Step(0.01);  // the carried 0.01 completes a step
    EXPECT_EQ(Take(), (V{"stage0", "stage1", "Fixed@0.06", "stage3", "Update", "stage4", "Late", "stage5"}));
    for (int id : stages) Player::RemoveStage(id);
    // The previous frame used up the carried time, so this 0.01 stays below the fixed step of
    // 0.02. Only the two update words remain once the stages are gone.
    Player::Step(0.01);
    EXPECT_EQ(Take(), (V{"Update", "Late"}));
}

TEST_F(PlatformScene, AnExceptionInABehaviourIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Behaviour {
        void Update() override { throw std::runtime_error("update failed"); }
    };
    LogCapture log;
    // Created ahead of the recorder, so it throws before the recorder has its turn; the "r.Update"
    // found later then proves that the frame went on.
    SceneObject::Create("t")->AddComponent<Thrower>();
    SceneObject::Create("r")->AddComponent<Recorder>();
    Player::Step(0.1);
    EXPECT_TRUE(log.Contains("update failed"));
    auto calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "r.Update"), calls.end());
}

TEST_F(PlatformScene, SceneFileBuildsRegisteredTypesOnlyAndAllOrNothing) {
    (void)Reflect::TypeOf<Recorder>();
    Json scene = Json::parse(R"({"name": "Launch", "objects": [
        {"name": "App", "keep": true, "components": ["Recorder", "Lamp"],
         "children": [{"name": "Child", "active": false, "position": [1, 2, 3], "components": ["Recorder"]}]}]})");
    std::vector<Ref<SceneObject>> roots;
    std::string error;
    ASSERT_TRUE(SceneFile::Build(scene, &roots, &error)) << error;
    EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable"}));  // the inactive child does not wake up
    ASSERT_EQ(roots.size(), 1u);
    // The "keep" flag places the object in the scene that outlives a scene change, while the
    // file's own name goes to the active scene.
    EXPECT_EQ(roots[0]->scene(), &SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(roots[0]->FindChild("Child")->transform()->localPosition, (Vec3{1, 2, 3}));
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Launch");
    ASSERT_TRUE(roots[0]->GetComponent<Lamp>());
    // The file gives the lamp no values, so the default of the class is what remains.
    EXPECT_EQ(roots[0]->GetComponent<Lamp>()->watts, 40);

    struct Row {
        const char* json;
        const char* error;
    };
    // Positions in the messages count from zero. Some rows put a valid part before the bad one,
    // such as "Lamp" before "LampRecord" or object "A" before the one named 5, so a builder that
    // created things while still reading would leave "A" behind.
    for (const Row& r : {Row{R"({"objects": [{"name": "A", "components": ["Nope"]}]})",
                             "scene.objects[0].components[0]: unknown component type 'Nope'"},
                         Row{R"({"objects": [{"name": "A", "components": ["Lamp", "LampRecord"]}]})",
                             "scene.objects[0].components[1]: 'LampRecord' is not a component type"},
                         Row{R"({"objects": [{"name": "A", "components": ["Platform.Transform"]}]})",
                             "scene.objects[0].components[0]: component type 'Platform.Transform' cannot be "
                             "created by name"},
                         Row{R"({"objects": [{"name": "A"}, {"name": 5}]})", "scene.objects[1].name: missing or not a text"},
                         Row{R"({"objects": [{"name": "A", "children": [{"name": "B", "active": 1}]}]})",
                             "scene.objects[0].children[0].active: not a boolean"}}) {
        std::vector<Ref<SceneObject>> none;
        EXPECT_FALSE(SceneFile::Build(Json::parse(r.json), &none, &error));
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(none.empty());
        EXPECT_FALSE(SceneObject::Find("A"));  // nothing of a refused file is created
    }
}

TEST_F(PlatformScene, LocalToWorldMatrixAgreesWithTransformPointAndEulerAnglesRoundTrip) {
    auto parent = SceneObject::Create("parent");
    parent->transform()->localPosition = {10, 0, 0};
    parent->transform()->localEulerAngles({0, 90, 0});
    parent->transform()->localScale = {2, 2, 2};
    auto child = SceneObject::Create("child", parent);
    child->transform()->localPosition = {0, 1, 1};
    child->transform()->localEulerAngles({-30, 0, 45});
    EXPECT_EQ(parent->transform()->localRotation, Quat::AngleAxis(90, Vec3::up));
    Vec3 angles = child->transform()->localEulerAngles();
    // The angle set as -30 is read back as the same turn in positive degrees: -30 + 360 = 330.
    EXPECT_NEAR(angles.x, 330, 1e-3);
    EXPECT_NEAR(angles.z, 45, 1e-3);
    // The zero point tests the translation alone; the other two also bring in the rotation and
    // scale of both levels.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-4, 0.5f, 2}}) {
        Vec3 a = child->transform()->localToWorldMatrix().MultiplyPoint(p), b = child->transform()->TransformPoint(p);
        // The bound is on the squared distance, so 1e-8 allows the two results to lie 1e-4 apart.
        EXPECT_LT((a - b).SqrMagnitude(), 1e-8f) << p.ToString();
    }
}

TEST_F(PlatformScene, TransformComposesParentPoseAndKeepsWorldPoseOnReparenting) {
    auto parent = SceneObject::Create("parent");
    auto* pt = parent->transform();
    pt->localPosition = {10, 0, 0};
    pt->localRotation = Quat::AngleAxis(90, Vec3::up);  // left-handed: +z turns to +x
    pt->localScale = {2, 2, 2};
    auto child = SceneObject::Create("child", parent);
    child->transform()->localPosition = {0, 0, 1};
    // Scale comes first, then rotation, then translation: {0, 0, 1} doubles to {0, 0, 2}, turns to
    // {2, 0, 0} and moves by 10 to {12, 0, 0}.
    EXPECT_EQ(child->transform()->position(), (Vec3{12, 0, 0}));
    EXPECT_EQ(child->transform()->InverseTransformPoint(child->transform()->position()), Vec3{});
    // The empty parent makes the child a root, so its local values must now hold the full world
    // pose, including the turn and the scale of 2 it had from the parent.
    child->SetParent({}, true);  // world pose stays
    EXPECT_EQ(child->transform()->localPosition, (Vec3{12, 0, 0}));
    EXPECT_EQ(child->transform()->localRotation, Quat::AngleAxis(90, Vec3::up));
    EXPECT_EQ(child->transform()->localScale, (Vec3{2, 2, 2}));
    // The numbers stay as they are but now count from the turned and doubled parent, so the child
    // no longer stands at {12, 0, 0} in the world.
    child->SetParent(parent, false);  // local pose stays
    EXPECT_EQ(child->transform()->localPosition, (Vec3{12, 0, 0}));
    EXPECT_EQ(child->transform()->GetSiblingIndex(), 0);
}

TEST_F(PlatformScene, AnObjectDeactivatedByACallbackDoesNotWakeItsChildren) {
    struct Closer : Recorder {
        Closer() : Recorder("closer") {}
        void OnEnable() override {
            Recorder::OnEnable();
            // Switches the root off while its activation is still under way, so the walk down the
            // tree has to check the state again before it goes on to the child.
            gameObject()->SetActive(false);
        }
    };
    auto root = SceneObject::Create("root");
    root->SetActive(false);
    root->AddComponent<Closer>();
    SceneObject::Create("child", root)->AddComponent<Recorder>("child");
    root->SetActive(true);
    EXPECT_EQ(Take(), (V{"closer.Awake", "closer.OnEnable", "closer.OnDisable"}));
    DestroyNow(root);
    EXPECT_EQ(Take(), (V{"closer.OnDestroy"}));  // the child never woke, so no OnDestroy
}

TEST_F(PlatformScene, ExecutionOrderThenEnablingOrderAndShutdown) {
    struct Early : Recorder {
        Early() : Recorder("early") {}
        // Puts this behaviour ahead of the two recorders although it is created last. The
        // recorders do not override the order, so between them the earlier enabling decides.
        int ExecutionOrder() const override { return -100; }
        void OnApplicationQuit() override { g_calls.push_back("early.Quit"); }
    };
    SceneObject::Create("a")->AddComponent<Recorder>("first");
    SceneObject::Create("b")->AddComponent<Recorder>("second");
    SceneObject::Create("c")->AddComponent<Early>();
    Take();
    Player::Step(0.1);
    // A phase finishes for all behaviours before the next begins: every Start comes before the
    // first Update, and every Update before the first LateUpdate.
    EXPECT_EQ(Take(), (V{"early.Start", "first.Start", "second.Start", "early.Update", "first.Update",
                         "second.Update", "early.LateUpdate", "first.LateUpdate", "second.LateUpdate"}));
    // Here "early" leads because its root was created last, not because of its -100. A root is
    // disabled and destroyed before the next one is touched.
    Player::Shutdown();
    // Quit calls first, then the roots from the last to the first.
    EXPECT_EQ(Take(), (V{"early.Quit", "early.OnDisable", "early.OnDestroy", "second.OnDisable", "second.OnDestroy",
                         "first.OnDisable", "first.OnDestroy"}));
}

TEST_F(PlatformScene, AddComponentByNameMakesDescribedComponentsOnly) {
    auto o = SceneObject::Create("o");
    auto byShort = AddComponentByName<Lamp>(o, "Lamp");
    ASSERT_TRUE(byShort);
    EXPECT_EQ(byShort->watts, 40);
    EXPECT_TRUE(AddComponentByName(o, Reflect::TypeOf<Lamp>().fullName));
    // A refusal gives an empty Ref. The names cover an unknown type, a described type that is no
    // component, and types that exist but cannot be made this way; the count below shows that none
    // of them left anything on the object.
    for (const char* refused : {"Nope", "LampRecord", "Platform.Transform", "Platform.Behaviour", "SceneObject"})
        EXPECT_FALSE(AddComponentByName(o, refused)) << refused;
    EXPECT_EQ(o->components().size(), 3u);  // the transform and the two lamps
}
