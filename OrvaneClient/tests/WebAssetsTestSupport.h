#pragma once
// The extra-file downloader's tests: a file server (the dev server on a temporary folder, lists
// written by python3 with md5sum's digests), a downloader made against it, results gathered
// from pool threads, and frames stepped until something holds.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneClient/WebAssets/URLAssetManager.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/ThreadPool.h"
#include "apps/devserver/DevServer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace WebAssetsTest {

namespace fs = std::filesystem;
using namespace OrvaneURLAssetManager;

inline std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string ReadText(const fs::path& p) { return Text(OrvaneTest::ReadFile(p)); }

inline void WriteText(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    OrvaneTest::WriteFile(p, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline std::string Random(size_t n, uint32_t seed) { return Text(OrvaneTest::RandomBytes(n, seed)); }

// Results as they come, from any thread.
class Results {
public:
    LoadCallback Callback() {
        return LoadCallback(this, "Results", [this](const LoadResult& r) {
            std::lock_guard<std::mutex> l(lock_);
            got_.push_back(r);
            wake_.notify_all();
        });
    }
    std::vector<LoadResult> All() const {
        std::lock_guard<std::mutex> l(lock_);
        return got_;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> l(lock_);
        return got_.size();
    }
    LoadResult Last() const {
        std::lock_guard<std::mutex> l(lock_);
        return got_.empty() ? LoadResult{} : got_.back();
    }

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<LoadResult> got_;
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = OrvaneTest::FindProgram("python3");
        if (python_.empty() || OrvaneTest::FindProgram("md5sum").empty()) {
            if (OrvaneTest::PeersRequired()) FAIL() << "peer program missing: python3 or md5sum";
            GTEST_SKIP() << "peer program missing: python3 or md5sum";
        }
        base_ = fs::temp_directory_path() / ("webassets-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        server_root_ = base_ / "server";
        fs::create_directories(server_root_);
        Platform::Player::Reset();
        Platform::Application::persistentDataPath((base_ / "data").string());
        Platform::Application::identifier("com.orvane.test");
        URLAssetManager::ResetStatics();
        local_ = URLAssetManager::AppPath;
        // The pause after each chunk stays on (it is what lets a test catch a transfer mid-way),
        // but short.
        URLAssetManager::SetLimits({4000, 4000, 1});
        server_ = std::make_unique<DevServer::Server>(DevServer::Options(server_root_.string()));
        ASSERT_GT(server_->Start(), 0);
    }

    void TearDown() override {
        Platform::FaultInjector::Reset();
        if (auto m = URLAssetManager::instens) Platform::DestroyNow(m->gameObject());
        Platform::Player::Reset();
        if (server_) server_->Stop();
        // Transfers of the destroyed downloader end on their own; let them before the folder goes.
        auto& pool = Platform::ThreadPool::Global();
        for (int i = 0; i < 500 && (pool.BusyCount() > 0 || pool.PendingCount() > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server_.reset();
        URLAssetManager::ResetStatics();
        Platform::Application::Reset();
        if (!base_.empty()) fs::remove_all(base_);
    }

    // Files on the server (names relative to its root), then its lists.
    void Serve(const std::string& name, const std::string& bytes) { WriteText(server_root_ / name, bytes); }
    void Lists(const Platform::Json& spec) {
        fs::path specFile = base_ / "spec.json";
        WriteText(specFile, spec.dump());
        int status = -1;
        OrvaneTest::Run(OrvaneTest::Quote(python_) + " " +
                            OrvaneTest::Quote(std::string(ORVANE_TEST_DATA) + "/webassets_server.py") + " " +
                            OrvaneTest::Quote(server_root_.string()) + " < " + OrvaneTest::Quote(specFile.string()),
                        &status);
        ASSERT_EQ(status, 0) << "the lists were not written";
    }

    // The downloader against the server; the creation's outcome.
    LoadStatus::state Create(const std::string& version = "v1") {
        LoadStatus::state outcome = LoadStatus::LOADING;
        URLAssetManager::createURLAssetManager(server_->BaseUrl() + "/", version,
                                               CreateCallback([&](LoadStatus::state s, Platform::Ref<Platform::SceneObject> o) {
                                                   outcome = s;
                                                   object_ = o;
                                               }));
        manager_ = URLAssetManager::instens.get();
        return outcome;
    }

    // Frames (~60 a second) until `done` holds; false when `seconds` pass first.
    bool StepUntil(const std::function<bool()>& done, double seconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Platform::Player::Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Frames for a while, for what must not happen.
    void StepFor(double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            Platform::Player::Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    size_t RequestsFor(const std::string& name) const { return server_->RequestsFor("/" + name).size(); }

    // Every temporary file left under the local folder.
    std::vector<std::string> Temps() const {
        std::vector<std::string> out;
        for (const auto& f : Platform::Files::List(local_, true))
            if (f.ends_with(".temp")) out.push_back(f);
        return out;
    }

    std::string python_;
    fs::path base_, server_root_;
    std::string local_;
    std::unique_ptr<DevServer::Server> server_;
    URLAssetManager* manager_ = nullptr;
    Platform::Ref<Platform::SceneObject> object_;
};

}  // namespace WebAssetsTest
