/*
 * Lets asset tests observe what the asset layer asks of its back end, without real bundles.
 * Fixture brings the platform and the layer's statics back to their starting values before and
 * after a test. InstallRecorder then puts a RecordingManageResource behind the facade; it must run
 * after Fixture::SetUp, whose reset clears the factory it sets. From there a load or reference
 * call passes through the facade to the recorder, which notes it in calls and counts and answers
 * from the tables the test has filled.
 */
#pragma once
// A recording asset back end and the asset layer's test fixture. The back end answers loads from
// its tables, at once or (asynchronous loads, when asked) one frame later through the main-thread
// queue, counts references per bundle and records every call it receives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneClient/Assets/ResManager.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "tests/support/CoreLogCapture.h"

namespace AssetTest {

using namespace AssetBundleManager;

class RecordingManageResource : public IManageResource {
public:
    struct Asset {
        std::shared_ptr<Platform::Object> object;
        std::string bundle;  // the bundle name the answer reports
    };
    std::map<std::string, Asset> objects;                              // LoadObject, by path
    std::map<std::string, std::shared_ptr<const ObjectArray>> bundles;  // LoadAllObject, by path
    std::map<std::string, std::pair<std::string, std::string>> names;   // path -> (bundle, asset)
    std::set<std::string> failing;  // a request for one of these paths raises an error
    // Affects requests made with sync false; a sync one answers before the load call returns.
    bool asyncNextFrame = false;

    std::vector<std::string> calls;     // "LoadObject ui/a sync", "AddRefCount ui x", ...
    // May go below zero: a release without a matching take shows as -1.
    std::map<std::string, int> counts;  // references per bundle

    // An unknown bundle reads as 0, the same as one whose references were given back, and asking
    // does not add an entry.
    int Count(const std::string& bundle) const {
        auto it = counts.find(bundle);
        return it == counts.end() ? 0 : it->second;
    }

    void LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) override {
        // Has no table behind it: the answer is null with the path, as for LoadSprite.
        Request("LoadAssetBundle", path, sync, [cb, path] { cb(nullptr, path); });
    }
    void LoadObject(const std::string& path, LoadCb cb, bool sync) override {
        // The table is read when the answer runs, so with asyncNextFrame an asset added after the
        // request is still found. The posted answer holds a plain pointer to the recorder, which
        // has to outlive the queue entry.
        Request("LoadObject", path, sync, [this, cb, path] {
            auto it = objects.find(path);
            if (it == objects.end())
                cb(nullptr, path);
            else
                cb(it->second.object, it->second.bundle);
        });
    }
    void LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) override {
        Request("LoadAllObject", path, sync, [this, cb, path] {
            auto it = bundles.find(path);
            cb(it == bundles.end() ? nullptr : it->second, path);
        });
    }
    void LoadSprite(const std::string& path, LoadSpCb cb, bool sync) override {
        Request("LoadSprite", path, sync, [cb, path] { cb(nullptr, path); });
    }
    void AddRefCount(const std::string& path, const std::string& assetName) override {
        calls.push_back("AddRefCount " + path + " " + assetName);
        ++counts[path];
    }
    void ReduceRefCount(const std::string& path, const std::string& assetName) override {
        calls.push_back("ReduceRefCount " + path + " " + assetName);
        --counts[path];
    }
    void ReduceRefAll(const std::string& abPath) override {
        calls.push_back("ReduceRefAll " + abPath);
        counts[abPath] = 0;
    }
    void ReleaseUnusedResources() override { calls.push_back("ReleaseUnusedResources"); }
    // Maps the path to its bundle through names; an unknown path is recorded but changes no count.
    void ReduceRefCountByPath(const std::string& path) override {
        calls.push_back("ReduceRefCountByPath " + path);
        auto it = names.find(path);
        if (it != names.end()) --counts[it->second.first];
    }
    // For an unknown path both output strings keep what the caller put in them.
    void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) override {
        calls.push_back("GetAbPathAndAssetNameByPath " + path);
        auto it = names.find(path);
        if (it != names.end()) std::tie(abPath, assetName) = it->second;
    }
    bool HasFile(const std::string& path) override {
        calls.push_back("HasFile " + path);
        return objects.count(path) > 0;
    }

private:
    template <typename F>
    void Request(const char* operation, const std::string& path, bool sync, F answer) {
        calls.push_back(std::string(operation) + " " + path + (sync ? " sync" : " async"));
        // Thrown after the call is recorded and before any answer, so a failing request shows in
        // calls and its callback is not run.
        if (failing.count(path)) throw std::runtime_error("broken request " + path);
        if (!sync && asyncNextFrame)
            Platform::MainThreadQueue::Post(std::move(answer));
        else
            answer();
    }
};

// Every static of the asset layer as a fresh process has it.
inline void ResetAssetLayer() {
    AssetManager::m_ins = {};
    AssetManager::USEREMOTEASSET = false;
    ResourceManager::INSTANCE.reset();
    ResourceManager::IS_BUNDLE = false;
    ResourceManager::IS_BUNDLE_MD5 = false;
    ResourceManager::LOAD_DELAY = 0;
    ResourceManager::SHOW_LOG = false;
    ResourceManager::BundleBackEnd = nullptr;
    // The factory set by InstallRecorder holds a shared pointer to the recorder; clearing it lets
    // go of that share.
    ResourceManager::ResourcesBackEnd = nullptr;
    AbManager::RESROOT.clear();
    AbManager::RESROOTZIP.clear();
    AbManager::m_ins = {};
    AbManager::LoadImpl = nullptr;
    AbManager::LoadTextImpl = nullptr;
    AbManager::GetPatchWithAABFunc = nullptr;
    AbInfo::OnAssetBundleLoaded = nullptr;
    AbInfo::OnAssetBundleLoading = nullptr;
    AbInfo::OnAssetBundleLoadTime = nullptr;
    AbInfo::OnAssetBundleRef = nullptr;
    Platform::Bundle::FaultInjector::Reset();
    ResManager::Instance = {};
    Platform::Resources::FaultInjector::Reset();
    Platform::Resources::UnloadAll();
}

// The facade on a new scene object "Assets", in resources mode, served by a recorder that is
// ready at once.
inline std::shared_ptr<RecordingManageResource> InstallRecorder() {
    auto recorder = std::make_shared<RecordingManageResource>();
    // Set before InitSingleton, so the factory is in place when the facade starts. ready is called
    // inside the factory, so no frame has to pass before the back end is there.
    ResourceManager::ResourcesBackEnd = [recorder](const Platform::Ref<Platform::SceneObject>&, int,
                                                   ResourceManager::BackEndReady ready) { ready(recorder); };
    AssetManager::InitSingleton(Platform::SceneObject::Create("Assets"), 0, nullptr);
    return recorder;
}

struct Fixture : ::testing::Test {
    std::shared_ptr<OrvaneTest::CoreLogCapture> log;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        Platform::Application::Reset();
        ResetAssetLayer();
        // Installed after the resets, so whatever they log stays out of the captured texts.
        log = OrvaneTest::CoreLogCapture::Install();
    }
    void TearDown() override {
        Platform::Player::Reset();
        Platform::Application::Reset();
        ResetAssetLayer();
        // Detaches the test's logger and turns logging off, so neither carries over into the next
        // test.
        OrvaneEngineCore::Log::Init(nullptr);
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
    }
    static void Frames(int n) {
        // Steps of 0.1 s: ten frames make one second.
        for (int i = 0; i < n; ++i) Platform::Player::Step(0.1);
    }
    // How many captured texts contain `part`.
    int Texts(const std::string& part) const {
        int n = 0;
        // Adds 1 per matching text, even when part occurs in it more than once.
        for (const auto& t : log->Texts()) n += t.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace AssetTest
