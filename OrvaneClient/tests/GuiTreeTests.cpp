// The GUI navigation trees: nodes, the tree manager with its history, the stack manager, and the
// game object's one-shot parameter store.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/GUI/GUIStackManager.h"
#include "OrvaneClient/GUI/GUITreeManager.h"
#include "OrvaneClient/GUI/Game.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Console.h"
#include "tests/support/CoreLogCapture.h"

namespace {

using namespace OrvaneGame;
using Changes = std::vector<std::pair<std::string, bool>>;
using Strings = std::vector<std::string>;

// Builds a node with no manager, so trees can exist before the manager that will walk them.
// Children keep the order given, which decides what the stack manager's GetNode can reach.
GUITreeNode Node(const std::string& name, std::vector<GUITreeNode> children = {}) {
    auto n = std::make_shared<GUITreeComponent>(nullptr, name);
    n->AttachChild(children);
    return n;
}

struct GuiTree : ::testing::Test {
    std::shared_ptr<OrvaneTest::CoreLogCapture> log = OrvaneTest::CoreLogCapture::Install();
    Platform::ConsoleCapture console;
    // Members are initialised in this order, so children must be declared before the parents that
    // take them. The result is Main with Bag then Shop, and Item under Bag.
    GUITreeNode item = Node("Item"), bag = Node("Bag", {item}), shop = Node("Shop"), main = Node("Main", {bag, shop});
    std::vector<Changes> sent;  // every GameTreeNodeChange, as (name, active)
    // How much of the console text has already been handed out, as an offset into it.
    size_t consoleSeen = 0;

    // Takes the capture out of the core log, which is shared by the process, so it does not stay
    // installed into the next test.
    void TearDown() override { OrvaneEngineCore::Log::Init(nullptr); }

    // The listener holds a pointer to this fixture and appends one entry per announcement, empty
    // ones included. Names are copied out as text, so later changes to the nodes do not alter the
    // record.
    void Listen(GUIManager& manager) {
        manager.AddListener_Enum(GameEvent::GameTreeNodeChange, OrvaneEngineCore::MessageEventParams([this](OrvaneEngineCore::MessageArgs& args) {
            Changes c;
            // The first argument must hold exactly this type; the cast throws on any other.
            for (const auto& [node, active] : std::any_cast<const GUINodeChanges&>(args.at(0)))
                c.emplace_back(node->ToString(), active);
            sent.push_back(c);
        }));
    }
    // The console lines written since the last call.
    Strings NewConsoleLines() {
        std::string text = console.Text().substr(consoleSeen);
        consoleSeen += text.size();
        Strings out;
        // Only lines closed by a newline are returned. An unfinished tail still counts as read, so
        // this has to be called after whole lines have been written.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
};

TEST_F(GuiTree, MovesReleaseWhatTheyLeaveAndAnnounceTheirChanges) {
    auto manager = std::make_shared<GUITreeManager>(main);
    Listen(*manager);
    struct Row {
        const char* path;
        Changes changes;
        Strings console;
    };
    // The rows build on each other, each starting where the last one ended. From Main/Bag to
    // Main/Shop the console shows Bag and Main released and Main activated again, since leaving a
    // node releases its parents too. The announcement lists only Bag as released, because Main is
    // also on the new path. Moving down from Main to Main/Bag releases nothing.
    const Row rows[] = {
        {"Main", {{"Main", true}}, {"Main Active!"}},  // the current path: only the activation it needed
        {"Main", {}, {}},                              // again: sent, with no changes
        {"Main/Bag", {{"Main", true}, {"Bag", true}}, {"Bag Active!"}},
        {"Main/Shop", {{"Bag", false}, {"Main", true}, {"Shop", true}},
         {"Bag Release!", "Main Release!", "Main Active!", "Shop Active!"}},
        {"Main/Bag/Item", {{"Shop", false}, {"Main", true}, {"Bag", true}, {"Item", true}},
         {"Shop Release!", "Main Release!", "Main Active!", "Bag Active!", "Item Active!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        sent.clear();
        auto current = manager->Goto(row.path);
        // Exactly one announcement per move, even when nothing changed; the next line relies on it
        // to index the list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], row.changes);
        EXPECT_EQ(NewConsoleLines(), row.console);
        EXPECT_EQ(current, manager->CurrentComponent());
        EXPECT_EQ(manager->CurrentPath(), row.path);
    }
    // The last move linked the nodes along its path: Item to Bag, Bag to Main, and Main to
    // nothing. GotoParent below climbs one step of that path.
    EXPECT_EQ(item->CurrentParent(), bag);
    EXPECT_EQ(bag->CurrentParent(), main);
    EXPECT_EQ(main->CurrentParent(), nullptr);
    EXPECT_FALSE(shop->IsActive());

    EXPECT_EQ(manager->GotoParent(), bag);
    EXPECT_EQ(manager->CurrentPath(), "Main/Bag");
    EXPECT_EQ(manager->GotoChild("Item"), item);
    manager->Goto("Main");
    EXPECT_EQ(manager->GotoParent(), nullptr);  // the root has none
    EXPECT_EQ(manager->RootComponent(), main);

    // The changes go on the manager's own bus, not anywhere else.
    auto other = std::make_shared<GUITreeManager>(Node("Main"));
    // The second manager has a Main node of its own and no listener, so its move must leave this
    // record empty.
    sent.clear();
    other->Goto("Main");
    EXPECT_TRUE(sent.empty());
}

TEST_F(GuiTree, ANodeThatClosesItsParentsActivatesAlone) {
    item->CloseParentWhenActive = true;
    auto manager = std::make_shared<GUITreeManager>(main);
    Listen(*manager);
    // Opens Main and Bag first, so that Item has active parents to close. The console lines this
    // causes are read only to discard them.
    manager->Goto("Main/Bag");
    NewConsoleLines();
    sent.clear();
    manager->Goto("Main/Bag/Item");
    ASSERT_EQ(sent.size(), 1u);
    // The announcement names the closed parents from the root down, while the console shows them
    // released from the nearest up.
    EXPECT_EQ(sent[0], (Changes{{"Main", false}, {"Bag", false}, {"Item", true}}));
    EXPECT_EQ(NewConsoleLines(), (Strings{"Bag Release!", "Main Release!", "Item Active!"}));
    EXPECT_FALSE(main->IsActive());
    EXPECT_FALSE(bag->IsActive());
    EXPECT_TRUE(item->IsActive());
    // Closing the parent switches it off but keeps the link to it.
    EXPECT_EQ(item->CurrentParent(), bag);

    main->CloseParentWhenActive = true;  // on the root: no one above to close
    item->CloseParentWhenActive = false;
    sent.clear();
    manager->Goto("Main/Shop");
    // Only Item is listed as released, because Main and Bag were already closed when it was
    // activated.
    EXPECT_EQ(sent[0], (Changes{{"Item", false}, {"Main", true}, {"Shop", true}}));
}

TEST_F(GuiTree, BackAndForwardWalkTheHistory) {
    auto manager = std::make_shared<GUITreeManager>(main);
    // A new manager stands on its root with empty history, so both directions return null.
    EXPECT_EQ(manager->GotoBack(), nullptr);
    EXPECT_EQ(manager->GotoForward(), nullptr);
    manager->Goto("Main/Bag");
    manager->Goto("Main/Shop");
    EXPECT_EQ(manager->GotoBack(), bag);
    EXPECT_EQ(manager->CurrentPath(), "Main/Bag");
    EXPECT_TRUE(bag->IsActive());
    EXPECT_FALSE(shop->IsActive());
    EXPECT_EQ(manager->GotoBack(), main);
    EXPECT_EQ(manager->GotoBack(), nullptr);  // back at the start
    EXPECT_EQ(manager->GotoForward(), bag);
    EXPECT_EQ(manager->GotoForward(), shop);
    EXPECT_EQ(manager->GotoForward(), nullptr);
    // Back from Shop lands on Bag with Shop ahead. The fresh move to Item then drops Shop from the
    // forward side and leaves Bag as the entry to go back to.
    manager->GotoBack();
    manager->Goto("Main/Bag/Item");  // a fresh move: nothing ahead any more
    EXPECT_EQ(manager->GotoForward(), nullptr);
    EXPECT_EQ(manager->GotoBack(), bag);

    manager->CurrentPath("Main/Shop");  // the setter records history too, and moves nothing
    EXPECT_TRUE(bag->IsActive());
    EXPECT_EQ(manager->CurrentComponent(), bag);
    // The setter had stored Main/Bag as the entry behind, so going back leads to the node that was
    // current all along.
    EXPECT_EQ(manager->GotoBack(), bag);

    // Path and history start over from the new root, whose name alone becomes the path.
    manager->ResetRoot(shop);
    EXPECT_EQ(manager->CurrentPath(), "Shop");
    EXPECT_EQ(manager->GotoBack(), nullptr);
    EXPECT_TRUE(bag->IsActive());  // a reset changes no activation
}

TEST_F(GuiTree, AnUnresolvablePathIsReportedAndChangesNothing) {
    auto manager = std::make_shared<GUITreeManager>(main);
    Listen(*manager);
    manager->Goto("Main/Bag");
    sent.clear();
    // Paths must start at the root and match names in exact case. "Shop" skips the root,
    // "Main/Nope" names no child, a doubled or trailing slash leaves an empty name, and "main/bag"
    // differs in case.
    for (const char* path : {"Shop", "Main/Nope", "Main//Bag", "Main/Bag/", "", "main/bag"}) {
        SCOPED_TRACE(path);
        // Cleared for each path, so that exactly one error line can be demanded.
        log->Clear();
        EXPECT_EQ(manager->Goto(path), nullptr);
        EXPECT_EQ(log->Lines(OrvaneTest::CoreLogCapture::Level::Error), Strings{std::string("Error:没有找到节点路径:") + path});
        EXPECT_TRUE(manager->GetTreeNodes(path).empty());
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(manager->CurrentPath(), "Main/Bag");
    EXPECT_EQ(manager->CurrentComponent(), bag);
    EXPECT_TRUE(bag->IsActive());
    EXPECT_EQ(manager->GotoBack(), main);  // the history holds only the real move

    // A history entry that no longer resolves: the stacks have moved, nothing else.
    manager->Goto("Main/Bag/Item");
    // Item is still the current node when it is detached. The move to Main/Shop works all the same
    // and stores the now dead path Main/Bag/Item as the entry behind.
    bag->DetachChild(item);
    manager->Goto("Main/Shop");
    log->Clear();
    // The stored path is taken off the back side and Main/Shop is put on the forward side before
    // the lookup fails. The current path stays Main/Shop, and that same path is what GotoForward
    // finds next.
    EXPECT_EQ(manager->GotoBack(), nullptr);
    EXPECT_TRUE(log->Has("Error:没有找到节点路径:Main/Bag/Item"));
    EXPECT_EQ(manager->CurrentPath(), "Main/Shop");
    EXPECT_EQ(manager->GotoForward(), shop);  // the failed move back had put the current path ahead
}

TEST_F(GuiTree, NodesKeepOrderedChildren) {
    auto a = Node("A"), b = Node("B"), c = Node("C"), twin = Node("A");
    auto root = Node("Root", {a, b, c, twin});
    EXPECT_EQ(root->GetChild("A"), a);  // the first of the name
    EXPECT_EQ(root->GetChild("Z"), nullptr);
    // GetChildren returns a copy; emptying it must leave the node's own four children alone.
    auto copy = root->GetChildren();
    copy.clear();
    EXPECT_EQ(root->GetChildren().size(), 4u);
    root->AttachChild(a);  // re-attached: moved to the end
    EXPECT_EQ(root->GetChildren(), (std::vector<GUITreeNode>{b, c, twin, a}));
    // The list is attached one by one, each moving to the end: c gives b, twin, a, c, and then b
    // gives twin, a, c, b.
    root->AttachChild(std::vector<GUITreeNode>{c, b});
    EXPECT_EQ(root->GetChildren(), (std::vector<GUITreeNode>{twin, a, c, b}));
    // Detaches by identity, not by name, so the twin that is also called "A" stays and is now the
    // one found.
    root->DetachChild(a);
    EXPECT_EQ(root->GetChildren(), (std::vector<GUITreeNode>{twin, c, b}));
    EXPECT_EQ(root->GetChild("A"), twin);
    root->DetachChildren();
    EXPECT_TRUE(root->GetChildren().empty());

    a->SetActive(false);  // already released: no hook
    // The parent link is set by hand, survives activation and is cleared by release.
    a->CurrentParent(root);
    a->SetActive(true);
    a->SetActive(true);
    EXPECT_EQ(a->CurrentParent(), root);
    a->SetActive(false);
    EXPECT_EQ(a->CurrentParent(), nullptr);
    // Four SetActive calls give two lines, because only a real change of state runs a hook.
    EXPECT_EQ(NewConsoleLines(), (Strings{"A Active!", "A Release!"}));

    auto manager = std::make_shared<GUITreeManager>(main);
    auto owned = std::make_shared<GUITreeComponent>(manager, "Owned");
    EXPECT_EQ(owned->Manager(), manager);
    // The result runs from the root to the target, both included.
    EXPECT_EQ(manager->GetTreeNodes("Main/Bag/Item"), (std::vector<GUITreeNode>{main, bag, item}));
    EXPECT_EQ(manager->GetTreeNodes("Main"), (std::vector<GUITreeNode>{main}));
}

TEST_F(GuiTree, TheStackManagerOnlyAccumulates) {
    auto manager = std::make_shared<GUIStackManager>(main);
    Listen(*manager);
    // Nothing has been left behind yet, and reading the last path then throws instead of returning
    // an empty one.
    EXPECT_THROW(manager->GetLastComponent(), OrvaneEngineCore::InvalidOperationException);
    EXPECT_EQ(manager->Goto("Main/Bag"), bag);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Changes{{"Main", true}, {"Bag", true}}));
    EXPECT_EQ(manager->GetLastComponent(), "Main");

    sent.clear();
    manager->Goto("Main/Shop", {bag, item});  // listed as released, left as they are
    // The listed nodes come first as released, then the nodes of the new path. Item was not even
    // active; the list is announced as given.
    EXPECT_EQ(sent[0], (Changes{{"Bag", false}, {"Item", false}, {"Main", true}, {"Shop", true}}));
    EXPECT_TRUE(bag->IsActive());
    // Main appears once for both moves, since the second did not release it and so had no need to
    // activate it again.
    EXPECT_EQ(NewConsoleLines(), (Strings{"Main Active!", "Bag Active!", "Shop Active!"}));
    EXPECT_EQ(manager->GetLastComponent(), "Main/Bag");
    EXPECT_EQ(manager->GetLastComponent(), "Main/Bag");  // read, not taken

    sent.clear();
    manager->CurrentPath("Main/Bag");
    // The false argument suppresses the announcement only; the node is still linked to its parent
    // and the path still moves on.
    EXPECT_EQ(manager->GotoChild("Item", false), item);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(item->CurrentParent(), bag);
    EXPECT_EQ(manager->CurrentPath(), "Main/Bag/Item");
    // The path has left Shop behind, yet Shop stays active: moving on releases nothing here.
    EXPECT_TRUE(shop->IsActive());

    log->Clear();
    EXPECT_EQ(manager->Goto("Main/None"), nullptr);
    EXPECT_TRUE(log->Has("Error:没有找到节点路径:Main/None"));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(manager->CurrentPath(), "Main/Bag/Item");

    // Along the first children only: Bag, then Item; Shop is a second child.
    EXPECT_EQ(manager->GetNode("Main"), main);
    EXPECT_EQ(manager->GetNode("Bag"), bag);
    EXPECT_EQ(manager->GetNode("Item"), item);
    EXPECT_EQ(manager->GetNode("Shop"), nullptr);

    // Given a parent by hand, so the check after the reset shows that the new root's link is
    // cleared.
    main->CurrentParent(shop);
    manager->ResetRoot(main);
    EXPECT_EQ(main->CurrentParent(), nullptr);
    EXPECT_EQ(manager->CurrentPath(), "Main");
    // The reset also emptied the stored paths, so this throws as it did at the start.
    EXPECT_THROW(manager->GetLastComponent(), OrvaneEngineCore::InvalidOperationException);
}

// The least that makes Game constructible: no root node, and nothing done on start or update.
class TestGame : public Game {
public:
    GUITreeNode RootComponent() override { return nullptr; }
    void Start() override {}
    void Update() override {}
};

TEST(Game, PassedArgumentsAreReadOnce) {
    TestGame game;
    EXPECT_EQ(game.GuiManager(), nullptr);
    EXPECT_FALSE(game.GetPassData("Bag"));  // nothing stored yet
    game.SavePassData("Bag", {std::any(1)});
    // The whole list is replaced, not extended: the read below gives two values, 2 and "x", and
    // the earlier 1 is gone.
    game.SavePassData("Bag", {std::any(2), std::any(std::string("x"))});  // replaces
    auto args = game.GetPassData("Bag");
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ(std::any_cast<int>((*args)[0]), 2);
    // The first read removed the entry, so a second one finds nothing, just like a name that was
    // not stored at all.
    EXPECT_FALSE(game.GetPassData("Bag"));
    EXPECT_FALSE(game.GetPassData("Shop"));
}

}  // namespace
