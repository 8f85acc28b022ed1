/*
 * Checks the looks of UI widgets: the tint a Button gives its graphic as the pointer comes and
 * goes, the limits of an Image's fill, and the copying of these settings by Instantiate. Pointer
 * rows are played through the event system, which finds the button under the pointer and lets it
 * choose a colour. Input, pointers, platform and scene are static state, so the fixture resets all
 * of them around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Effects.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {
struct UiLooks : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
    }
    void TearDown() override {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
};

// Compares with a small tolerance, since the expected colours are products of floats. The text
// names the step that failed.
void ExpectColor(const Color& got, const Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}
}  // namespace

TEST_F(UiLooks, ColorTintFollowsHoverPressAndInteractable) {
    // The pointer needs the whole chain: an event system with an input module, and a canvas with a
    // raycaster to find the button.
    auto es = SceneObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    auto o = SceneObject::Create("button", canvas);
    o->AddComponent<RectTransform>()->sizeDelta = {200, 100};
    auto image = o->AddComponent<Image>();
    auto button = o->AddComponent<Button>();
    // The tint is applied to this graphic; the button has no picture of its own.
    button->targetGraphic = image;
    ColorBlock colors;
    colors.normalColor = {0.1f, 0.1f, 0.1f, 1};
    colors.highlightedColor = {0.2f, 0.2f, 0.2f, 1};
    colors.pressedColor = {0.3f, 0.3f, 0.3f, 1};
    colors.disabledColor = {0.4f, 0.4f, 0.4f, 0.5f};
    // Doubles the state's colour, so a pressed grey of 0.3 is expected as 0.6. A multiplier of 1
    // would not show whether it is used.
    colors.colorMultiplier = 2;
    button->colors = colors;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    // The first point lies over the 200 by 100 button, the second well away from it.
    const Vec2 on{640, 360}, off{10, 10};
    struct Step {
        PointerRow row;
        Color expected;
        const char* what;
    };
    const auto Press = PointerAction::Press, Move = PointerAction::Move, Release = PointerAction::Release;
    // One continuous story: each row starts from the hover and press state the row before left, so
    // the order matters. The full colour is expected right after a single row.
    const Step steps[] = {
        {{0, -1, Move, off, 0}, colors.normalColor * 2, "away"},
        {{0, -1, Move, on, 0}, colors.highlightedColor * 2, "hovered"},
        {{0, -1, Press, on, 0}, colors.pressedColor * 2, "pressed"},
        {{0, -1, Release, on, 0}, colors.highlightedColor * 2, "released, still hovered"},
        {{0, -1, Move, off, 0}, colors.normalColor * 2, "left"},
    };
    for (const Step& s : steps) {
        PointerScript({s.row}).Play(0.02);
        ExpectColor(image->tintColor(), s.expected, s.what);
    }
    // One press and release over the button make one click; the moves add none.
    EXPECT_EQ(clicks, 1);
    ExpectColor(image->color, {1, 1, 1, 1}, "the graphic's own colour is left alone");

    button->interactable = false;
    // The flag is a plain member, so the tint is looked at after a frame has passed.
    Player::Step(0.02);
    ExpectColor(image->tintColor(), colors.disabledColor * 2, "not interactable");
    // Being disabled outranks being hovered. The pointer also stays over the button for the last
    // check.
    PointerScript({{0, -1, Move, on, 0}}).Play(0.02);
    ExpectColor(image->tintColor(), colors.disabledColor * 2, "hovered but not interactable");

    // No transition: the tint stays where it was.
    button->interactable = true;
    button->transition = Selectable::Transition::None;
    Player::Step(0.02);
    // The button is interactable and hovered again, so with a transition it would show the
    // highlight. With none, the old tint remains.
    ExpectColor(image->tintColor(), colors.disabledColor * 2, "no transition");
}

TEST_F(UiLooks, ImageFillIsClampedAndEveryLookIsCopied) {
    auto o = SceneObject::Create("o");
    auto image = o->AddComponent<Image>();
    // Values outside 0 to 1 go to the nearer end: -1 reads 0 and 3 reads 1. NaN has no nearer end
    // and passes through a plain std::clamp, so its result of 0 is a case of its own.
    struct Case {
        float set, read;
    } const cases[] = {{0.25f, 0.25f}, {-1, 0}, {3, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1, 1}};
    for (const Case& c : cases) {
        image->fillAmount(c.set);
        EXPECT_EQ(image->fillAmount(), c.read) << c.set;
    }
    image->fillAmount(0.4f);
    image->type = Image::Type::Filled;
    auto outline = o->AddComponent<Outline>();
    outline->effectColor = {1, 0, 0, 1};
    outline->effectDistance = {2, -3};
    outline->useGraphicAlpha = false;
    o->AddComponent<Mask>()->showMaskGraphic = false;
    auto button = o->AddComponent<Button>();
    button->transition = Selectable::Transition::SpriteSwap;
    button->targetGraphic = image;
    button->colors.pressedColor = {0.5f, 0.6f, 0.7f, 0.8f};
    // Two fields of the colour block are changed; the copy is later compared as a whole block,
    // which covers the rest.
    button->colors.fadeDuration = 0.3f;

    auto copy = Instantiate(o);
    auto ci = copy->GetComponent<Image>();
    EXPECT_EQ(ci->type, Image::Type::Filled);
    // Exact equality is right here: the value is copied, not computed again.
    EXPECT_EQ(ci->fillAmount(), 0.4f);
    auto co = copy->GetComponent<Outline>();
    EXPECT_EQ(co->effectColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(co->effectDistance, (Vec2{2, -3}));
    EXPECT_FALSE(co->useGraphicAlpha);
    EXPECT_FALSE(copy->GetComponent<Mask>()->showMaskGraphic);
    auto cb = copy->GetComponent<Button>();
    EXPECT_EQ(cb->transition, Selectable::Transition::SpriteSwap);
    EXPECT_TRUE(cb->colors == button->colors);
    // A reference to a component of the copied object must point to its counterpart in the copy.
    // Otherwise pressing the copy would tint the original.
    EXPECT_EQ(cb->targetGraphic.get(), ci.get()) << "the copy's own image";
}
