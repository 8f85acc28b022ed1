/*
 * Lets a test decide when each clip load is answered and then check which bundles are still
 * counted. Clip and NotAClip fill the recorder's maps, SetUp installs that recorder as the
 * resource back end, and the sound manager's loads reach it through the asset manager. With
 * holdAsync set, asynchronous loads queue until Answer runs them. The recorder is shared with the
 * back end, so the counts read here are the live ones.
 */
#pragma once
// The sound manager's test fixture: the application object as the timer clock on a test clock,
// a recording asset back end whose asynchronous answers are held until the test releases them
// in the order it needs, and clips of given lengths under "Audio/<name>" in bundles "ab_<name>".
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Audio/AudioManage.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/tests/AssetTestSupport.h"
#include "Platform/IO/TextAsset.h"

namespace AudioTest {

using namespace OrvaneClient;
using Platform::AudioSource;
using Platform::Ref;
using Platform::SceneObject;

class HeldRecorder : public AssetTest::RecordingManageResource {
public:
    bool holdAsync = false;
    std::vector<std::pair<std::string, std::function<void()>>> held;  // (path, answer)

    // Synchronous loads go straight to the base even while holding. A held load is later replayed
    // with sync = true, so it cannot be queued a second time.
    void LoadObject(const std::string& path, AssetBundleManager::LoadCb cb, bool sync) override {
        if (sync || !holdAsync) return RecordingManageResource::LoadObject(path, std::move(cb), sync);
        calls.push_back("LoadObject " + path + " held");
        held.emplace_back(path, [this, path, cb] { RecordingManageResource::LoadObject(path, cb, true); });
    }
    // Answers the held load of "Audio/<name>".
    void Answer(const std::string& name) {
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->first == "Audio/" + name) {
                // Taken out and erased before it runs: the callback may start another load, which
                // appends to `held` and would invalidate the iterator. Two held loads of one name
                // need two calls, oldest first.
                auto answer = std::move(it->second);
                held.erase(it);
                answer();
                return;
            }
        ADD_FAILURE() << "no held load of " << name;
    }
};

struct Fixture : AppTest::Fixture {
    std::shared_ptr<HeldRecorder> assets = std::make_shared<HeldRecorder>();
    std::shared_ptr<AudioManage> audio;

    void SetUp() override {
        AppTest::Fixture::SetUp();
        // Has to be set before InitSingleton, which takes its back end from here; it reports ready
        // at once.
        AssetBundleManager::ResourceManager::ResourcesBackEnd =
            [r = assets](const Ref<SceneObject>&, int, AssetBundleManager::ResourceManager::BackEndReady ready) { ready(r); };
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
        SceneObject::Create("Main")->AddComponent<OVApplication>();
        Frames(1);
        audio = AudioManage::Instance();
        audio->StartUpdateTime();
    }
    void TearDown() override {
        // The fixture's own reference goes first, so the base teardown does not run with it still
        // held.
        audio.reset();
        AppTest::Fixture::TearDown();
    }

    void Clip(const std::string& name, float length) {
        auto clip = std::make_shared<Platform::AudioClip>();
        clip->name = name;
        clip->length = length;
        assets->objects["Audio/" + name] = {clip, "ab_" + name};
        assets->names["ab_" + name] = {"ab_" + name, name};
    }
    // The path resolves, but to an object that is no AudioClip.
    void NotAClip(const std::string& name) {
        assets->objects["Audio/" + name] = {std::make_shared<Platform::TextAsset>(name, std::vector<uint8_t>{}), "ab_" + name};
        assets->names["ab_" + name] = {"ab_" + name, name};
    }
    int Count(const std::string& name) const { return assets->Count("ab_" + name); }
    // Looks at the bundle counts, not at the `held` queue; a negative count fails too.
    bool NoneHeld() const {
        for (const auto& [bundle, n] : assets->counts)
            if (n != 0) return false;
        return true;
    }
    // Frames of 0.1 s for about `seconds`.
    static void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds / 0.1))); }
    static std::string ClipOf(const AudioSource* s) { return s && s->clip() ? s->clip()->name : std::string("-"); }
    AudioSource* Music() const { return audio->mBgAudio.mAudio.get(); }
};

}  // namespace AudioTest
