// Reference holders on scene objects: where AddRefFile puts them, and the reference counts they
// leave behind through pointing, copying, parking and destruction in either order.
#include <gtest/gtest.h>

#include <functional>

#include "OrvaneClient/Assets/AwakeRef.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "OrvaneClient/tests/AssetTestSupport.h"

namespace AssetTest {
namespace {

using Platform::Ref;
using Platform::SceneObject;

struct AssetHolders : Fixture {
    std::shared_ptr<RecordingManageResource> recorder;
    void SetUp() override {
        // The base set-up goes first: it resets the asset layer, which clears the back-end factory
        // and the singletons that InstallRecorder puts in place.
        Fixture::SetUp();
        recorder = InstallRecorder();
    }
    // An object under `parent`, made inactive (itself) when asked, before anything is added.
    static Ref<SceneObject> Make(const std::string& name, const Ref<SceneObject>& parent = {}, bool active = true) {
        auto o = parent ? SceneObject::Create(name, parent) : SceneObject::Create(name);
        // Sets the object's own flag alone: a child made active under an inactive parent keeps its
        // flag on and still counts as inactive in the tree.
        o->SetActive(active);
        return o;
    }
    // True when the owner carries an AwakeRef that lists the holder; an owner without an AwakeRef
    // gives false instead of a null access.
    static bool Sleeps(const Ref<SceneObject>& owner, const Ref<ObjectRef>& holder) {
        auto awake = owner->GetComponent<AwakeRef>();
        return awake && awake->SleepyRefs.count(holder.lock()) == 1;
    }
};

TEST_F(AssetHolders, AddRefFileParksTheHolderOfAnInactiveObjectOnAnActiveAncestor) {
    ResourceManager::SHOW_LOG = true;
    auto rm = ResourceManager::Instance();
    // Compared with the logged text, so it has to keep the logged wording; the path, asset name
    // and object name in it tie the rows to "ui/a", "x" and a leaf called "Leaf".
    const std::string warning = "Waining:can not found activie node in parents. path : ui/a assetName x obj.Name Leaf";

    // Active: the holder stays where it is, nothing is parked.
    auto active = Make("Active");
    auto holder = rm->AddRefFile<ObjectRef>(active, "ui/a", "x");
    EXPECT_EQ(holder, active->GetComponent<ObjectRef>());
    EXPECT_FALSE(active->GetComponent<AwakeRef>());
    EXPECT_EQ(recorder->Count("ui/a"), 1);

    struct Row {
        const char* what;
        // Builds the tree; returns the leaf and the object expected to own the holder.
        std::function<std::pair<Ref<SceneObject>, Ref<SceneObject>>()> build;
        bool warns;
    } rows[] = {
        {"inactive under an active grandparent",
         [] {
             auto top = Make("Top");
             auto mid = Make("Mid", top, false);
             return std::pair{Make("Leaf", mid), top};
         },
         false},
        {"no active ancestor: the direct parent",
         [] {
             auto top = Make("Top", {}, false);
             // Mid's own flag is on, yet Top switches it off in the tree, so no ancestor is active
             // and the fallback picks Mid, not the root.
             auto mid = Make("Mid", top);
             return std::pair{Make("Leaf", mid), mid};
         },
         true},
        {"no active ancestor and no parent: the object itself", [] { auto leaf = Make("Leaf", {}, false); return std::pair{leaf, leaf}; },
         true},
    };
    for (const auto& r : rows) {
        log->Clear();
        auto [leaf, owner] = r.build();
        auto h = rm->AddRefFile<ObjectRef>(leaf, "ui/a", "x");
        // The holder component sits on the leaf even when parked; the owner gets an AwakeRef entry
        // for it.
        EXPECT_EQ(h, leaf->GetComponent<ObjectRef>()) << r.what;
        EXPECT_TRUE(Sleeps(owner, h)) << r.what;
        EXPECT_EQ(rm->parentTrs.get(), owner->transform()) << r.what;
        EXPECT_EQ(log->Count(warning), r.warns ? 1 : 0) << r.what;
        EXPECT_EQ(rm->CheckSceneObject(leaf), false) << r.what;
    }
    // One for the active object and one per row: 1 + 3 = 4. A holder on an inactive object takes
    // its reference at once, not when it wakes.
    EXPECT_EQ(recorder->Count("ui/a"), 4);
    EXPECT_TRUE(rm->CheckSceneObject(active));
    // The check logs for each row, but the log is cleared as a row starts, so just the last row's
    // line is left.
    EXPECT_EQ(log->Count("Error:CheckSceneObject: the scene object is inactive: Leaf"), 1);
}

// Each row runs its steps against empty counts and then compares. Since the recorder lets a count
// drop below zero, a double release shows up as -1 rather than hiding at 0.
TEST_F(AssetHolders, CountsLeftBehind) {
    auto rm = ResourceManager::Instance();
    struct Row {
        const char* what;
        std::function<void()> steps;
        std::map<std::string, int> counts;
    } rows[] = {
        {"the same bundle with a new asset name changes no count",
         [&] {
             auto h = rm->AddRefFile<ObjectRef>(Make("O"), "A", "x");
             h->ReplaceResource("A", "y");
             EXPECT_EQ(h->mAssetName, "y");
         },
         {{"A", 1}}},
        {"A, then B, then nothing: both as before",
         [&] {
             auto h = rm->AddRefFile<ObjectRef>(Make("O"), "A", "x");
             // Traced: A is 1 after AddRefFile; moving to B makes A 0 and B 1; the last call gives
             // B back, leaving both at 0.
             h->ReplaceResource("B", "y");
             h->ReplaceResource("", "");
         },
         {{"A", 0}, {"B", 0}}},
        {"a copy of an active holder takes its own reference",
         [&] {
             auto o = Make("O");
             rm->AddRefFile<ObjectRef>(o, "A", "x");
             auto copy = Platform::Instantiate(o);
             EXPECT_EQ(recorder->Count("A"), 2);
             EXPECT_EQ(copy->GetComponent<ObjectRef>()->mAbPath, "A");
             Platform::DestroyNow(o);
             Platform::DestroyNow(copy);
         },
         {{"A", 0}}},
        {"a second release does nothing",
         [&] {
             auto o = Make("O");
             auto h = rm->AddRefFile<ObjectRef>(o, "A", "x");
             // Releasing clears mAbPath, so the release that comes with the object's destruction
             // finds no bundle to give back.
             h->OnDestroy();
             EXPECT_TRUE(h->mAbPath.empty());
             Platform::DestroyNow(o);
         },
         {{"A", 0}}},
        {"parked: the owner goes first",
         [&] {
             auto top = Make("Top");
             rm->AddRefFile<ObjectRef>(Make("Leaf", Make("Branch", top, false)), "A", "x");
             Platform::DestroyNow(top);
         },
         {{"A", 0}}},
        {"parked: the owner alone goes, then the branch wakes and goes",
         [&] {
             auto top = Make("Top");
             auto branch = Make("Branch", top, false);
             auto leaf = Make("Leaf", branch);
             rm->AddRefFile<ObjectRef>(leaf, "A", "x");
             Platform::DestroyNow(Ref<Platform::Component>(top->GetComponent<AwakeRef>()));
             EXPECT_EQ(recorder->Count("A"), 0);
             // The reference went with the owner, so neither waking nor destroying the branch may
             // give it back again.
             branch->SetActive(true);
             Platform::DestroyNow(top);
         },
         {{"A", 0}}},
        {"parked: the branch is activated, the object destroyed, then the owner",
         [&] {
             auto top = Make("Top");
             auto branch = Make("Branch", top, false);
             auto leaf = Make("Leaf", branch);
             auto h = rm->AddRefFile<ObjectRef>(leaf, "A", "x");
             branch->SetActive(true);  // awake: the owner lets it go
             EXPECT_FALSE(Sleeps(top, h));
             EXPECT_TRUE(h->ar.expired());
             Platform::DestroyNow(leaf);
             EXPECT_EQ(recorder->Count("A"), 0);
             Platform::DestroyNow(top);
         },
         {{"A", 0}}},
        {"parked: the never-active object is destroyed before its owner",
         [&] {
             auto top = Make("Top");
             auto branch = Make("Branch", top, false);
             rm->AddRefFile<ObjectRef>(Make("Leaf", branch), "A", "x");
             Platform::DestroyNow(branch);  // no destruction step: nothing released yet
             EXPECT_EQ(recorder->Count("A"), 1);
             // The owner still answers for the parked holder, so its own end brings the count from
             // 1 to 0.
             Platform::DestroyNow(top);
         },
         {{"A", 0}}},
    };
    for (const auto& r : rows) {
        recorder->counts.clear();
        recorder->calls.clear();
        r.steps();
        for (const auto& [bundle, count] : r.counts) EXPECT_EQ(recorder->Count(bundle), count) << r.what << ": " << bundle;
        // Runs after the comparison, so the counts show what the steps did and not what the reset
        // does.
        Platform::Player::Reset();
    }
}

TEST_F(AssetHolders, PointingLogsTheNameChangeAndMovesTheReference) {
    ResourceManager::SHOW_LOG = true;
    auto h = ResourceManager::Instance()->AddRefFile<TextureRef>(Make("O"), "A", "x");
    h->ReplaceResource("A", "y");
    h->ReplaceResource("A", "y");
    h->ReplaceResource("B", "z");
    h->ReplaceResource("", "w");
    EXPECT_EQ(log->Count("Info:[A](x) change to (y)"), 1);
    // The order is release, then take. A release names the asset held at that moment: A goes back
    // as y, not x, and B as z although the call that drops it passes w.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"AddRefCount A x", "ReduceRefCount A y", "AddRefCount B z",
                                                         "ReduceRefCount B z"}));
}

}  // namespace
}  // namespace AssetTest
