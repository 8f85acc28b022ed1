// The image widgets as holders of one bundle reference, counted through the reference hooks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

using OrvaneBridge::IResourceRef::IAwakeRef;
using OrvaneBridge::IResourceRef::IResourceRef;
using OrvaneBridge::IResourceRef::ResRefWare;
using Platform::Ref;
using Platform::SceneObject;

namespace {

// Stands in for the party that keeps inactive widgets. The set holds shared pointers, so a parked
// reference stays alive as long as it is listed, adding it twice lists it once, and removing an
// absent one changes nothing.
struct Owner : IAwakeRef {
    std::unordered_set<std::shared_ptr<IResourceRef>> sleepers;
    void AddSleepy(const std::shared_ptr<IResourceRef>& rr) override { sleepers.insert(rr); }
    void RemoveSleepy(const std::shared_ptr<IResourceRef>& rr) override { sleepers.erase(rr); }
};

struct WidgetRefs : ::testing::Test {
    Platform::TestClock clock;
    // Hook calls in the order they came, as a sign, the bundle, a space and the asset: taking
    // asset "one" of "ui/a" reads "+ui/a one", giving it back "-ui/a one".
    std::vector<std::string> calls;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        // The two counting hooks write to this fixture; the four loading hooks stay empty because
        // these tests compare reference counts, not loaded images.
        ResRefWare::Bind([this](const std::string& p, const std::string& a) { calls.push_back("+" + p + " " + a); },
                         [this](const std::string& p, const std::string& a) { calls.push_back("-" + p + " " + a); }, {}, {},
                         {}, {});
    }
    void TearDown() override {
        // The bound hooks capture this fixture, so they have to be gone before it is destroyed.
        ResRefWare::Bind({}, {}, {}, {}, {}, {});
        Platform::Player::Reset();
    }
};

// Both widgets behave alike; each row runs against both.
template <typename W>
void RunAll(WidgetRefs& t) {
    SCOPED_TRACE(typeid(W).name());
    auto o = SceneObject::Create("o");
    Ref<W> w = o->template AddComponent<W>();

    struct Step {
        const char* what;
        std::function<void(W&)> act;
        std::vector<std::string> calls;
    };
    // The rows share one widget and build on each other, so their order matters. The third row
    // reports no call, yet the fourth expects "-ui/a two": the widget must have stored the new
    // asset name without touching the count.
    const std::vector<Step> steps = {
        {"first reference", [](W& x) { x.ReplaceResource("ui/a", "one"); }, {"+ui/a one"}},
        {"same bundle and asset: nothing", [](W& x) { x.ReplaceResource("ui/a", "one"); }, {}},
        {"same bundle, other asset: no count change", [](W& x) { x.ReplaceResource("ui/a", "two"); }, {}},
        {"another bundle moves the reference", [](W& x) { x.ReplaceResource("ui/b", "x"); }, {"-ui/a two", "+ui/b x"}},
        {"one more on the held bundle", [](W& x) { x.AddRefCount(); }, {"+ui/b x"}},
        {"release", [](W& x) { x.OnDestroy(); }, {"-ui/b x"}},
        {"a second release does nothing", [](W& x) { x.OnDestroy(); }, {}},
        {"nothing held: no extra reference", [](W& x) { x.AddRefCount(); }, {}},
        {"an empty bundle takes none", [](W& x) { x.ReplaceResource("", "y"); }, {}},
    };
    for (const auto& step : steps) {
        // Cleared before acting, so a row is compared with its own calls and not with those of
        // earlier rows.
        t.calls.clear();
        step.act(*w);
        EXPECT_EQ(t.calls, step.calls) << step.what;
    }

    // A copy holds nothing of the original's; the original's reference goes with its object.
    w->ReplaceResource("ui/c", "z");
    auto copy = Platform::Instantiate(o);
    // Cleared after the copy is made, so the check below sees just what destroying the copy
    // reports.
    t.calls.clear();
    Platform::DestroyNow(copy);
    EXPECT_TRUE(t.calls.empty());
    Platform::DestroyNow(o);
    // One release, although a copy of the widget has already been destroyed.
    EXPECT_EQ(t.calls, std::vector<std::string>{"-ui/c z"});
}

TEST_F(WidgetRefs, ReferencesMoveOnceAndAreReleasedOnce) {
    RunAll<KivImage>(*this);
    RunAll<KivRawImage>(*this);
}

TEST_F(WidgetRefs, ASleepingWidgetIsReleasedByItsOwner) {
    auto o = SceneObject::Create("hidden");
    o->SetActive(false);  // never active: the engine will not report its destruction
    auto image = o->AddComponent<KivImage>();
    image->ReplaceResource("ui/a", "one");
    auto owner = std::make_shared<Owner>();
    image->FallSleep(owner);
    // Stops the test here if nobody was parked; the loop below would otherwise run over an empty
    // set.
    ASSERT_EQ(owner->sleepers.size(), 1u);
    calls.clear();
    // Plays the owner's part by calling the destruction step by hand.
    for (const auto& s : owner->sleepers) s->OnDestroy();
    EXPECT_EQ(calls, std::vector<std::string>{"-ui/a one"});
    calls.clear();
    Platform::DestroyNow(o);
    // The reference was already given back through the owner, so destroying the object must not
    // release it again.
    EXPECT_TRUE(calls.empty());
}

}  // namespace
