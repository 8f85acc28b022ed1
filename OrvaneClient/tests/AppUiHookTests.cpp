// The application object's UI hooks: the buttons' click sound and the image loaders. The widget
// headers stay out of the files that use the configuration tables.
#include <gtest/gtest.h>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Audio/AudioManage.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/UI/Pointer.h"

namespace AppTest {

// Tests whether a callable is stored in the static hook, without calling it.
bool KivButtonSoundIsSet() { return static_cast<bool>(KivButton::OnSoundPlay); }

namespace {

// Clears the buttons' static sound hook around each test, since ResetFrame leaves it alone and a
// hook bound by an earlier chain would otherwise still be set.
struct AppUiHooks : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        KivButton::OnSoundPlay = nullptr;
    }
    void TearDown() override {
        KivButton::OnSoundPlay = nullptr;
        Fixture::TearDown();
    }
};

TEST_F(AppUiHooks, AButtonClickPlaysItsSoundOnceTheChainHasBoundIt) {
    // Has to precede the frames: the plain OVApplication brings no asset root of its own, and the
    // chain needs one to load its table.
    ServeAssetsFromResources();
    SceneObject::Create("Main")->AddComponent<OVApplication>();
    // Creation alone does not bind the hook; a later link of the chain does.
    EXPECT_FALSE(KivButton::OnSoundPlay);
    Frames(3);  // headless: the chain ends without a UI manager
    ASSERT_TRUE(OVApplication::IsInited);

    // The button sound hook: folder and file, transition 0, not asynchronous, volume 1.
    struct Sounds : AudioManage {
        std::vector<std::string> played;
        void PlaySoundEffect(const std::string& dir, const std::string& fileName, float transition, bool async,
                             std::function<void(const std::shared_ptr<Platform::Object>&)> callback, float volume) override {
            played.push_back(dir + " " + fileName + " " + std::to_string(transition) + " " + (async ? "async" : "sync") +
                             (callback ? " callback " : " ") + std::to_string(volume));
        }
    };
    auto sounds = std::make_shared<Sounds>();
    // Replaced after the chain has bound the hook, and still reached by the click, so the hook
    // looks the service up when the button is pressed.
    AudioManage::INSTANCE = sounds;
    auto button = SceneObject::Create("Button");
    button->AddComponent<KivButton>()->interactable = false;  // the sound does not depend on it
    Platform::Click(button);
    // std::to_string writes six decimals, hence 0.000000 for the transition and 1.000000 for the
    // volume. A callback would add its own word after "sync".
    EXPECT_EQ(sounds->played, std::vector<std::string>{"GameAssets/Audios SimpleButton 0.000000 sync 1.000000"});

}

// A loading service that keeps each request's done callback for the test to answer.
struct HeldLoads : ResourceManage {
    std::vector<std::function<void()>> done;
    std::vector<std::string> asked;
    void SetImage(const Ref<KivImage>&, const std::string& path, const std::string& name, std::function<void()> cb) override {
        asked.push_back(path + "|" + name);
        done.push_back(std::move(cb));
    }
    void SetRawImage(const Ref<KivRawImage>&, const std::string& path, const std::string& name, std::function<void()> cb) override {
        asked.push_back(path + "|" + name);
        done.push_back(std::move(cb));
    }
};

TEST_F(AppUiHooks, ImageLoadersCallBackOnceAndOnlyForTheCurrentRawImage) {
    auto loads = std::make_shared<HeldLoads>();
    ResourceManage::INSTANCE = loads;
    auto o = SceneObject::Create("Images");

    auto image = o->AddComponent<KivImage>();
    // Starts invisible, so the value of 1 found after the answer must come from the loader.
    image->Alpha(0);
    int imageCalls = 0;
    OVApplication::LoadKivImageBind("UI/Atlas", "icon", image, [&](const Ref<KivImage>& img) {
        EXPECT_EQ(img, image);
        ++imageCalls;
    });
    // Answered twice on purpose: the caller's function must still run just once.
    loads->done.back()();
    loads->done.back()();
    EXPECT_EQ(imageCalls, 1);
    EXPECT_EQ(image->Alpha(), 1);
    EXPECT_EQ(loads->asked.back(), "UI/Atlas|icon");

    struct Row {
        const char* what;
        // What happens to the image between the request and its answer.
        std::function<void(KivRawImage&)> meanwhile;
        int calls;
    };
    std::vector<Row> rows = {
        {"still current: once, however often the service answers", [](KivRawImage&) {}, 1},
        {"a newer request replaced the path", [](KivRawImage& r) { r.CurrentPath = "UI$Tex$other"; }, 0},
        {"the image is gone", [](KivRawImage& r) { Platform::DestroyNow(Ref<Platform::Component>(r.gameObject()->GetComponent<KivRawImage>())); }, 0},
    };
    for (const auto& row : rows) {
        // A fresh component for each row on the same object. The earlier one is destroyed at the
        // end of its row, so GetComponent in the last row finds the image under test.
        auto raw = o->AddComponent<KivRawImage>();
        raw->CurrentPath = "UI$Tex$bg";
        int calls = 0;
        OVApplication::LoadKivRawImageBind("UI$Tex$bg", raw, [&](const Ref<KivRawImage>&) { ++calls; });
        // The dollar signs become slashes and the last part is the file name: UI$Tex$bg is asked
        // for as folder UI/Tex and file bg.
        EXPECT_EQ(loads->asked.back(), "UI/Tex|bg") << row.what;
        row.meanwhile(*raw);
        loads->done.back()();
        loads->done.back()();
        EXPECT_EQ(calls, row.calls) << row.what;
        // The last row has already destroyed its image, which leaves the reference empty.
        if (raw) Platform::DestroyNow(Ref<Platform::Component>(raw));
    }
}

}  // namespace
}  // namespace AppTest
