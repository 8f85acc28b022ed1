// Positional emitters: random pauses on scaled time, a stop released on the next tick, bad data
// and answers for emitters that are gone, and the manager's emitter list.
#include <gtest/gtest.h>

#include "OrvaneClient/tests/AudioTestSupport.h"
#include "Platform/Math/Random.h"

namespace AudioTest {
namespace {

using Emitters = Fixture;

Ref<TovrinAudio3D> NewEmitter(const std::string& name = "Torch") { return SceneObject::Create(name)->AddComponent<TovrinAudio3D>(); }

TEST_F(Emitters, ARandomLoopPausesWithinItsRangeOnScaledTime) {
    Clip("crackle", 0.5f);
    // A fixed seed draws the same pauses on each run.
    Platform::Random::InitState(11);
    auto emitter = NewEmitter();
    emitter->PlayLoopRandom("Audio", "crackle", 30, 2, 5, false);
    AudioSource* s = emitter->mSource.get();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->spatialBlend, 1);
    EXPECT_FLOAT_EQ(s->dopplerLevel, 0);
    EXPECT_EQ(s->rolloffMode, Platform::AudioRolloffMode::Custom);
    EXPECT_FLOAT_EQ(s->maxDistance, 30);
    EXPECT_TRUE(emitter->IsPlaying());

    // A cycle is at most 0.5 s of clip, 5 s of pause and 0.25 s of slack, 5.75 s; 40 s therefore
    // holds at least the six starts asked for below.
    Seconds(40);
    std::vector<double> starts;
    for (const auto& c : s->Calls())
        if (c.call == "Play") starts.push_back(c.time);
    ASSERT_GE(starts.size(), 6u);
    for (size_t i = 1; i < starts.size(); ++i) {
        const double pause = starts[i] - starts[i - 1] - 0.5;  // the clip, then the pause
        EXPECT_GE(pause, 2 - 0.05) << i;
        // More slack above than below: the end of a pause is noticed on a tick, so it can come
        // late.
        EXPECT_LE(pause, 5 + 0.25) << i;
    }

    // A paused game holds the pause.
    Seconds(0.1);
    // mLoopRandomType is 2 during the pause. The loop is bounded, so an emitter that never pauses
    // fails the assertion instead of hanging the test.
    for (int i = 0; i < 100 && emitter->mLoopRandomType != 2; ++i) Frames(1);
    ASSERT_EQ(emitter->mLoopRandomType, 2);
    Platform::Time::timeScale(0);
    const size_t plays = s->Calls().size();
    // Longer than the longest pause of 5 s, so a pause on unscaled time would have ended.
    Seconds(20);
    EXPECT_EQ(s->Calls().size(), plays);
    Platform::Time::timeScale(1);
    // Past the longest pause, so the next start must have come however much of the pause was left.
    Seconds(5.2);
    EXPECT_GT(s->Calls().size(), plays);
}

TEST_F(Emitters, AStopReleasesTheLoopOnTheNextTick) {
    Clip("hum", 1);
    auto emitter = NewEmitter();
    emitter->PlayLoop("Audio", "hum", 20, false);
    Seconds(3);
    EXPECT_TRUE(emitter->IsPlaying());
    EXPECT_TRUE(emitter->mSource->isPlaying());
    emitter->Stop();
    EXPECT_FALSE(emitter->IsPlaying());
    // Stop changes the reported state at once, but the clip stays held until the emitter's next
    // tick.
    EXPECT_EQ(Count("hum"), 1);
    Frames(1);
    EXPECT_EQ(Count("hum"), 0);
    EXPECT_FALSE(emitter->mSource->isPlaying());
    Seconds(2);
    EXPECT_FALSE(emitter->IsPlaying());
    EXPECT_EQ(Count("hum"), 0);
}

TEST_F(Emitters, BadDataStaysSilentAndAnswersForGoneEmittersChangeNoCount) {
    NotAClip("text");
    Clip("hum", 1);
    auto emitter = NewEmitter();
    emitter->PlayOne("Audio", "text", 10, false);
    EXPECT_EQ(Lines("音频数据错误ab_text"), 1u);
    EXPECT_FALSE(emitter->mSource);
    EXPECT_FALSE(emitter->IsPlaying());
    EXPECT_EQ(Count("text"), 0);

    // Keeps async loads open until Answer, so the emitter can be destroyed between request and
    // answer.
    assets->holdAsync = true;
    emitter->PlayLoop("Audio", "hum", 10, true);
    EXPECT_TRUE(emitter->IsPlaying());  // loading
    Platform::DestroyNow(emitter->gameObject());
    // Taken after the destruction, so the difference below belongs to the late answer alone.
    const size_t calls = assets->calls.size();
    assets->Answer("hum");
    EXPECT_EQ(assets->calls.size(), calls + 1);  // the load itself; no reference taken or given
    EXPECT_EQ(Count("hum"), 0);

    // A newer request drops the older answer; destruction gives the clip back.
    auto other = NewEmitter("Brook");
    other->PlayLoop("Audio", "hum", 10, true);
    other->PlayOne("Audio", "hum", 10, true);
    // Answers the older, looping request: dropped. The second Answer serves PlayOne, which is why
    // loop is false below.
    assets->Answer("hum");
    EXPECT_EQ(Count("hum"), 0);
    assets->Answer("hum");
    EXPECT_EQ(Count("hum"), 1);
    EXPECT_FALSE(other->mSource->loop);
    Platform::DestroyNow(other->gameObject());
    EXPECT_EQ(Count("hum"), 0);
}

TEST_F(Emitters, TheManagerPausesStopsAndCleansItsEmitters) {
    Clip("hum", 1);
    Clip("pop", 0.3f);
    auto torch = SceneObject::Create("Torch");
    Ref<TovrinAudio3D> loop = audio->PlayAudio3D("Audio", "hum", true, 25, torch);
    Ref<TovrinAudio3D> once = audio->PlayAudio3D("Audio", "pop", false, 25, torch);
    EXPECT_NE(loop, once);  // the first one plays
    EXPECT_EQ(audio->mAudio3Ds.size(), 1u);
    audio->Add3DAudio(once);
    // An empty reference is ignored: the size goes from 1 to 2 through once alone.
    audio->Add3DAudio({});
    EXPECT_EQ(audio->mAudio3Ds.size(), 2u);

    audio->Sound3DEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(loop->mSource->volume(), 0.5f);
    Seconds(0.5);  // the one-shot has ended
    // The pause drops the ended one-shot from the list and silences the loop by volume; the 0.5
    // set before comes back on resuming.
    audio->OnPauseAudio3D();
    EXPECT_EQ(audio->mAudio3Ds.size(), 1u);
    EXPECT_FLOAT_EQ(loop->mSource->volume(), 0);
    audio->UnPauseAudio3D();
    EXPECT_FLOAT_EQ(loop->mSource->volume(), 0.5f);

    audio->AddAudio3D(once);
    Seconds(1.1);  // the clean-up pass takes the idle one-time emitter's source
    EXPECT_FALSE(once->mSource);
    EXPECT_TRUE(loop->mSource);
    audio->StopAllAudio3D();
    EXPECT_TRUE(audio->mAudio3Ds.empty());
    // Stopping empties the list at once; the clip follows on the next tick, as with a single Stop.
    Frames(1);
    EXPECT_EQ(Count("hum"), 0);
    Platform::DestroyNow(torch);
    EXPECT_TRUE(NoneHeld());

    // Started with its object: the editor-set clip, looping.
    auto placed = SceneObject::Create("Placed");
    // Inactive while the fields are filled in, so the emitter starts with the clip, type and
    // mAutoPlay already set.
    placed->SetActive(false);
    auto auto3d = placed->AddComponent<TovrinAudio3D>();
    auto3d->mDir = "Audio";
    auto3d->mFileName = "hum";
    auto3d->mType = AudioType::Loop;
    auto3d->mAutoPlay = true;
    placed->SetActive(true);
    Frames(1);
    EXPECT_TRUE(auto3d->mSource->isPlaying());
    EXPECT_TRUE(auto3d->mSource->loop);
}

TEST_F(Emitters, TheListenerFollowsATransformAndComesBack) {
    auto player = SceneObject::Create("Player");
    player->transform()->localPosition = {3, 4, 5};
    audio->Set3DListener(player->transform());
    EXPECT_EQ(audio->mListener->transform()->parent(), player->transform());
    EXPECT_FLOAT_EQ(audio->mListener->transform()->position().x, 3);
    audio->Remove3DListener();
    EXPECT_EQ(audio->mListener->transform()->parent(), nullptr);
    // Back at the origin, not left at the player's place of x = 3.
    EXPECT_FLOAT_EQ(audio->mListener->transform()->localPosition.x, 0);
}

}  // namespace
}  // namespace AudioTest
