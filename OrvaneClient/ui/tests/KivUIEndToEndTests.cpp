// The application object with the UI hooks in resources mode over the installed content: the
// sample page and window loaded by path, then a tap on the window's close button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneBridge/GrayManager.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"
#include "samples/Game/SampleUI.h"

namespace UnitTest {
namespace {

// Drives the application object end to end: it is created, stepped until it reports itself inited
// and made to open the sample page and window, which then go through their real animation and
// pointer handling until the window is gone. The fixture sets up the content first and the
// framework hooks after it, with UseExceptionOnError off for the run. TearDown kills the tweens
// before the base teardown and puts the flag back, since the logger settings are static and
// outlive a test. Both tests serve the assets before they create the application object.
struct EndToEnd : AppTest::Fixture {
    void SetUp() override {
        Fixture::SetUp();  // content/Resources, as the player runs it
        OrvaneClientUI::InstallFrameworkHooks();
        UiLog::_logger = nullptr;
        UiLog::UseExceptionOnError = false;
    }
    void TearDown() override {
        Tween::KillAll();
        Fixture::TearDown();
        UiLog::_logger = nullptr;
        UiLog::UseExceptionOnError = true;
    }
};

TEST_F(EndToEnd, TheSampleWindowClosesOnATapOfItsButton) {
    AppTest::ServeAssetsFromResources();
    auto app = SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    std::vector<std::string> order;
    Heard heard;
    heard.Listen(*app->GlobalEvent);
    for (int i = 0; i < 20 && !OrvaneClient::OVApplication::IsInited; ++i) Player::Step(0.1);
    ASSERT_TRUE(OrvaneClient::OVApplication::IsInited);
    auto manager = app->GetManager<KivUIManager>();
    ASSERT_TRUE(manager);

    Ref<KivPage> page;
    Ref<KivWindow> window;
    // No frame is stepped between these two calls and the assertion, so both callbacks must have
    // run before GetUI returns.
    manager->GetUI("SampleUI/SampleMainPage", false, [&](Ref<Object> o) { page = o.As<KivPage>(); });
    manager->GetUI("SampleUI/SampleWindow", false, [&](Ref<Object> o) { window = o.As<KivWindow>(); });
    ASSERT_TRUE(page && window);
    EXPECT_EQ(page->gameObject()->parent(), manager->gameObject());  // loaded under the root
    page->gameObject()->SetParent(manager->GetLayerById(0)->gameObject(), false);
    window->gameObject()->SetParent(manager->GetLayerById(1)->gameObject(), false);
    page->Open(nullptr);
    window->Open(nullptr);
    for (int i = 0; i < 6; ++i) Player::Step(0.1);
    ASSERT_TRUE(page->isOpend() && window->isOpend());
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"opened SampleMainPage", "opened SampleWindow"}));
    EXPECT_FLOAT_EQ(window->BGMask()->color.a, 0.8f);

    auto button = window->closeBtn();
    ASSERT_TRUE(button);
    button->onClick.AddListener([&] {
        order.push_back("close");
        window->Close(nullptr);
    });
    window->window()->GetComponent<KivUIAnimator>()->onFadeOutEnd = [&] { order.push_back("fade-out"); };
    // Drops the two opened lines, so that what is heard from here on comes from the tap. Those
    // lines join order once the script has played, behind the entries that the two handlers push
    // as they run.
    heard.lines.clear();
    Vec3 corners[4];
    // Corners 0 and 2 lie diagonally opposite, so half their sum is the button's centre in world
    // space. Pointer rows take screen points, hence the conversion through the UI camera.
    button->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vec3 at = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    PointerScript({{0, 0, PointerAction::Press, {at.x, at.y}}, {1, 0, PointerAction::Release, {at.x, at.y}}}).Play(0.1, 6);
    for (const auto& line : heard.lines) order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"close", "fade-out", "closed SampleWindow"}));
    // The ref turns false once its object is destroyed, so closing has to remove the window and
    // not just hide it.
    EXPECT_FALSE(window);
    EXPECT_TRUE(page && page->isOpend());
}

TEST_F(EndToEnd, TheSampleOpensBothAndClosesTheWindowOnATapOrAfterTwoSeconds) {
    // Each pass starts from a reset and repeats the order of SetUp, so the window is opened anew
    // for the tap and for the timeout.
    for (bool tap : {true, false}) {
        SCOPED_TRACE(tap ? "tapped" : "untapped");
        Player::Reset();
        AppTest::ResetFrame();
        OrvaneClientUI::InstallFrameworkHooks();
        AppTest::ServeAssetsFromResources();
        auto app = SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
        for (int i = 0; i < 20 && !OrvaneClient::OVApplication::IsInited; ++i) Player::Step(0.1);
        ASSERT_TRUE(OrvaneClient::OVApplication::IsInited);
        auto manager = app->GetManager<KivUIManager>();
        // Marks where the lines of this pass begin; sampleLines skips those logged before the
        // open.
        const size_t before = log.Texts().size();
        SampleGame::SampleUI::Open(manager, app->GlobalEvent);
        for (int i = 0; i < 6; ++i) Player::Step(0.1);
        auto sampleLines = [&] {
            std::vector<std::string> lines;
            auto texts = log.Texts();
            // The footer's line comes on its own clock: checked apart.
            for (size_t i = before; i < texts.size(); ++i)
                if (texts[i].find("SampleUI: ") != std::string::npos && texts[i].find("SampleUI: footer") == std::string::npos)
                    lines.push_back(texts[i].substr(texts[i].find("SampleUI: ")));
            return lines;
        };
        EXPECT_EQ(sampleLines(), (std::vector<std::string>{"SampleUI: image loaded", "SampleUI: opened SampleMainPage",
                                                           "SampleUI: opened SampleWindow"}));
        auto windowObject = manager->GetLayerById(1)->gameObject()->FindChild("SampleWindow");
        ASSERT_TRUE(windowObject);
        if (tap) {
            // ASSERT_TRUE inside a lambda returns from the lambda alone: with a missing object the
            // failure is recorded, the tap is skipped and the test goes on.
            auto tapOn = [&](const Ref<SceneObject>& object) {
                ASSERT_TRUE(object);
                Vec3 corners[4];
                object->GetComponent<RectTransform>()->GetWorldCorners(corners);
                const Vec3 at = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
                PointerScript({{0, 0, PointerAction::Press, {at.x, at.y}}, {1, 0, PointerAction::Release, {at.x, at.y}}}).Play(0.1, 6);
            };
            tapOn(manager->GetLayerById(0)->gameObject()->FindChild("SampleMainPage/SampleButton"));
            tapOn(windowObject->FindChild("Window#/closeBtn"));
        } else {
            // Together with the 6 steps after the open, these 12 make 1.8 s and the next 15 make
            // 3.3 s, so the window has to close by itself and be gone between the two.
            for (int i = 0; i < 12; ++i) Player::Step(0.1);
            EXPECT_TRUE(windowObject);  // 1.8 s after the open: still there
            for (int i = 0; i < 15; ++i) Player::Step(0.1);
        }
        EXPECT_FALSE(windowObject);
        std::vector<std::string> want = {"SampleUI: image loaded", "SampleUI: opened SampleMainPage", "SampleUI: opened SampleWindow"};
        if (tap) {
            want.push_back("SampleUI: click SampleButton");
            want.push_back("SampleUI: click closeBtn");
        }
        want.push_back("SampleUI: closed SampleWindow");
        EXPECT_EQ(sampleLines(), want);
        for (int i = 0; i < 25; ++i) Player::Step(0.1);
        EXPECT_TRUE(log.Contains("SampleUI: footer gray true"));
        auto footer = manager->GetLayerById(0)->gameObject()->FindChild("SampleMainPage/Footer");
        ASSERT_TRUE(footer);
        auto caption = footer->FindChild("Caption")->GetComponent<Text>();
        EXPECT_EQ(caption->color, (Platform::Color{1, 1, 1, 1}));
        EXPECT_EQ(caption->material, GrayManager::DefFontMaterial());
    }
}

}  // namespace
}  // namespace UnitTest
