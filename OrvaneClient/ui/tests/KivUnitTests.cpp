// Pages and windows: announcements, opening before the start, the cache, the current page, page
// turning and the window's mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/UI/Widgets.h"

namespace UnitTest {
namespace {

// Drives pages and windows through a UI manager frame by frame, and checks what they show,
// announce, cache and destroy. SetUp builds a root, then a test makes a unit from a template,
// gives it a name, id and animator, and calls Step so that the unit starts and enters the
// manager's cache. From there control goes through Open and Close on the unit, or through
// SetCurrentPage and PageTurning on the manager, with further Steps for fades and destruction. The
// shared state is the manager, its cache and the log that Lines counts in.
struct Pages : Units {
    void SetUp() override {
        Units::SetUp();
        Root();
    }
    // A page from a template, renamed before it registers; with an animator when asked.
    Ref<KivPage> Page(const std::string& name, const char* key = "UI/StaticPage") {
        auto object = Make(key);
        // The name becomes the cache key at the start, so it has to be set before the next Step.
        // Pages made from one template would otherwise compete for the key StaticPage.
        object->name = name;
        return object->GetComponent<KivPage>();
    }
    static Ref<KivUIAnimator> Animate(const Ref<KivPage>& page, KivUIAnimationType in, KivUIAnimationType out) {
        // A page that already has an animator keeps it, and just its two types change. Call this
        // before the fade in question is asked for.
        auto a = page->gameObject()->GetOrAddComponent<KivUIAnimator>();
        a->FadeIN = in;
        a->FadeOUT = out;
        return a;
    }
    // The list is fetched through the manager at each call, so it follows a root that is rebuilt
    // in the middle of a test. Don't keep the reference after the manager is destroyed.
    KivUICacheList& Cache() { return *manager->UiCacheList(); }
};

TEST_F(Pages, AnnouncementsAndTheirPayload) {
    auto events = Events();
    Heard heard;
    heard.Listen(*events);
    int opens = 0, closes = 0, inits = 0;
    // The listeners are in place before the page is made, so the single init raised by its start
    // in the next Step is counted.
    manager->onKivSwitchableUIInited()->AddListener([&](const Ref<KivSwitchableUI>&) { ++inits; });
    manager->onKivSwitchableUIOpen()->AddListener([&](const Ref<KivSwitchableUI>&) { ++opens; });
    manager->onKivSwitchableUIClose()->AddListener([&](const Ref<KivSwitchableUI>&) { ++closes; });

    auto page = Make("UI/StaticPage")->GetComponent<KivPage>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->gameObject()->name, "StaticPage");  // "(Clone)" removed
    EXPECT_EQ(page->canvasGroup()->alpha, 0);          // hidden until opened
    Step();
    ASSERT_TRUE(page->isStarted());
    EXPECT_EQ(inits, 1);
    EXPECT_FALSE(page->gameObject()->activeSelf());  // a page that is not current waits hidden
    for (int i = 0; i < 3; ++i) {
        page->Open(nullptr);
        EXPECT_TRUE(page->isOpend());
        EXPECT_FLOAT_EQ(page->canvasGroup()->alpha, 0.9f);  // the template's alpha
        page->Close(nullptr);
        EXPECT_FALSE(page->gameObject()->activeSelf());  // static: hidden and kept
    }
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(closes, 3);
    // Three opens raised three manager events but one application line. For this kept page the
    // closes sent no "closed" either, because its object still lives.
    EXPECT_EQ(heard.lines, std::vector<std::string>{"opened StaticPage"});
    const auto payload = heard.payloads.at(0);
    ASSERT_EQ(payload.size(), 3u);
    // any_cast throws unless the type matches exactly, so these checks pin the payload's types as
    // well as its order: int32_t id, std::string name, object reference.
    EXPECT_EQ(std::any_cast<int32_t>(payload[0]), page->GetInstanceID());
    EXPECT_EQ(std::any_cast<std::string>(payload[1]), "StaticPage");
    auto object = page->gameObject();
    EXPECT_EQ(std::any_cast<Ref<SceneObject>>(payload[2]), object);

    // It is the destruction that sends "closed" here: the three closes before it left the list at
    // one line.
    DestroyNow(object);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"opened StaticPage", "closed StaticPage"}));
}

TEST_F(Pages, WithoutAnApplicationObjectTheAnnouncementsAreSkipped) {
    // Events() is not called in this test, so there is nothing to announce through. The open must
    // succeed all the same and leave one log line naming the page.
    auto page = Page("Quiet");
    Step();
    page->Open(nullptr);
    EXPECT_TRUE(page->isOpend());
    EXPECT_EQ(Lines("OnUIOpened of Quiet not sent: no application object"), 1u);
}

TEST_F(Pages, AnOpenBeforeTheStartOpensOnceItCompletes) {
    auto events = Events();
    Heard heard;
    heard.Listen(*events);
    auto page = Page("Early", "UI/TestPage");
    int opened = 0;
    KivSwitchableUI::CallBack callback = [&] { ++opened; };
    // No Step has run yet, so the page has not started. The announcement goes out during this
    // call, while the callback and isOpend wait for the start.
    page->Open(callback);
    EXPECT_EQ(heard.lines, std::vector<std::string>{"opened Early"});  // before the start test
    EXPECT_FALSE(page->isOpend());
    // These frames cover the start and the opening that was put off. One callback and still one
    // "opened" line show that the put-off part does not announce a second time.
    Step(3);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(page->isOpend());
    EXPECT_TRUE(page->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(page->canvasGroup()->alpha, 1);
    EXPECT_EQ(heard.lines.size(), 1u);

    // A non-static page is destroyed by its close, once its fade-out ends.
    page->Close(nullptr);
    Step(2);
    // A reference tests false once its object is destroyed, even though the variable itself is
    // still in scope.
    EXPECT_FALSE(page);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"opened Early", "closed Early"}));
}

TEST_F(Units, AUnitWaitsForTheManagersStartAndGivesUpWithIt) {
    for (bool managerDies : {false, true}) {
        SCOPED_TRACE(managerDies ? "the manager dies first" : "the manager starts");
        manager = KivUIManager::CreateKivUiManager(nullptr, nullptr);
        // Switched off before the first Step, the manager cannot run its start, and a page cannot
        // register with it until it has.
        manager->enabled(false);  // not started yet
        auto page = Make("UI/StaticPage")->GetComponent<KivPage>();
        // Two frames rather than one show that the page goes on waiting and does not start by
        // itself a frame later.
        Step(2);
        EXPECT_FALSE(page->isStarted());
        if (managerDies) {
            // Just the component is destroyed here and its object stays. The page therefore lives
            // on and has to cope with a manager that will never start.
            DestroyNow(Ref<Component>(manager));
            Step(2);
            EXPECT_FALSE(page->isStarted());
        } else {
            manager->enabled(true);
            Step();
            EXPECT_TRUE(page->isStarted());
            EXPECT_TRUE(manager->UiCacheList()->ContainsKey("StaticPage"));
        }
        // Once the manager component is gone it no longer leads to its object, so the root is
        // found upwards from the page. Removing the whole tree lets the second pass begin with a
        // new root.
        DestroyNow(manager ? manager->gameObject() : page->gameObject()->root()->shared_from_this());
    }
}

TEST_F(Pages, TwoUnitsOfOneNameAndTheDeadEntry) {
    auto first = Page("Twin");
    auto second = Page("Twin");
    Step();
    // The first page to register holds the key, and a later page of the same name does not replace
    // it while the first lives.
    EXPECT_EQ(Cache().Get("Twin"), Ref<KivSwitchableUI>(first));
    // Kept as it is: closing the second (not static) removes the first's entry.
    second->isStatic = false;
    second->Open(nullptr);
    second->Close(nullptr);
    EXPECT_FALSE(Cache().ContainsKey("Twin"));
    EXPECT_TRUE(first);

    // A unit destroyed without a close leaves a dead entry: it counts as absent.
    auto gone = Page("Gone");
    Step();
    ASSERT_TRUE(Cache().ContainsKey("Gone"));
    // No Close runs before this, so nothing has taken the entry out. The lookups below must notice
    // that the object behind it is dead.
    DestroyNow(gone->gameObject());
    EXPECT_FALSE(manager->isUiExist("Gone"));
    manager->SetCurrentPage("Gone");
    EXPECT_EQ(Lines("KivUIManager.SetCurrentPage fail : can not find [xId = Gone] in _pageList"), 1u);
    EXPECT_FALSE(manager->CurrentPage());
    // A living holder would have kept the key, as the first twin did above. A dead one gives way,
    // so the new page is entered and can become current.
    auto again = Page("Gone");
    Step();
    EXPECT_EQ(Cache().Get("Gone"), Ref<KivSwitchableUI>(again));
    manager->SetCurrentPage("Gone");
    EXPECT_EQ(manager->CurrentPage(), again);
}

TEST_F(Pages, GetUIReusesAClosedStaticUnitAndCopiesAnOpenOne) {
    AppTest::ServeAssetsFromResources();
    std::vector<Ref<Object>> got;
    // The size of got tells how many requests have been answered, and the position tells which
    // answer belongs to which request.
    KivUIManager::LoadDone done = [&](Ref<Object> o) { got.push_back(o); };
    // With false as the second argument the callback has run by the time GetUI returns, so the
    // result is checked without a Step. The request with true below is given two frames first.
    manager->GetUI("UI/StaticPage", false, done);
    ASSERT_EQ(got.size(), 1u);
    // The callback gets the page component as a plain Object, not the scene object, so it is cast
    // back here.
    auto page = got[0].As<KivPage>();
    ASSERT_TRUE(page);
    Step();
    ASSERT_TRUE(page->isStarted());
    EXPECT_FALSE(page->gameObject()->activeSelf());

    manager->GetUI("UI/StaticPage", false, done);  // closed: shown again, nothing loaded
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].As<KivPage>(), page);
    EXPECT_TRUE(page->gameObject()->activeSelf());
    // One object of this name proves that the second request made no further copy, which comparing
    // references alone would not show.
    EXPECT_EQ(SceneObject::FindAllByName("StaticPage").size(), 1u);
    EXPECT_EQ(manager->isUiExist("StaticPage"), Ref<KivSwitchableUI>(page));
    EXPECT_FALSE(manager->isUiExist("UI/StaticPage"));  // keyed by the path itself

    page->Open(nullptr);
    manager->GetUI("UI$StaticPage", true, done);  // open: a second copy ("$" reads as "/")
    Step(2);
    ASSERT_EQ(got.size(), 3u);
    auto copy = got[2].As<KivPage>();
    ASSERT_TRUE(copy && copy != page);
    // The copy comes from the template, so its original alpha is the template's 0.9 and not the 0
    // that a page shows while it waits.
    EXPECT_EQ(copy->orginCGAlpha(), 0.9f);
    EXPECT_EQ(Cache().Get("StaticPage"), Ref<KivSwitchableUI>(page));  // the first stays

    // Nothing at the path: none, and an error naming it.
    manager->GetUI("UI/Missing", false, done);
    // The callback runs for a failed load too, with an empty reference, so a caller has to test
    // what it receives.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(got[3]);
    EXPECT_EQ(Lines("KivUIManager.GetUI: can not load UI/Missing"), 1u);
}

TEST_F(Pages, ACopyOfALiveUnitMakesItsOwnGroup) {
    auto page = Page("Live", "UI/TestPage");
    Step();
    page->Open(nullptr);
    Step(2);
    ASSERT_TRUE(page->isOpend());
    // False means that the template brought no CanvasGroup and the page added one itself when it
    // ran.
    EXPECT_FALSE(page->hasOriginCanvasGroup());
    // This copies the live object, not the template, so the group added at run time is at risk of
    // being copied and taken for an original one.
    auto copy = Instantiate(page->gameObject(), Layer())->GetComponent<KivPage>();
    ASSERT_TRUE(copy);
    // A group copied along plus one made by the new page would give two here.
    EXPECT_EQ(copy->gameObject()->GetComponents<CanvasGroup>().size(), 1u);
    EXPECT_FALSE(copy->hasOriginCanvasGroup());  // the added group was not copied
    EXPECT_EQ(copy->orginCGAlpha(), 1);
}

TEST_F(Pages, SetCurrentPageDestroysOtherPagesAndHidesStaticOnes) {
    auto a = Page("PageA", "UI/TestPage");
    auto b = Page("PageB", "UI/TestPage");
    auto s = Page("Still");
    Step();
    ASSERT_EQ(Cache().size(), 3u);
    // A started static page waits hidden. Without this line the check that SetCurrentPage hides it
    // would pass even if nothing were done.
    s->gameObject()->SetActive(true);
    manager->SetCurrentPage("PageA");
    // The current page changes within the call, while the destruction of the others is checked
    // after the next Step.
    EXPECT_EQ(manager->CurrentPage(), a);
    Step();
    EXPECT_FALSE(b);
    EXPECT_TRUE(a);
    EXPECT_FALSE(s->gameObject()->activeSelf());
    EXPECT_FALSE(Cache().ContainsKey("PageB"));
    EXPECT_TRUE(Cache().ContainsKey("Still"));
}

TEST_F(Pages, TurnsIgnoredUnknownAndDelayed) {
    auto q = Page("Q");
    auto qa = Animate(q, KivUIAnimationType::none, KivUIAnimationType::zoom);
    // The interval sits on the page being left, but it delays the page that comes in: the turn
    // below hands it to P's animator as its fade-in delay.
    qa->PageTurningInterval = 0.25f;
    auto p = Page("P");
    p->id = "p";
    q->id = "q";
    auto pa = Animate(p, KivUIAnimationType::zoom, KivUIAnimationType::none);
    Step();
    manager->SetCurrentPage("Q");

    manager->PageTurning("nope");
    EXPECT_EQ(Lines("KivUIManager.PageTurning fail : getPageFromID fail : newPageID = nope"), 1u);
    EXPECT_EQ(manager->CurrentPage(), q);
    EXPECT_FALSE(manager->isPageTurning());

    manager->PageTurning("p");
    EXPECT_TRUE(manager->isPageTurning());
    EXPECT_FLOAT_EQ(pa->fadeInDelayTime, 0.25f);  // the current page's interval
    manager->PageTurning("nope");  // during a turn: ignored
    // The count stays at 1 because a call during a turn is dropped before the id is looked up. A
    // lookup would have logged the same failure again.
    EXPECT_EQ(Lines("newPageID = nope"), 1u);
    // With frames of 0.125 s, two of them use up the delay of 0.25 s, so the turn is still running
    // when it is tested next.
    Step(2);  // the delay
    EXPECT_TRUE(manager->isPageTurning());
    Step(2);  // then the zoom
    EXPECT_FALSE(manager->isPageTurning());
    EXPECT_EQ(manager->CurrentPage(), p);
    // Sibling indices count from 0, so childCount - 1 is the last place under the parent.
    EXPECT_EQ(p->gameObject()->GetSiblingIndex(), p->gameObject()->parent()->childCount() - 1);
}

TEST_F(Pages, EveryBranchOfATurnWithoutAFadeIn) {
    enum class Current { withFadeOut, withoutFadeOut, withoutAnimator, none };
    struct Case {
        const char* what;
        Current current;
        bool waits;         // for the current page's fade-out
        bool fadeInCalled;  // the new page's fadeIN
    };
    // The last two rows differ although neither has a fade-out to wait for: a current page without
    // an animator ends the turn without calling the new page's fadeIN, while having no current
    // page does call it.
    const Case cases[] = {
        {"current page fading out", Current::withFadeOut, true, true},
        {"current page without a fade-out", Current::withoutFadeOut, false, true},
        {"current page without an animator", Current::withoutAnimator, false, false},
        {"no current page", Current::none, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own names and ids, such as Q1, P1 and p1. Pages left by earlier cases
        // may still hold their keys in the cache.
        const std::string tag = std::to_string(n++);
        Ref<KivPage> q;
        if (c.current != Current::none) {
            q = Page("Q" + tag);
            if (c.current == Current::withFadeOut) Animate(q, KivUIAnimationType::none, KivUIAnimationType::zoom);
            if (c.current == Current::withoutFadeOut) Animate(q, KivUIAnimationType::none, KivUIAnimationType::none);
        }
        auto p = Page("P" + tag);
        p->id = "p" + tag;
        auto pa = Animate(p, KivUIAnimationType::none, KivUIAnimationType::none);
        Step();
        if (q) {
            manager->SetCurrentPage(q->gameObject()->name);
            ASSERT_EQ(manager->CurrentPage(), q);
            q->gameObject()->SetActive(true);  // shown, as an open current page is
            Step();
        } else {
            ASSERT_FALSE(manager->CurrentPage());  // a fresh root
        }
        manager->PageTurning(p->id);
        // Where nothing is waited for, the turn is already over when PageTurning returns. With a
        // fade-out on Q it ends during the two frames below.
        EXPECT_EQ(manager->isPageTurning(), c.waits);
        EXPECT_TRUE(p->gameObject()->activeSelf());
        Step(2);  // P's animator starts (P waited hidden) and runs what was asked of it
        // The flag is set even though the animation type is none, so it shows whether fadeIN was
        // called rather than whether something moved.
        EXPECT_EQ(pa->_FadeInEnd, c.fadeInCalled);
        EXPECT_FALSE(manager->isPageTurning());
        EXPECT_EQ(manager->CurrentPage(), p);
        EXPECT_EQ(p->gameObject()->GetSiblingIndex(), p->gameObject()->parent()->childCount() - 1);
        // The last case needs a root without a current page.
        if (c.current == Current::withoutAnimator) {
            // This ties the order of the table: the row without an animator has to stay directly
            // before the row without a current page.
            DestroyNow(manager->gameObject());
            Root();
        }
    }
}

TEST_F(Pages, APageDestroyedMidTurnEndsTheTurn) {
    // Awaited fade-in (P) and awaited fade-out (Q, no fade-in on P).
    for (bool awaitQ : {false, true}) {
        SCOPED_TRACE(awaitQ ? "Q fading out" : "P fading in");
        auto q = Page(awaitQ ? "Q1" : "Q0");
        Animate(q, KivUIAnimationType::none, KivUIAnimationType::zoom);
        auto p = Page(awaitQ ? "P1" : "P0");
        p->id = awaitQ ? "p1" : "p0";
        // Q can fade out in both passes, so P's type decides who is awaited: with a zoom the turn
        // waits for P's fade-in, with none it waits for Q's fade-out.
        Animate(p, awaitQ ? KivUIAnimationType::none : KivUIAnimationType::zoom, KivUIAnimationType::none);
        Step();
        manager->SetCurrentPage(q->gameObject()->name);
        q->gameObject()->SetActive(true);
        Step();
        manager->PageTurning(p->id);
        ASSERT_TRUE(manager->isPageTurning());
        auto victim = awaitQ ? q : p;
        // The name is read first, since victim no longer leads to an object after the destruction.
        const std::string name = victim->gameObject()->name;
        DestroyNow(victim->gameObject());
        Step();
        EXPECT_FALSE(manager->isPageTurning());
        // The log is shared by both passes. The names P0 and Q1 differ, so each pass finds exactly
        // one line of its own.
        EXPECT_EQ(Lines("KivUIManager.PageTurning: " + name + " was destroyed before the turn ended"), 1u);
    }
}

TEST_F(Pages, TurningToANewPageObject) {
    // The object starts directly under the manager's object and not on a layer, so the parent
    // check below proves that the turn moved it.
    auto object = Make("UI/TestPage", manager->gameObject());
    manager->PageTurning(object, 1, KivUIManager::NOSET);
    auto page = object->GetComponent<KivPage>();
    // NOSET passes no id, and the page ends up with the last part of its template's path. The id
    // and the parent are both set before the first Step.
    EXPECT_EQ(page->id, "TestPage");
    EXPECT_EQ(object->parent(), Layer(1));
    Step(3);
    EXPECT_EQ(manager->CurrentPage(), page);
    EXPECT_TRUE(object->activeSelf());
    EXPECT_FALSE(manager->isPageTurning());

    auto plain = SceneObject::Create("Plain");
    manager->PageTurning(plain, 0, "x");
    // An empty reference is refused like an object without a page, and the log line then says null
    // in place of a name.
    manager->PageTurning(Ref<SceneObject>{}, 0, "x");
    EXPECT_EQ(Lines("KivUIManager.PageTurning fail : no KivPage on Plain"), 1u);
    EXPECT_EQ(Lines("KivUIManager.PageTurning fail : no KivPage on null"), 1u);
}

TEST_F(Pages, AWindowFadesItsMaskToEightTenthsAndBack) {
    auto window = Make("UI/TestWindow")->GetComponent<KivWindow>();
    Step();
    ASSERT_TRUE(window->isStarted());
    ASSERT_TRUE(window->BGMask() && window->window() && window->closeBtn());
    EXPECT_EQ(window->window()->GetComponent<CanvasGroup>()->alpha, 0);  // waits for its zoom
    std::vector<std::string> order;
    window->Open([&] { order.push_back("opened"); });
    // The mask starts from alpha 0 as soon as Open is called, so it does not flash up while the
    // window is still zooming.
    EXPECT_EQ(window->BGMask()->color.a, 0);
    Step(1);  // the zoom
    // The callback belongs to the end of the whole opening. After the zoom alone it must not have
    // run, because the mask still has to fade in.
    EXPECT_TRUE(order.empty());
    Step(2);  // the mask over 0.2 s
    EXPECT_EQ(order, std::vector<std::string>{"opened"});
    // The colour is the template's, and just its alpha is animated, so r, g and b must come
    // through the fade unchanged.
    const Color shown = window->BGMask()->color;
    EXPECT_FLOAT_EQ(shown.r, 0.2f);
    EXPECT_FLOAT_EQ(shown.g, 0.4f);
    EXPECT_FLOAT_EQ(shown.b, 0.6f);
    EXPECT_FLOAT_EQ(shown.a, 0.8f);

    // The mask gets a reference of its own, so that the callback need not go through a window that
    // is being closed.
    auto mask = window->BGMask();
    window->Close([&] {
        order.push_back("closed");
        EXPECT_EQ(mask->color.a, 0);  // the mask went first
    });
    Step(3);
    EXPECT_EQ(order, (std::vector<std::string>{"opened", "closed"}));
    // The callback comes before the destruction, so the window is tested one frame later.
    Step();
    EXPECT_FALSE(window);  // not static: destroyed
}

TEST_F(Pages, AWindowWithoutAnAnimatorShowsItsMaskAsItIs) {
    auto object = SceneObject::Create("Bare", Layer());
    object->AddComponent<RectTransform>();
    object->AddComponent<Image>()->color = Color(0.1f, 0.2f, 0.3f, 0.5f);
    // The window part is found by this child name, while the Image on the object itself serves as
    // the mask.
    SceneObject::Create("Window#", object)->AddComponent<RectTransform>();
    auto window = object->AddComponent<KivWindow>();
    Step();
    ASSERT_TRUE(window->isStarted());
    EXPECT_FALSE(window->closeBtn());  // no "Window#/closeBtn": left unset
    int opened = 0;
    window->Open([&] { ++opened; });
    // Without an animator there is nothing to wait for: the callback has run when Open returns,
    // and no tween is left behind.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    // The mask keeps the 0.5 it was given. The 0.8 of the test before belongs to the animated
    // fade.
    EXPECT_FLOAT_EQ(window->BGMask()->color.a, 0.5f);
}

}  // namespace
}  // namespace UnitTest
