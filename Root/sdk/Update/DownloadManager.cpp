#include "Root/sdk/Update/DownloadManager.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "Platform/IO/SafePath.h"
#include "Platform/Text/ToText.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

namespace fs = std::filesystem;
using Platform::HttpClient;
using Platform::HttpError;
using Platform::HttpWebError;

namespace {

constexpr size_t kBufferSize = 8192;

std::mutex g_hasherLock;
DownloadManager::FileHasher g_hasher;

std::string HashFile(const std::string& path) {
    DownloadManager::FileHasher hasher;
    {
        std::lock_guard lock(g_hasherLock);
        hasher = g_hasher;
    }
    return hasher ? hasher(path) : VornUtils::GetMD5HashFromFile(path, false);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The local path a bean may write: "\" read as "/", and inside the task's save folder when it
// has one, so a server-named file can never land elsewhere.
std::string CheckedLocalPath(const std::string& saveDir, const std::string& localPath) {
    std::string path = Slashes(localPath);
    if (saveDir.empty()) {
        // No folder to hold it to: still refuse what could climb out of wherever it points.
        std::string why;
        std::string relative = path;
        while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
        if (!Platform::SafePath::IsSafeRelative(relative, &why)) throw IOException(why + ": " + localPath);
        return path;
    }
    std::string root = Slashes(saveDir);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (path.rfind(root + "/", 0) != 0) throw IOException("local path outside the save folder: " + localPath);
    std::string relative = path.substr(root.size() + 1);
    std::string why;
    auto joined = Platform::SafePath::Join(root, relative, &why);
    if (!joined) throw IOException(why + ": " + localPath);
    return joined->string();
}

// The duplicate key of a path: the checked form when there is one, else the text.
std::string PathKey(const std::string& saveDir, const std::string& localPath) {
    try {
        return CheckedLocalPath(saveDir, localPath);
    } catch (const std::exception&) {
        return localPath;
    }
}

int64_t FileLength(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(n);
}

}  // namespace

// One run of a task: everything the workers share, kept alive by them.
struct DownloadManager::Run {
    std::shared_ptr<DownloadTask> task;
    HttpClient::Timeouts timeouts;

    // Under task->obj.
    bool isStop = false;
    bool queueDropped = false;
    std::deque<std::shared_ptr<DownloadBean>> queue;
    // Later beans with a path already listed wait here until the earlier one is verified, so
    // two workers never write one file.
    std::map<std::string, std::deque<std::shared_ptr<DownloadBean>>> held;

    // Clients in flight, so a dying manager can end their waits.
    std::mutex clientsLock;
    std::set<HttpClient*> clients;

    bool IsStopped() {
        std::lock_guard lock(task->obj);
        return isStop;
    }
    void Stop() {
        std::lock_guard lock(task->obj);
        isStop = true;
        queueDropped = true;
        queue.clear();
    }
    void AbortClients() {
        std::lock_guard lock(clientsLock);
        for (auto* c : clients) c->Abort();
    }
    void Enqueue(std::shared_ptr<DownloadBean> bean) {
        std::lock_guard lock(task->obj);
        if (!queueDropped) queue.push_back(std::move(bean));
    }
    void Requeue(const DownloadBean& bean) { Enqueue(std::make_shared<DownloadBean>(bean)); }
    std::shared_ptr<DownloadBean> Take() {
        std::lock_guard lock(task->obj);
        if (isStop || queue.empty()) return nullptr;
        auto bean = queue.front();
        queue.pop_front();
        return bean;
    }
    void DeleteFile(const std::string& path) {
        std::lock_guard lock(task->obj);
        std::error_code ec;
        if (fs::exists(path, ec)) fs::remove(path, ec);
    }

    // One lock hold, message first: the poll reads the flag and then the message, and must never
    // see a failure without its text.
    void Fail(const std::string& msg) {
        std::lock_guard lock(task->obj);
        task->SetMsg(msg);
        task->SetError(true);
        task->SetStop(true);
        Stop();
    }

    void Verified(const std::shared_ptr<DownloadBean>& bean, const std::string& key) {
        std::lock_guard lock(task->obj);
        task->AddFileCount(1, bean);
        auto it = held.find(key);
        if (it != held.end() && !it->second.empty()) {
            auto next = it->second.front();
            it->second.pop_front();
            if (!queueDropped) queue.push_back(next);
        }
    }

    // A failure outside the web's: spend a retry, or fail the task.
    void OtherError(DownloadBean& bean, int64_t counted) {
        if (bean.retryCount > 0) {
            --bean.retryCount;
            Requeue(bean);
            task->ReduceDownloadSize(counted);
        } else {
            Fail(bean.localPath + " 文件下载异常1");
        }
    }

    void Job(const std::string& threadName);
    void Process(const std::shared_ptr<DownloadBean>& bean, HttpClient& client, std::vector<char>& buffer,
                 const std::string& threadName);
};

struct DownloadManager::Worker {
    std::string name;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<Run> run;
};

void DownloadManager::Run::Job(const std::string& threadName) {
    HttpClient client(timeouts);
    {
        std::lock_guard lock(clientsLock);
        clients.insert(&client);
    }
    if (IsStopped()) client.Abort();
    std::vector<char> buffer(kBufferSize);
    while (auto bean = Take()) Process(bean, client, buffer, threadName);
    Log::i(threadName + "DownloadJob end");
    std::lock_guard lock(clientsLock);
    clients.erase(&client);
}

void DownloadManager::Run::Process(const std::shared_ptr<DownloadBean>& bean, HttpClient& client,
                                   std::vector<char>& buffer, const std::string& threadName) {
    const std::string saveDir = task->GetSaveDir();
    std::string path;
    FILE* file = nullptr;
    int64_t counted = 0;
    // Folder, existing file, opening: a failure here is an "other error" like one in transfer.
    try {
        path = CheckedLocalPath(saveDir, bean->localPath);
        {
            std::lock_guard lock(task->obj);
            fs::path folder = fs::path(path).parent_path();
            if (!folder.empty() && !fs::exists(folder)) fs::create_directories(folder);
        }
        {
            std::lock_guard lock(task->obj);
            if (fs::exists(path)) {
                int64_t length = FileLength(path);
                if (length > bean->size) {
                    fs::remove(path);
                } else if (length == bean->size) {
                    if (Lower(HashFile(path)) == Lower(bean->md5)) {
                        Verified(bean, path);
                        return;
                    }
                    fs::remove(path);
                }
            }
        }
        file = std::fopen(path.c_str(), "ab");
        if (!file) throw IOException("cannot open " + path);
        counted = FileLength(path);
        task->AddDownloadSize(counted);
    } catch (const std::exception& e) {
        if (file) std::fclose(file);
        Log::e(bean->localPath + " " + e.what());
        OtherError(*bean, counted);
        return;
    }

    enum class End { Done, Stopped, WebError, OtherError } end = End::Done;
    try {
        Platform::HttpGet request(bean->url);
        if (bean->size >= 1) {
            request.rangeFrom = counted;
            request.rangeTo = bean->size;
        }
        client.Open(request);
        size_t n = client.Read(buffer.data(), buffer.size());
        task->AddDownloadSize(static_cast<int64_t>(n));
        while (n > 0) {
            if (std::fwrite(buffer.data(), 1, n, file) != n) throw IOException("cannot write " + path);
            n = client.Read(buffer.data(), buffer.size());
            task->AddDownloadSize(static_cast<int64_t>(n));
            if (IsStopped()) {
                Log::i("线程" + threadName + "已被停止。");
                task->SetStop(true);
                end = End::Stopped;
                break;
            }
        }
    } catch (const HttpWebError&) {
        end = End::WebError;
    } catch (const std::exception&) {
        end = End::OtherError;
    }
    if (end != End::Done && end != End::Stopped && IsStopped()) {
        // A dying manager aborts transfers: that is a stop, not a failure of the file.
        Log::i("线程" + threadName + "已被停止。");
        task->SetStop(true);
        end = End::Stopped;
    }
    client.Close();
    bool closed = std::fclose(file) == 0;
    if (end == End::Done && !closed) end = End::OtherError;

    switch (end) {
        case End::Stopped:
            return;
        case End::WebError: {
            // The count that makes the task give up and its message go together (see Fail).
            bool giveUp;
            {
                std::lock_guard lock(task->obj);
                task->AddWebExceptionCount(1);
                giveUp = task->IsWebException();
                if (giveUp) Fail(bean->localPath + "网络异常");
            }
            if (!giveUp) {
                Requeue(*bean);
                task->ReduceDownloadSize(FileLength(path));
            }
            return;
        }
        case End::OtherError:
            OtherError(*bean, FileLength(path));
            return;
        case End::Done:
            break;
    }
    if (IsStopped()) return;

    std::string failure;
    try {
        if (Lower(HashFile(path)) == Lower(bean->md5)) {
            Verified(bean, path);
            return;
        }
        failure = bean->localPath + " MD5不正确";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    Log::e(failure);
    DeleteFile(path);
    if (bean->retryCount > 0) {
        --bean->retryCount;
        Requeue(*bean);
        task->ReduceDownloadSize(bean->size);
    } else {
        Fail(failure);
    }
}

DownloadManager::DownloadManager() = default;

DownloadManager::~DownloadManager() {
    auto end = [](std::vector<Worker>& workers) {
        for (auto& w : workers) {
            w.run->Stop();
            w.run->AbortClients();
        }
        for (auto& w : workers)
            if (w.thread.joinable()) w.thread.join();
        workers.clear();
    };
    end(ths);
    end(retired_);
}

DownloadManager& DownloadManager::Instance() {
    static DownloadManager instance;
    return instance;
}

void DownloadManager::Download(std::shared_ptr<DownloadTask> task) {
    if (!task) {
        Log::e("任务为空！");
        return;
    }
    if (task->downloadBeanList.empty()) {
        EngineLog::Info("没有需要下载的文件。");
        task->SetSuc(true);
        return;
    }
    // No worker would leave the task unreported; thousands would exhaust the process.
    maxCount = std::clamp(task->GetMaxThreadCount(), kMinThreads, kMaxThreads);

    for (auto& w : ths) {
        bool alive = w.alive->load();
        EngineLog::Info(std::string(alive ? "Running" : "Stopped") + "  " + Platform::ToText(alive));
    }
    for (auto& w : ths) {
        w.run->Stop();
        w.run->AbortClients();
    }
    for (auto& w : ths)
        if (w.thread.joinable()) w.thread.join();
    ths.clear();
    for (auto& w : retired_)
        if (!w.alive->load() && w.thread.joinable()) w.thread.join();
    std::erase_if(retired_, [](const Worker& w) { return !w.thread.joinable(); });

    auto run = std::make_shared<Run>();
    run->task = task;
    run->timeouts = timeouts_;
    task->SetStop(false);
    task->SetSuc(false);
    task->SetError(false);
    task->SetMsg("");
    {
        std::lock_guard lock(task->obj);
        std::set<std::string> seen;
        for (const auto& bean : task->downloadBeanList) {
            if (!bean) continue;
            std::string key = PathKey(task->GetSaveDir(), bean->localPath);
            if (!seen.insert(key).second) {
                Log::e(bean->localPath + " 文件已存在列表中");
                run->held[key].push_back(bean);
            } else {
                run->queue.push_back(bean);
            }
        }
    }
    run_ = run;

    for (int i = 0; i < maxCount; ++i) {
        Worker w;
        w.name = "Thread-" + std::to_string(i);
        w.alive = std::make_shared<std::atomic<bool>>(true);
        w.run = run;
        w.thread = std::thread([run, name = w.name, alive = w.alive] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            run->Job(name);
            alive->store(false);
        });
        ths.push_back(std::move(w));
    }
}

void DownloadManager::StopDownload() {
    if (!run_) return;
    run_->Stop();
    // The workers are not interrupted; they end at their next check. They are joined later.
    for (auto& w : ths) retired_.push_back(std::move(w));
    ths.clear();
}

bool DownloadManager::isStoped() { return run_ && run_->IsStopped(); }

void DownloadManager::AddToQueue(const DownloadBean& bean) {
    if (run_) run_->Requeue(bean);
}

void DownloadManager::DeleteFile(const std::string& filePath) {
    if (run_) run_->DeleteFile(filePath);
    else {
        std::error_code ec;
        fs::remove(filePath, ec);
    }
}

std::shared_ptr<DownloadTask> DownloadManager::GetTask() { return run_ ? run_->task : nullptr; }

void DownloadManager::SetTimeouts(Platform::HttpClient::Timeouts timeouts) { timeouts_ = timeouts; }

void DownloadManager::SetFileHasher(FileHasher hasher) {
    std::lock_guard lock(g_hasherLock);
    g_hasher = std::move(hasher);
}

}  // namespace VornSpace
