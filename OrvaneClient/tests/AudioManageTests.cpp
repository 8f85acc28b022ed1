// The sound manager over a recording asset back end, with the application object as the timer
// clock: stale loads, the music cross-fade, volumes, the clean-up pass and the request ids.
#include <gtest/gtest.h>

#include <climits>

#include "OrvaneClient/tests/AudioTestSupport.h"

namespace AudioTest {
namespace {

using MusicChannel = Fixture;
using Requests = Fixture;
using CleanUp = Fixture;

// Both loads are held open and answered in either order. Whichever comes first, the answer for a
// is dropped because its request is older, leaving b playing with one reference.
TEST_F(Requests, OnlyTheNewestMusicRequestPlaysWhicheverLoadAnswersFirst) {
    for (bool firstAnswersFirst : {true, false}) {
        SCOPED_TRACE(firstAnswersFirst ? "first answers first" : "second answers first");
        Clip("a", 10);
        Clip("b", 10);
        assets->holdAsync = true;
        audio->PlayBgAudio("Audio", "a", 1, true, 1);
        audio->PlayBgAudio("Audio", "b", 1, true, 1);
        assets->Answer(firstAnswersFirst ? "a" : "b");
        assets->Answer(firstAnswersFirst ? "b" : "a");
        EXPECT_EQ(ClipOf(Music()), "b");
        EXPECT_EQ(Count("a"), 0);
        EXPECT_EQ(Count("b"), 1);
        audio->StopBgAudio();
        EXPECT_TRUE(NoneHeld());
    }

    // A stop while the load is in flight keeps the late clip silent.
    audio->PlayBgAudio("Audio", "a", 1, true, 1);
    // holdAsync is still set from the loop, so the stop really comes between request and answer.
    audio->StopBgAudio();
    assets->Answer("a");
    EXPECT_FALSE(audio->BgIsPlaying());
    EXPECT_EQ(ClipOf(Music()), "-");
    EXPECT_EQ(Count("a"), 0);
}

TEST_F(Requests, BadDataWarnsTouchesNoChannelAndKeepsNoReference) {
    NotAClip("text");
    bool called = false;
    audio->PlayBgAudio("Audio", "text", 1, false, 1);
    audio->PlayViceBgAudio("Audio", "text", 1, false);
    audio->PlaySoundEffect("Audio", "text", 0, false, [&](const auto&) { called = true; }, 1);
    audio->PlaySoundEffects("Audio", "text", false, false, 1);
    EXPECT_EQ(Lines("音频数据错误ab_text"), 4u);  // the second layer's line contains it too
    EXPECT_EQ(Lines("副背景音频数据错误ab_text"), 1u);
    EXPECT_FALSE(called);
    // No source was made for the music: the data is checked before the channel is touched.
    EXPECT_EQ(Music(), nullptr);
    EXPECT_TRUE(audio->mSoundEffectsDic.empty());
    EXPECT_EQ(Count("text"), 0);
}

TEST_F(Requests, SourcesDestroyedElsewhereAreSkippedOrMadeAgain) {
    Clip("a", 60);
    Clip("b", 60);
    // Set while the layer has no source yet; the value is kept and given to the source when it is
    // made.
    audio->ViceBgAudioVolume(0.4f);
    audio->PlayViceBgAudio("Audio", "b", 0, false);
    EXPECT_FLOAT_EQ(audio->mViceBgAudio.mAudio->volume(), 0.4f);  // a new layer starts at its volume
    audio->PlayBgAudio("Audio", "a", 1, false, 1);
    const int list = audio->PlaySoundEffects("Audio", "b", false, true, 1);
    // Destroys just the components. The manager's references to them go empty while its records
    // remain, so the calls below have to test a source before using it.
    Platform::DestroyNow(Ref<Platform::Component>(audio->mBgAudio.mAudio));
    Platform::DestroyNow(Ref<Platform::Component>(audio->mViceBgAudio.mAudio));
    Platform::DestroyNow(Ref<Platform::Component>(audio->mSoundEffectsDic[list].audioSource));
    audio->PauseBgAudio();
    audio->PauseToPlayBgAudio();
    audio->BgAudioVolume(0.5f);
    audio->ViceBgAudioVolume(0.5f);
    audio->SoundEffectsVolume(0.5f);
    EXPECT_FALSE(audio->BgIsPlaying());
    EXPECT_FALSE(audio->SoundEffectsIsPlaying(list));
    Seconds(1.1);  // the fade step and the clean-up pass
    EXPECT_TRUE(audio->mSoundEffectsList.empty());
    audio->StopBgAudio();
    EXPECT_TRUE(NoneHeld());
    audio->PlayBgAudio("Audio", "a", 1, false, 1);
    EXPECT_TRUE(audio->BgIsPlaying());  // made again on the manager's object
}

TEST_F(Requests, TheIdAfterTheLargestIsTwoAndStopsTakeIds) {
    // One more step from INT_MAX would overflow a signed int, so the counter starts over, going on
    // as if from 1: the next ids are 2 and 3.
    audio->mAudioId = INT_MAX;
    EXPECT_EQ(audio->GetAudioId(), 2);
    EXPECT_EQ(audio->GetAudioId(), 3);
    audio->StopBgAudio();  // the music and the second layer each take one
    // With a fresh id on the channel, a load still in flight from before the stop no longer
    // matches and is dropped when it answers.
    EXPECT_EQ(audio->mBgAudioId, 4);
    EXPECT_EQ(audio->mViceBgAudioId, 5);
}

TEST_F(MusicChannel, ACrossFadeRunsOutOverTheOldFadeAndInOverTheNew) {
    Clip("a", 60);
    Clip("b", 60);
    audio->PlayBgAudio("Audio", "a", 2, false, 1);
    Seconds(1);
    EXPECT_NEAR(Music()->volume(), 0.5, 0.06);
    Seconds(1.1);
    // mType is 0 with no fade running, 1 while the old clip fades out and 2 once the new one has
    // started.
    EXPECT_EQ(audio->mBgAudio.mType, 0);
    EXPECT_FLOAT_EQ(Music()->volume(), 1);

    // Traced from this request: A falls over its own 2 s, so 0.5 at 1 s; at 1.9 s A is still held,
    // at 2.1 s B has replaced it. B rises over its 3 s, so at 3.6 s it is near 1.6 / 3 = 0.53, and
    // at 5.2 s it is past the end, at 1.
    audio->PlayBgAudio("Audio", "b", 3, false, 1);
    Seconds(1);
    EXPECT_EQ(ClipOf(Music()), "a");
    EXPECT_NEAR(Music()->volume(), 0.5, 0.06);  // out over A's 2 s
    Seconds(0.9);
    EXPECT_EQ(Count("a"), 1);
    Seconds(0.2);
    EXPECT_EQ(ClipOf(Music()), "b");
    EXPECT_EQ(Count("a"), 0);  // given back when B starts
    EXPECT_TRUE(Music()->isPlaying());
    Seconds(1.5);
    EXPECT_NEAR(Music()->volume(), 0.5, 0.06);  // in over B's 3 s
    Seconds(1.6);
    EXPECT_FLOAT_EQ(Music()->volume(), 1);
    EXPECT_EQ(audio->mBgAudio.mNowAbName, "ab_b");
}

TEST_F(MusicChannel, ARequestDuringAFadeOutReplacesTheQueuedClip) {
    Clip("a", 60);
    Clip("b", 60);
    Clip("c", 60);
    audio->PlayBgAudio("Audio", "a", 1, false, 1);
    Seconds(1.1);
    audio->PlayBgAudio("Audio", "b", 1, false, 1);
    Seconds(0.3);
    audio->PlayBgAudio("Audio", "c", 1, false, 1);
    // b was queued but not started; its reference goes back as soon as c takes its place.
    EXPECT_EQ(Count("b"), 0);
    Seconds(1);
    EXPECT_EQ(ClipOf(Music()), "c");
    EXPECT_EQ(Count("a"), 0);
    audio->StopBgAudio();
    EXPECT_TRUE(NoneHeld());
}

TEST_F(MusicChannel, ARequestDuringAFadeInFadesOutFromTheMirroredPoint) {
    Clip("a", 60);
    Clip("b", 60);
    audio->PlayBgAudio("Audio", "a", 2, false, 0.8f);
    Seconds(0.5);
    // Traced: 0.5 s into a 2 s fade-in is 25 %, mirrored to 75 % of the fade-out. A quarter of 2 s
    // is left, 0.5 s, before b starts; the volume continues at 0.25 and loses 0.05 in the first
    // frame.
    audio->PlayBgAudio("Audio", "b", 1, false, 0.8f);
    Frames(1);
    // 75 % of the way out, from the untouched fade-out level 1.
    EXPECT_NEAR(Music()->volume(), 0.25 - 0.05, 0.06);
    EXPECT_EQ(ClipOf(Music()), "a");
    // About 0.4 s after the request, counting the frame above, still short of the 0.5 s; the next
    // wait passes it.
    Seconds(0.3);
    EXPECT_EQ(ClipOf(Music()), "a");
    Seconds(0.2);  // out 0.5 s after the request
    EXPECT_EQ(ClipOf(Music()), "b");
}

TEST_F(MusicChannel, TheMusicVolumeAppliesWhileIdleAndTheNextFadeGoesToTheRequest) {
    Clip("a", 60);
    Clip("b", 60);
    audio->PlayBgAudio("Audio", "a", 0.5f, false, 0.8f);
    Seconds(0.7);
    EXPECT_FLOAT_EQ(Music()->volume(), 0.8f);
    audio->BgAudioVolume(0.3f);
    EXPECT_FLOAT_EQ(Music()->volume(), 0.3f);
    audio->BgAudioVolume(7);
    EXPECT_FLOAT_EQ(audio->BgAudioVolume(), 1);
    audio->BgAudioVolume(0.3f);
    audio->PlayBgAudio("Audio", "b", 0.5f, false, 0.8f);
    // Long enough for 0.5 s out and 0.5 s in. The request's own level of 0.8 wins over the 0.3 set
    // before it.
    Seconds(1.3);
    EXPECT_EQ(ClipOf(Music()), "b");
    EXPECT_FLOAT_EQ(Music()->volume(), 0.8f);
    audio->BgAudioVolume(0);
    audio->PlayBgAudio("Audio", "a", 0.5f, false, 0.8f);
    Seconds(0.2);
    EXPECT_FLOAT_EQ(Music()->volume(), 0);  // no level while the music volume is 0
}

TEST_F(MusicChannel, APauseBeforeAnyMusicOnlyRecordsAndTheSwitchWaitsForAnActiveObject) {
    Clip("a", 60);
    Clip("b", 60);
    audio->PauseBgAudio();
    EXPECT_TRUE(audio->mBgAudio.mIsPause);
    EXPECT_EQ(Music(), nullptr);
    // Pausing creates no source on the manager's object; it sets the flag, which the next music
    // request clears.
    EXPECT_TRUE(audio->mSceneObject->GetComponents<AudioSource>().empty());

    audio->PlayBgAudio("Audio", "a", 0.5f, false, 1);
    EXPECT_FALSE(audio->mBgAudio.mIsPause);
    Seconds(0.7);
    audio->PlayBgAudio("Audio", "b", 0.5f, false, 1);
    // The fade-out runs to its end, but b cannot start on an inactive object, so the channel stays
    // in state 1 and keeps a's clip and reference.
    audio->mSceneObject->SetActive(false);
    Seconds(1);
    EXPECT_EQ(audio->mBgAudio.mType, 1);  // retried every tick
    EXPECT_EQ(Count("a"), 1);
    EXPECT_EQ(ClipOf(Music()), "a");
    audio->mSceneObject->SetActive(true);
    Frames(1);

    EXPECT_EQ(audio->mBgAudio.mType, 2);
    EXPECT_EQ(Count("a"), 0);
    EXPECT_TRUE(Music()->isPlaying());
}

TEST_F(Requests, SwitchedOffEffectsKeepOwnVolumesAndNewListEffectsStartSilent) {
    Clip("hit", 5);
    Clip("role", 5);
    Clip("loop", 5);
    // Gives ShowRole a volume of its own, which then wins over both the switch and the 0.9 asked
    // for later; EmBattle has none.
    audio->SetArraySoundEffectsVolume(TovrinSoundEffectType::ShowRole, 0.6f);
    audio->OnOrOffAllSoundEffectsVolumes(false);
    audio->PlayArraySoundEffect(TovrinSoundEffectType::EmBattle, "Audio", "hit", false, nullptr, 0.7f, false);
    audio->PlayArraySoundEffect(TovrinSoundEffectType::ShowRole, "Audio", "role", false, nullptr, 0.9f, true);
    const int list = audio->PlaySoundEffects("Audio", "loop", false, true, 0.5f);
    EXPECT_FLOAT_EQ(audio->TovrinSoundEffectDic[TovrinSoundEffectType::EmBattle]->mAudio->volume(), 0);
    EXPECT_FLOAT_EQ(audio->TovrinSoundEffectDic[TovrinSoundEffectType::ShowRole]->mAudio->volume(), 0.6f);
    EXPECT_FLOAT_EQ(audio->mSoundEffectsDic[list].audioSource->volume(), 0);

    audio->OnOrOffAllSoundEffectsVolumes(true);
    // The list entry kept its requested 0.5 while silent, so switching on restores it. The slot
    // for EmBattle was recorded at 0, so there is no level to bring back.
    EXPECT_FLOAT_EQ(audio->mSoundEffectsDic[list].audioSource->volume(), 0.5f);
    EXPECT_FLOAT_EQ(audio->TovrinSoundEffectDic[TovrinSoundEffectType::EmBattle]->mAudio->volume(), 0);  // its request was 0

    audio->SetArraySoundEffectsVolume(TovrinSoundEffectType::ShowRole, -1);
    EXPECT_EQ(audio->GetArraySoundEffectsVolume(TovrinSoundEffectType::ShowRole), 0);
    EXPECT_EQ(audio->GetArraySoundEffectsVolume(TovrinSoundEffectType::None), 0);
    EXPECT_FLOAT_EQ(audio->TovrinSoundEffectDic[TovrinSoundEffectType::ShowRole]->mAudio->volume(), 0);

    // Copied before the stop empties the dictionary, to watch the source's end, which comes a
    // frame later.
    Ref<AudioSource> slotSource = audio->TovrinSoundEffectDic[TovrinSoundEffectType::EmBattle]->mAudio;
    audio->StopAllSoundEffects();
    EXPECT_TRUE(NoneHeld());
    Frames(1);
    EXPECT_FALSE(slotSource);  // the dropped slots take their sources with them
}

TEST_F(CleanUp, AOneShotKeepsItsBundleUntilThePassAfterItsEnd) {
    Clip("shot", 2.5f);
    const float start = static_cast<float>(Platform::Time::realtimeSinceStartup());
    audio->PlayOneShotSoundEffect("Audio", "shot", false, true);
    EXPECT_TRUE(audio->mOneShotSource->isPlaying());
    // -1 means not given back yet. If that never happens, the loop ends after 50 frames and the
    // lower bound fails.
    float givenBack = -1;
    for (int i = 0; i < 50 && givenBack < 0; ++i) {
        Frames(1);
        if (Count("shot") == 0) givenBack = static_cast<float>(Platform::Time::realtimeSinceStartup()) - start;
    }
    EXPECT_GE(givenBack, 2.5f);
    // 2.5 s of clip, up to about 1 s until the next pass, and some slack.
    EXPECT_LT(givenBack, 3.6f);
    EXPECT_TRUE(audio->mOneShotList.empty());
}

TEST_F(CleanUp, AnEndedListEffectWaitsOnePassAsASpareUnlessReused) {
    for (bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "reused" : "not reused");
        Clip("tick", 0.2f);
        const int id = audio->PlaySoundEffects("Audio", "tick", false, false, 0.9f);
        Ref<AudioSource> source = audio->mSoundEffectsDic[id].audioSource;
        EXPECT_TRUE(audio->SoundEffectsIsPlaying(id));
        // The 0.2 s clip has ended by the first pass, which gives the clip back and moves the
        // source to the spares; the next pass destroys it if no new effect took it.
        Seconds(1.1);  // one pass
        EXPECT_FALSE(audio->SoundEffectsIsPlaying(id));
        ASSERT_EQ(audio->mTempSoundEffectsList.size(), 1u);
        EXPECT_TRUE(audio->mSoundEffectsList.empty());
        EXPECT_EQ(Count("tick"), 0);
        EXPECT_TRUE(source);
        if (reuse) {
            // Takes the spare instead of adding a source; its volume has to be set anew, from 0.9
            // to 0.4.
            const int next = audio->PlaySoundEffects("Audio", "tick", false, false, 0.4f);
            EXPECT_EQ(audio->mSoundEffectsDic[next].audioSource, source);
            EXPECT_FLOAT_EQ(source->volume(), 0.4f);
            audio->StopSoundEffects(next);
            Seconds(1.1);
            EXPECT_FALSE(source);  // a spare lives until the next pass
        } else {
            Seconds(1.1);
            EXPECT_FALSE(source);
        }
        EXPECT_TRUE(NoneHeld());
    }
    EXPECT_FALSE(audio->SoundEffectsIsPlaying(12345));
}

TEST_F(CleanUp, TypedSlotsLeaveWhenIdleWhileTheNewestRequestStillReportsPlaying) {
    Clip("hit", 0.3f);
    const int id = audio->PlayArraySoundEffect(TovrinSoundEffectType::EmBattle, "Audio", "hit", false, nullptr, 1, false);
    Ref<AudioSource> source = audio->TovrinSoundEffectDic[TovrinSoundEffectType::EmBattle]->mAudio;
    Seconds(1.2);
    // The slot is gone and the clip given back, while the playing state is judged by the request
    // id, so callers see the newest request as playing until it is stopped.
    EXPECT_TRUE(audio->TovrinSoundEffectDic.empty());
    EXPECT_FALSE(source);
    EXPECT_EQ(Count("hit"), 0);
    EXPECT_TRUE(audio->ArraySoundEffectsIsPlaying(TovrinSoundEffectType::EmBattle, id));  // kept: newest id
    EXPECT_FALSE(audio->ArraySoundEffectsIsPlaying(TovrinSoundEffectType::EmBattle, id - 1));
    audio->StopArraySoundEffects(TovrinSoundEffectType::EmBattle, id);
    EXPECT_FALSE(audio->ArraySoundEffectsIsPlaying(TovrinSoundEffectType::EmBattle, id));
}

TEST_F(CleanUp, TheCurrentEffectGivesBackEachClipOnceAcrossReplaceStopAndReset) {
    Clip("a", 0.3f);
    Clip("b", 5);
    std::vector<std::string> called;
    audio->PlaySoundEffect("Audio", "a", 0, false, [&](const auto& clip) { called.push_back(clip->name); }, 0.5f);
    audio->PlaySoundEffect("Audio", "b", 0, false, nullptr, 0.5f);
    EXPECT_EQ(called, std::vector<std::string>{"a"});
    EXPECT_EQ(Count("a"), 0);  // replaced
    EXPECT_FLOAT_EQ(audio->mSoundEffect.mAudio->volume(), 0.5f);
    audio->SoundEffectVolume(0);
    EXPECT_FLOAT_EQ(audio->mSoundEffect.mAudio->volume(), 0);
    audio->StopSoundEffect();
    // The second stop has no clip to give back; b's count must stay at 0.
    audio->StopSoundEffect();
    EXPECT_EQ(Count("b"), 0);

    audio->PlaySoundEffect("Audio", "a", 0, false, nullptr, 1);
    Seconds(1.1);  // ended: the pass stops it
    EXPECT_EQ(Count("a"), 0);

    audio->PlayBgAudio("Audio", "a", 1, false, 1);
    audio->PlayViceBgAudio("Audio", "b", 0, false);
    audio->PlaySoundEffects("Audio", "b", false, true, 1);
    audio->PlayOneShotSoundEffect("Audio", "b", false, false);
    audio->PlaySoundEffect("Audio", "b", 0, false, nullptr, 1);
    const int before = OrvaneEngineCore::TimerManager::Count();
    audio->DoResetData();
    // Two timers go: the fade step and the clean-up pass.
    EXPECT_EQ(OrvaneEngineCore::TimerManager::Count(), before - 2);
    EXPECT_TRUE(NoneHeld());
    Frames(1);
    for (const auto& s : audio->mSceneObject->GetComponents<AudioSource>()) EXPECT_FALSE(s->isPlaying());
    audio->PlaySoundEffect("Audio", "a", 0, false, nullptr, 1);
    Seconds(2);
    EXPECT_EQ(Count("a"), 1);  // no clean-up pass until StartUpdateTime again
    audio->StartUpdateTime();
    Seconds(1.1);
    EXPECT_EQ(Count("a"), 0);
}

}  // namespace
}  // namespace AudioTest
