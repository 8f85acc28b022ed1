// The sound manager end to end: clips made by sox in a resource folder, loaded in resources
// mode through the asset facade, played with the application object as the timer clock.
#include <gtest/gtest.h>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneClient/Assets/ResManager.h"
#include "OrvaneClient/tests/AudioTestSupport.h"
#include "Platform/IO/Resources.h"
#include "Platform/UI/Pointer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace AudioTest {
namespace {

namespace fs = std::filesystem;

struct AudioEndToEnd : AppTest::Fixture {
    fs::path root = OrvaneTest::ScratchDir("audio_e2e");
    void TearDown() override {
        // The hook is static and would reach into the next test if left set.
        KivButton::OnSoundPlay = nullptr;
        AppTest::Fixture::TearDown();
        // Removed last, once the base tear-down has let go of what was loaded from it.
        fs::remove_all(root);
    }
    ::testing::AssertionResult Sox(const std::string& sox, const std::string& file, const std::string& format,
                                   const std::string& seconds) {
        fs::create_directories((root / file).parent_path());
        // Starts as a failure, so success needs a status actually reported by the run.
        int status = -1;
        // -n gives sox no input file, so the format options describe the output; 2>&1 brings its
        // error text into out for the failure message.
        const std::string out = OrvaneTest::Run(OrvaneTest::Quote(sox) + " -n " + format + " " +
                                                    OrvaneTest::Quote((root / file).string()) + " synth " + seconds +
                                                    " sine 440 2>&1",
                                                &status);
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "sox: " << out;
    }
    // 0 stands both for a path with no record and for one fully given back, so a 0 proves a
    // release just where a 1 was seen before.
    static int Refs(const std::string& path) {
        auto& records = AssetBundleManager::ResManager::Instance->mResDict;
        auto it = records.find(path);
        return it == records.end() ? 0 : it->second->mRefCount;
    }
};

TEST_F(AudioEndToEnd, SoxClipsPlayThroughTheFacadeAndTheClickSoundToo) {
    ORVANE_REQUIRE_PROGRAM(sox, "sox");
    ORVANE_REQUIRE_PROGRAM(soxi, "soxi");
    // Three different sample rates, channel counts and bit depths are written as WAV files.
    ASSERT_TRUE(Sox(sox, "Audio/theme.wav", "-r 22050 -c 2 -b 16", "2.5"));
    ASSERT_TRUE(Sox(sox, "Audio/boom.wav", "-r 48000 -c 6 -b 24", "2.5"));
    ASSERT_TRUE(Sox(sox, "GameAssets/Audios/SimpleButton.wav", "-r 8000 -c 1 -b 8", "0.2"));
    fs::copy(fs::path(ORVANE_SOURCE_DIR) / "content" / "Resources" / "Config", root / "Config", fs::copy_options::recursive);
    // From here resources come from the scratch folder, which is why Config is copied into it
    // before the application starts.
    Platform::Resources::SetRoot(root);
    AppTest::ServeAssetsFromResources();
    SceneObject::Create("Main")->AddComponent<OVApplication>();
    Frames(3);
    ASSERT_TRUE(OVApplication::IsInited);
    // Taken before StartUpdateTime, so the reset at the end has to remove the manager's timers to
    // match it.
    const int timersBefore = OrvaneEngineCore::TimerManager::Count();
    auto audio = AudioManage::Instance();
    audio->StartUpdateTime();

    audio->PlayBgAudio("Audio", "theme", 0.5f, true, 1);
    Frames(3);
    AudioSource* music = audio->mBgAudio.mAudio.get();
    ASSERT_NE(music, nullptr);
    ASSERT_NE(music->clip(), nullptr);
    // soxi -D prints the length in seconds, a measure independent of the loader under test.
    const std::string themeSeconds = OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -D " + OrvaneTest::Quote((root / "Audio/theme.wav").string()));
    EXPECT_NEAR(music->clip()->length, std::stod(themeSeconds), 1e-6);
    EXPECT_EQ(music->clip()->channels, 2);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(Refs("Audio/theme"), 1);

    // The one-shot keeps its clip until the first pass after its 2.5 s.
    audio->PlayOneShotSoundEffect("Audio", "boom", false, false);
    EXPECT_EQ(Refs("Audio/boom"), 1);
    Frames(24);
    EXPECT_EQ(Refs("Audio/boom"), 1);
    // Goes beyond both the clip's end and the pass after it; 24 frames alone were not enough.
    Frames(12);
    EXPECT_EQ(Refs("Audio/boom"), 0);

    auto button = SceneObject::Create("Button");
    button->AddComponent<KivButton>();
    // No sound is named for the button; the click ends in SimpleButton on the effect channel.
    Platform::Click(button);
    AudioSource* effect = audio->mSoundEffect.mAudio.get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->clip()->name, "SimpleButton");
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_FLOAT_EQ(effect->volume(), 1);
    EXPECT_EQ(effect->Calls().back().call, "Play");

    audio->DoResetData();
    EXPECT_EQ(OrvaneEngineCore::TimerManager::Count(), timersBefore);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_EQ(Refs("Audio/theme"), 0);
    EXPECT_EQ(Refs("GameAssets/Audios/SimpleButton"), 0);

    // A file that is no WAV answers null: the warning, and silence.
    OrvaneTest::WriteFile(root / "Audio/broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    // The file stops after the RIFF tag and a zero size, before any WAVE tag or samples.
    audio->PlaySoundEffect("Audio", "broken", 0, false, nullptr, 1);
    EXPECT_EQ(Lines("音频数据错误"), 1u);
    EXPECT_FALSE(effect->isPlaying());
}

}  // namespace
}  // namespace AudioTest
