// The transition animator: every transition in and out, the completion order, the per-period
// marks, the fade-in delay and a missing UI root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Animation.h"

namespace UnitTest {
namespace {

struct Animator : Units {
    Ref<SceneObject> animators;
    void SetUp() override {
        Units::SetUp();
        Root();
        animators = Make("UI/Animators");
        Step();  // the animators start
    }
    Ref<KivUIAnimator> Of(const std::string& type) {
        auto object = animators->FindChild(type);
        return object ? object->GetComponent<KivUIAnimator>() : Ref<KivUIAnimator>{};
    }
};

Vec3 LocalPosition(const Ref<KivUIAnimator>& a) { return a->transform()->localPosition; }
Vec3 LocalScale(const Ref<KivUIAnimator>& a) { return a->transform()->localScale; }
float Alpha(const Ref<KivUIAnimator>& a) {
    auto group = a->GetComponent<CanvasGroup>();
    return group ? group->alpha : -1;  // -1: no group
}

TEST_F(Animator, EachTransitionInAndOut) {
    // From the rectangles: 200 x 100. Frames of 0.125 s; 0.1 s transitions end in one frame.
    struct Case {
        const char* type;
        bool in;
        Vec3 startOffset;    // position at the start, from the origin (x, y) or absolute (z = 1 marks absolute)
        float startAlpha;    // -1: no group
        int framesToEnd;
        Vec3 endOffset;
        float endAlpha;
    };
    const Case cases[] = {
        {"move_Top", true, {0, 100, 1}, -1, 1, {0, 0, 0}, -1},
        {"move_Bottom", true, {0, -100, 1}, -1, 1, {0, 0, 0}, -1},
        {"move_Left", true, {-200, 0, 2}, -1, 1, {0, 0, 0}, -1},
        {"move_Right", true, {200, 0, 2}, -1, 1, {0, 0, 0}, -1},
        {"move_Top", false, {0, 0, 0}, -1, 1, {0, 0, 0}, -1},
        {"move_Left", false, {0, 0, 0}, -1, 2, {0, 0, 0}, -1},  // 0.25 s
        {"none", true, {0, 0, 1}, -1, 0, {0, 0, 0}, -1},
        {"none", false, {0, 0, 0}, -1, 0, {0, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.in ? " in" : " out"));
        auto a = Of(c.type);
        ASSERT_TRUE(a && a->_isStarted);
        const Vec3 origin = a->OriginPosition;
        int done = 0;
        if (c.in)
            a->fadeIN([&] { ++done; });
        else
            a->fadeOUT([&] { ++done; });
        const Vec3 p = LocalPosition(a);
        // A move in starts on the axis: x = 0 from the top and bottom, y = 0 from the sides.
        if (c.startOffset.z == 1) {
            EXPECT_FLOAT_EQ(p.x, 0);
            EXPECT_FLOAT_EQ(p.y, origin.y + c.startOffset.y);
        } else if (c.startOffset.z == 2) {
            EXPECT_FLOAT_EQ(p.x, origin.x + c.startOffset.x);
            EXPECT_FLOAT_EQ(p.y, 0);
        }
        EXPECT_EQ(Alpha(a), c.startAlpha);
        if (c.framesToEnd == 0) {
            EXPECT_EQ(done, 1);  // at once
        } else {
            Step(c.framesToEnd - 1);
            EXPECT_EQ(done, 0);
            Step();
            EXPECT_EQ(done, 1);
        }
        if (c.type != std::string("none")) {
            EXPECT_NEAR(LocalPosition(a).x, origin.x + c.endOffset.x, 1e-4);
            EXPECT_NEAR(LocalPosition(a).y, origin.y + c.endOffset.y, 1e-4);
        }
        // Each transition runs once per enable period.
        a->gameObject()->SetActive(false);
        a->gameObject()->SetActive(true);
    }
    // A value outside the enumeration acts as none.
    auto odd = Of("none");
    odd->FadeIN = static_cast<KivUIAnimationType>(42);
    int oddDone = 0;
    odd->fadeIN([&] { ++oddDone; });
    EXPECT_EQ(oddDone, 1);
    EXPECT_EQ(LocalScale(odd), Vec3(1, 1, 1));

    // The move out of the side ends where it started, halfway after one frame of its 0.25 s.
    auto left = Of("move_Left");
    left->gameObject()->SetActive(false);
    left->gameObject()->SetActive(true);
    const Vec3 origin = left->OriginPosition;
    left->fadeOUT(nullptr);
    Step();
    EXPECT_NEAR(LocalPosition(left).x, origin.x - 100, 1e-3);
}

TEST_F(Animator, ZoomScalesFromThreeQuartersInATenthWithTheAlpha) {
    auto a = Of("zoom");
    const Vec3 scale = a->OriginScale;
    std::vector<std::string> order;
    a->onFadeInEnd = [&] { order.push_back("end"); };
    a->fadeIN([&] { order.push_back("first"); });
    EXPECT_EQ(LocalScale(a), Vec3(0.75f, 0.75f, 0.75f));
    EXPECT_EQ(Alpha(a), 0);
    Step(1, 0.05);  // halfway: the scale linear, the alpha on the library's default ease
    EXPECT_NEAR(LocalScale(a).x, 0.875, 1e-4);
    EXPECT_NEAR(Alpha(a), 0.75, 1e-4);  // OutQuad at one half
    EXPECT_TRUE(order.empty());
    Step();
    EXPECT_EQ(LocalScale(a), scale);
    EXPECT_FLOAT_EQ(Alpha(a), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "end"}));

    // A second fade-in in the same enable period completes at once, both callbacks in order.
    a->fadeIN([&] { order.push_back("second"); });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "end", "second", "end"}));

    // The zoom out: alpha from 1 to 0 and the scale to the minimum, then the scale back.
    int out = 0;
    a->fadeOUT([&] { ++out; });
    EXPECT_FLOAT_EQ(Alpha(a), 1);
    Step(1, 0.05);
    EXPECT_NEAR(LocalScale(a).x, 0.875, 1e-4);
    Step();
    EXPECT_EQ(out, 1);
    EXPECT_EQ(Alpha(a), 0);
    EXPECT_EQ(LocalScale(a), scale);
}

TEST_F(Animator, AFadeLeavesNoGroupItAdded) {
    auto a = Of("fade");
    ASSERT_FALSE(a->GetComponent<CanvasGroup>());
    int done = 0;
    a->fadeIN([&] { ++done; });
    EXPECT_EQ(Alpha(a), 0);
    Step();
    EXPECT_NEAR(Alpha(a), 0.5, 1e-4);  // 0.25 s, linear
    EXPECT_EQ(done, 0);
    Step();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(a->GetComponent<CanvasGroup>());

    a->fadeOUT([&] { ++done; });
    EXPECT_EQ(Alpha(a), 1);
    Step();
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(a->GetComponent<CanvasGroup>());
}

TEST_F(Animator, ACustomFadeCompletesOnItsEndEventAndOnlyWithACallback) {
    auto a = Of("custom");
    std::vector<std::string> asked;
    a->RegisterMessage("PlayScriptAnimation", [&](const std::string& state) { asked.push_back(state); });
    int ends = 0, done = 0;
    a->onFadeOutEnd = [&] { ++ends; };

    // Through the message: no callback, no end.
    a->fadeOUT(nullptr);
    a->CustomFadeOutEndEvent();
    EXPECT_EQ(ends, 0);
    a->fadeOUT([&] { ++done; });
    EXPECT_EQ(asked, (std::vector<std::string>{"fadeOut", "fadeOut"}));
    Step(3);
    EXPECT_EQ(done, 0);
    a->CustomFadeOutEndEvent();
    a->CustomFadeOutEndEvent();  // the pending end runs once
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ends, 1);

    // Through the animation player, which takes the place of the message.
    auto player = a->gameObject()->AddComponent<Animation>();
    player->AddState("fadeIn");
    player->AddState("fadeOut");
    a->fadeIN([&] { ++done; });
    EXPECT_TRUE(player->IsPlaying("fadeIn"));
    EXPECT_EQ(asked.size(), 2u);
    a->CustomFadeInEndEvent();
    EXPECT_EQ(done, 2);
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    a->fadeOUT([&] { ++done; });
    EXPECT_TRUE(player->IsPlaying("fadeOut"));
    a->CustomFadeOutEndEvent();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(ends, 2);
}

TEST_F(Animator, AlreadyInPlaceShowsAtOnceOnce) {
    auto a = Of("zoom");
    a->AlreadyInPlace = true;
    int done = 0;
    a->fadeIN([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Alpha(a), 1);
    EXPECT_FALSE(a->AlreadyInPlace);
}

TEST_F(Animator, TheFadeInDelayRunsOutBeforeTheApplicationStarted) {
    ASSERT_FALSE(OrvaneClient::OVApplication::IsInited);
    auto a = Of("zoom");
    a->fadeInDelayTime = 0.25f;
    int done = 0;
    a->fadeIN([&] { ++done; });
    a->fadeIN([&] { done += 10; });  // replaces the pending one
    Step(2);                         // 0.25 -> 0.125 -> 0
    EXPECT_EQ(a->fadeInDelayTime, 0);
    EXPECT_EQ(LocalScale(a), a->OriginScale);  // not begun
    Step();                                    // the first frame after: the zoom starts
    EXPECT_FALSE(a->onEventInit);
    EXPECT_NE(LocalScale(a), a->OriginScale);
    Step();
    EXPECT_EQ(done, 10);
}

TEST_F(Units, ABadUnitTemplateMakesNothing) {
    EXPECT_FALSE(Resources::LoadTemplate("UI/BadUnit"));
    EXPECT_GE(Lines("HideMask"), 1u);
}

struct NoRoot : Units {};

TEST_F(NoRoot, TheStartFailsOnceAndAFadeIsRetriedOnceThenDropped) {
    Events();  // an application object, so none is made for the animator
    auto object = SceneObject::Create("Lonely");
    object->AddComponent<RectTransform>();
    auto a = object->AddComponent<KivUIAnimator>();
    a->FadeIN = KivUIAnimationType::zoom;
    Step();
    EXPECT_FALSE(a->_isStarted);
    int done = 0;
    a->fadeIN([&] { ++done; });
    EXPECT_TRUE(a->onEventInit);
    Step();
    EXPECT_FALSE(a->onEventInit);  // retried once, stored again, dropped
    Step(3);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Lines("Can not find KivUISystem Main in this scene. init fail ."), 1u);
}

}  // namespace
}  // namespace UnitTest
