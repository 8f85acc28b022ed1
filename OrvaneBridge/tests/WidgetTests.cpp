// The widgets' least forms: alpha clamping and the button's sound hook.
#include <gtest/gtest.h>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Pointer.h"

using Platform::SceneObject;

namespace {
struct Widgets : ::testing::Test {
    Platform::TestClock clock;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
    }
    void TearDown() override {
        KivButton::OnSoundPlay = nullptr;
        Platform::Player::Reset();
    }
};
}  // namespace

TEST_F(Widgets, AlphaIsClampedAndKeepsTheColour) {
    auto o = SceneObject::Create("o");
    auto image = o->AddComponent<KivImage>();
    auto raw = o->AddComponent<KivRawImage>();
    image->color = {0.2f, 0.4f, 0.6f, 0.5f};
    for (auto [set, stored] : std::vector<std::pair<float, float>>{{1.7f, 1}, {-0.2f, 0}, {0.25f, 0.25f}}) {
        image->Alpha(set);
        raw->Alpha(set);
        EXPECT_EQ(image->Alpha(), stored) << set;
        EXPECT_EQ(raw->Alpha(), stored) << set;
    }
    EXPECT_EQ(image->color.r, 0.2f);
    EXPECT_EQ(image->color.b, 0.6f);
    EXPECT_TRUE(image->m_currenPath.empty() && image->m_currentSpriteName.empty() && raw->CurrentPath.empty());
}

TEST_F(Widgets, AButtonClickAsksTheSoundHook) {
    std::vector<std::string> played;
    auto o = SceneObject::Create("button");
    auto button = o->AddComponent<KivButton>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    clock.Advance(1);  // past the click interval
    Platform::Click(o);  // no hook: the click alone
    KivButton::OnSoundPlay = [&](const std::string& path) { played.push_back(path); };
    clock.Advance(1);  // past the click interval
    Platform::Click(o);
    button->interactable = false;  // the click is refused, the sound still asked
    clock.Advance(1);  // past the click interval
    Platform::Click(o);
    button->EnableClickSound = false;
    clock.Advance(1);  // past the click interval
    Platform::Click(o);
    button->EnableClickSound = true;
    button->ClickSoundPath.clear();
    clock.Advance(1);  // past the click interval
    Platform::Click(o);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(played, (std::vector<std::string>{"GameAssets/Audios/SimpleButton", "GameAssets/Audios/SimpleButton"}));
}
