#pragma once
// Shared by the downloader tests: a content folder served by the dev server, files with known
// bytes, and the main-thread poll the SDK's HTTP client runs each frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Root/sdk/Update/DownloadManager.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "apps/devserver/DevServer.h"

namespace DownloadTest {

namespace fs = std::filesystem;
using VornSpace::DownloadBean;
using VornSpace::DownloadManager;
using VornSpace::DownloadTask;

inline std::string Md5OfFile(const std::string& path) {
    std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("md5sum");
    char buf[64] = {};
    size_t n = fread(buf, 1, 32, p);
    int rc = pclose(p);
    if (rc != 0 || n != 32) throw std::runtime_error("md5sum failed for " + path);
    return std::string(buf, 32);
}

inline std::string Bytes(size_t n, int seed) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0xFF);
    }
    return s;
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the caller saw, in order.
struct Outcome {
    std::vector<std::string> events;
    std::optional<std::string> suc;
    std::optional<std::string> error;
    std::vector<std::shared_ptr<DownloadBean>> files;
    std::vector<std::vector<int64_t>> progress;
    int64_t verified = 0;  // the task's count at the end
};

// The SDK HTTP client's per-frame poll of one task, run on this (the main) thread.
class Poller {
public:
    Poller(std::shared_ptr<DownloadTask> task, DownloadManager& manager) : task_(std::move(task)), manager_(manager) {}

    // Starts the task as the client does: run, then one report with zeros.
    void Start() {
        manager_.Download(task_);
        task_->onDownloadIng(0, task_->GetTotalSize(), 0, task_->GetTotalCount(), 0);
    }

    // One frame; true once the outcome is reported.
    bool Frame() {
        if (task_->IsCallbacked()) return true;
        if (task_->isHaveFinishFileOperation()) task_->operationFinishFile();
        if (task_->IsSuc()) {
            // The last worker can verify a file between the check above and this one; success means
            // every file is verified, so announce all that still wait before the outcome.
            while (task_->isHaveFinishFileOperation()) task_->operationFinishFile();
            task_->onDownloadSuc(task_->GetSaveDir());
            task_->SetCallbacked();
            return true;
        }
        if (task_->IsError() || task_->IsWebException()) {
            task_->onDownloadError(task_->GetMsg());
            task_->SetCallbacked();
            return true;
        }
        int64_t size = task_->GetDownloadedSize();
        if (task_->NeedCallback()) {
            task_->onDownloadIng(size, task_->GetTotalSize(), task_->GetDownloadCount(), task_->GetTotalCount(),
                                 std::max<int64_t>(0, task_->GetSpeed()));
            task_->SetLastCallbackSize(size);
            task_->SetLastCallbackTimeStamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
        }
        return false;
    }

    // Frames until reported or the (generous) limit passes.
    bool RunToEnd(std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (Frame()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::shared_ptr<DownloadTask> task_;
    DownloadManager& manager_;
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("vorn-dl-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        content_ = base_ / "content";
        save_ = base_ / "save";
        fs::create_directories(content_);
        fs::create_directories(save_);
        server_ = std::make_unique<DevServer::Server>(DevServer::Options(content_.string()));
        ASSERT_GT(server_->Start(), 0);
    }
    void TearDown() override {
        server_.reset();
        DownloadManager::SetFileHasher(nullptr);
        fs::remove_all(base_);
    }

    // Puts a file on the server; returns a bean for it under the save folder.
    std::shared_ptr<DownloadBean> Serve(const std::string& name, const std::string& bytes) {
        WriteFile(content_ / name, bytes);
        return std::make_shared<DownloadBean>(server_->BaseUrl() + "/" + name, (save_ / name).string(),
                                              Md5OfFile((content_ / name).string()), name,
                                              static_cast<int64_t>(bytes.size()), 3);
    }

    std::shared_ptr<DownloadTask> Task(std::vector<std::shared_ptr<DownloadBean>> beans, Outcome& out, int threads = 5) {
        return std::make_shared<DownloadTask>(
            "", save_.string(), std::move(beans),
            [&out](const std::string& dir) {
                out.events.push_back("suc");
                out.suc = dir;
            },
            [&out](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) { out.progress.push_back({a, b, c, d, e}); },
            [&out](const std::string& msg) {
                out.events.push_back("error");
                out.error = msg;
            },
            [&out](std::shared_ptr<DownloadBean> bean) { out.files.push_back(bean); }, threads);
    }

    // Runs a task to its outcome with a fresh manager.
    Outcome RunTask(std::vector<std::shared_ptr<DownloadBean>> beans, int threads = 5,
                    std::function<void(DownloadManager&)> configure = {}) {
        Outcome out;
        auto task = Task(std::move(beans), out, threads);
        DownloadManager manager;
        if (configure) configure(manager);
        Poller poller(task, manager);
        poller.Start();
        EXPECT_TRUE(poller.RunToEnd()) << "no outcome";
        out.verified = task->GetDownloadCount();
        return out;
    }

    fs::path base_, content_, save_;
    std::unique_ptr<DevServer::Server> server_;
};

}  // namespace DownloadTest
