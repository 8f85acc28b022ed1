#include "Root/sdk/Update/DownloadManager.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Text/Strings.h"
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

// One worker's transfer buffer: a small file is one read and one write, a large one few calls.
constexpr size_t kBufferSize = 128 * 1024;

std::mutex g_hasherLock;
DownloadManager::FileHasher g_hasher;

std::mutex g_limitsLock;
DownloadManager::Limits g_limits;

std::string HashFile(const std::string& path) {
    DownloadManager::FileHasher hasher;
    {
        std::lock_guard lock(g_hasherLock);
        hasher = g_hasher;
    }
    return hasher ? hasher(path) : VornUtils::GetMD5HashFromFile(path, false);
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A server-named path as a log line or message may show it.
std::string Printable(const std::string& path) { return Platform::SafePath::Printable(path); }

// Where a bean's file lies: the folder it is opened beneath, the path below it, and both
// joined (the file's key). "\" reads as "/"; with a save folder the file must lie inside it, so a
// server-named file can never land elsewhere.
struct Place {
    std::string root;
    std::string relative;
    std::string path;
};

Place CheckedPlace(const std::string& saveDir, const std::string& localPath) {
    std::string path = Slashes(localPath);
    std::string why;
    if (saveDir.empty()) {
        // No folder to hold it to: still refuse what could climb out of wherever it points; the
        // folder named is the caller's, the file's own name is opened beneath it.
        std::string relative = path;
        while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
        if (!Platform::SafePath::IsSafeRelative(relative, &why)) throw IOException(why + ": " + Printable(localPath));
        fs::path p(path);
        if (p.filename().empty()) throw IOException("no file name: " + Printable(localPath));
        return {p.parent_path().string(), p.filename().string(), path};
    }
    std::string root = Slashes(saveDir);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (path.rfind(root + "/", 0) != 0) throw IOException("local path outside the save folder: " + Printable(localPath));
    std::string relative = path.substr(root.size() + 1);
    if (!Platform::SafePath::IsSafeRelative(relative, &why)) throw IOException(why + ": " + Printable(localPath));
    relative = fs::path(relative).lexically_normal().generic_string();
    return {root, relative, root + "/" + relative};
}

// The duplicate key of a path: the checked form when there is one, else the text.
std::string PathKey(const std::string& saveDir, const std::string& localPath) {
    try {
        return CheckedPlace(saveDir, localPath).path;
    } catch (const std::exception&) {
        return localPath;
    }
}

// Opens the bean's file for writing in place; `existed` tells whether it was there before.
Platform::FileHandle OpenBeanFile(const Place& place, bool& existed) {
    try {
        existed = false;
        return Platform::Files::OpenBeneath(place.root, place.relative, Platform::OpenMode::CreateNew);
    } catch (const Platform::IoError& e) {
        if (e.errorNumber() != EEXIST) throw;
    }
    existed = true;
    return Platform::Files::OpenBeneath(place.root, place.relative, Platform::OpenMode::Write);
}

// A body that runs past the size the file may have.
class TooLongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// One run of a task: everything the workers share, kept alive by them.
struct DownloadManager::Run {
    std::shared_ptr<DownloadTask> task;
    HttpClient::Timeouts timeouts;
    int64_t maxUnknownSize = kDefaultMaxUnknownSize;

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

    // Under task->obj: the files being fetched now, for the deadline's message, the tries each
    // file has had, and the workers still running.
    std::multiset<std::string> inFlight;
    struct Tries {
        int web = 0;
        int allowed = -1;  // the bean's retries before its first other error or failed check
    };
    std::map<std::string, Tries> tries;
    int workersLeft = 0;

    // The deadline's watcher waits here; it ends once the run stops, succeeds or has no worker.
    std::chrono::milliseconds deadline{0};
    std::chrono::steady_clock::time_point started;
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchEnd = false;

    void EndWatch() {
        {
            std::lock_guard lock(watchLock);
            watchEnd = true;
        }
        watchWake.notify_all();
    }
    void Watch();
    void WorkerEnded() {
        bool last;
        {
            std::lock_guard lock(task->obj);
            last = --workersLeft <= 0;
        }
        if (last) EndWatch();
    }
    std::string Key(const DownloadBean& bean) const { return PathKey(task->GetSaveDir(), bean.localPath); }
    // "retry N of M: <path> <why>", before the bean goes back: web errors count against the
    // task's limit, other errors and failed checks against the bean's own retries.
    void LogRetry(const DownloadBean& bean, bool web, const std::string& why) {
        int n = 0, m = 0;
        {
            std::lock_guard lock(task->obj);
            Tries& t = tries[Key(bean)];
            if (web) {
                n = ++t.web;
                m = DownloadTask::kMaxWebErrors;
            } else {
                if (t.allowed < 0) t.allowed = bean.retryCount;
                m = t.allowed;
                n = m - bean.retryCount + 1;
            }
        }
        Log::w("retry " + std::to_string(n) + " of " + std::to_string(m) + ": " + Printable(bean.localPath) + " " +
               Log::RedactText(why));
    }

    bool IsStopped() {
        std::lock_guard lock(task->obj);
        return isStop;
    }
    void Stop() {
        {
            std::lock_guard lock(task->obj);
            isStop = true;
            queueDropped = true;
            queue.clear();
        }
        EndWatch();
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
    // A bean's file, removed through the folders its walk reached.
    void DeleteFile(const Place& place) {
        std::lock_guard lock(task->obj);
        try {
            Platform::Files::DeleteBeneath(place.root, place.relative);
        } catch (const std::exception& e) {
            Log::e(Printable(place.path) + " " + e.what());
        }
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
        bool all;
        {
            std::lock_guard lock(task->obj);
            task->AddFileCount(1, bean);
            all = task->IsSuc();
            auto it = held.find(key);
            if (it != held.end() && !it->second.empty()) {
                auto next = it->second.front();
                it->second.pop_front();
                if (!queueDropped) queue.push_back(next);
            }
        }
        if (all) EndWatch();
    }

    // A failure outside the web's: spend a retry, or fail the task.
    void OtherError(DownloadBean& bean, int64_t counted, const std::string& why) {
        if (bean.retryCount > 0) {
            LogRetry(bean, false, why);
            --bean.retryCount;
            Requeue(bean);
            task->ReduceDownloadSize(counted);
        } else {
            Fail(Printable(bean.localPath) + " 文件下载异常1");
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
    Place place;
    Platform::FileHandle file;
    int64_t before = 0;     // the file's length before this attempt
    int64_t accounted = 0;  // what this attempt added to the task's downloaded size
    // Folder, existing file, opening: a failure here is an "other error" like one in transfer.
    // The file is opened once, beneath the save folder, and only that descriptor is written.
    // Named while it runs, for the deadline's message.
    struct InFlight {
        Run& run;
        std::string path;
        InFlight(Run& r, std::string p) : run(r), path(std::move(p)) {
            std::lock_guard lock(run.task->obj);
            run.inFlight.insert(path);
        }
        ~InFlight() {
            std::lock_guard lock(run.task->obj);
            run.inFlight.erase(run.inFlight.find(path));
        }
    } named(*this, Printable(bean->localPath));
    try {
        place = CheckedPlace(saveDir, bean->localPath);
        bool complete = false;
        {
            std::lock_guard lock(task->obj);
            bool existed = false;
            file = OpenBeanFile(place, existed);
            if (existed) {
                int64_t length = file.Size();
                if (length > bean->size) file.Truncate(0);
                complete = length == bean->size;
            }
        }
        // A file already at its size is hashed without the task's lock, which the other workers
        // and the poll need meanwhile; no other bean of this path runs until this one ends.
        if (complete) {
            if (Platform::Strings::Lower(HashFile(place.path)) == Platform::Strings::Lower(bean->md5)) {
                file.Close();
                Verified(bean, place.path);
                return;
            }
            file.Truncate(0);
        }
        before = file.Size();
        accounted = before;
        task->AddDownloadSize(accounted);
    } catch (const std::exception& e) {
        Log::e(Printable(bean->localPath) + " " + e.what());
        OtherError(*bean, accounted, e.what());
        return;
    }

    // A stated size bounds the file; without one, the manager's limit does.
    const int64_t limit = bean->size >= 1 ? bean->size : maxUnknownSize;
    int64_t position = before;  // where the next byte goes
    bool wrote = false;         // a write failed: the file goes back to its length before
    enum class End { Done, Stopped, WebError, OtherError } end = End::Done;
    std::string why;  // of a failed attempt
    try {
        Platform::HttpGet request(bean->url);
        if (bean->size >= 1) {
            request.rangeFrom = before;
            request.rangeTo = bean->size;
        }
        client.Open(request);
        if (before > 0 && client.Status() == 200) {
            // The whole body came for a range: the file restarts from its first byte.
            position = 0;
            task->ReduceDownloadSize(before);
            accounted -= before;
        }
        file.Seek(position);
        auto take = [&](size_t n) {
            task->AddDownloadSize(static_cast<int64_t>(n));
            accounted += static_cast<int64_t>(n);
            size_t fits = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), limit - position));
            wrote = true;
            file.Write(buffer.data(), fits);
            wrote = false;
            position += static_cast<int64_t>(fits);
            if (fits < n) throw TooLongError("the body runs past " + std::to_string(limit) + " bytes");
        };
        size_t n = client.Read(buffer.data(), buffer.size());
        while (n > 0) {
            take(n);
            n = client.Read(buffer.data(), buffer.size());
            if (IsStopped()) {
                Log::i("线程" + threadName + "已被停止。");
                task->SetStop(true);
                end = End::Stopped;
                break;
            }
        }
        if (end == End::Done && file.Size() > position) file.Truncate(position);
    } catch (const HttpWebError& e) {
        end = End::WebError;
        why = e.what();
    } catch (const TooLongError& e) {
        Log::e(Printable(bean->localPath) + " " + e.what());
        end = End::WebError;
        why = e.what();
    } catch (const std::exception& e) {
        if (wrote) Log::e(Printable(bean->localPath) + " " + e.what());
        end = End::OtherError;
        why = e.what();
    }
    if (end != End::Done && end != End::Stopped && IsStopped()) {
        // A dying manager aborts transfers: that is a stop, not a failure of the file.
        Log::i("线程" + threadName + "已被停止。");
        task->SetStop(true);
        end = End::Stopped;
    }
    client.Close();
    try {
        // A failed write (a full disk) leaves the file as long as it was before the attempt.
        if (wrote) file.Truncate(before);
        file.Close();
    } catch (const std::exception& e) {
        if (end == End::Done) {
            end = End::OtherError;
            why = e.what();
        }
    }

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
                if (giveUp) Fail(Printable(bean->localPath) + "网络异常");
            }
            if (!giveUp) {
                LogRetry(*bean, true, why);
                Requeue(*bean);
                task->ReduceDownloadSize(accounted);
            }
            return;
        }
        case End::OtherError:
            OtherError(*bean, accounted, why);
            return;
        case End::Done:
            break;
    }
    if (IsStopped()) return;

    std::string failure;
    try {
        if (Platform::Strings::Lower(HashFile(place.path)) == Platform::Strings::Lower(bean->md5)) {
            Verified(bean, place.path);
            return;
        }
        why = "MD5不正确";
        failure = Printable(bean->localPath) + " " + why;
    } catch (const std::exception& e) {
        failure = why = e.what();
    }
    Log::e(failure);
    DeleteFile(place);
    if (bean->retryCount > 0) {
        LogRetry(*bean, false, why);
        --bean->retryCount;
        Requeue(*bean);
        task->ReduceDownloadSize(bean->size);
    } else {
        Fail(failure);
    }
}

void DownloadManager::Run::Watch() {
    {
        std::unique_lock lock(watchLock);
        if (watchWake.wait_until(lock, started + deadline, [&] { return watchEnd; })) return;
    }
    std::string msg;
    {
        std::lock_guard lock(task->obj);
        if (isStop || task->IsSuc()) return;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(deadline.count()) / 1000.0);
        msg = std::string("update deadline of ") + seconds + " s passed: " + std::to_string(task->GetDownloadCount()) +
              " of " + std::to_string(task->GetTotalCount()) + " files verified";
        std::string waiting;
        for (const auto& path : inFlight) waiting += (waiting.empty() ? "" : ", ") + path;
        if (!waiting.empty()) msg += ", waiting for " + waiting;
        Fail(msg);
    }
    Log::e(msg);
    // Stalled reads end now rather than after their own time-outs.
    AbortClients();
}

DownloadManager::DownloadManager() {
    const Limits limits = DefaultLimits();
    timeouts_ = limits.timeouts;
    deadline_ = limits.deadline;
}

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
    if (run_) run_->Stop();
    for (auto& w : watchers_)
        if (w.joinable()) w.join();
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
    // The earlier run is stopped, so its watcher has ended or is ending.
    if (run_) run_->Stop();
    for (auto& w : watchers_)
        if (w.joinable()) w.join();
    watchers_.clear();

    auto run = std::make_shared<Run>();
    run->task = task;
    run->timeouts = timeouts_;
    run->maxUnknownSize = maxUnknownSize_;
    run->deadline = deadline_;
    run->started = std::chrono::steady_clock::now();
    run->workersLeft = maxCount;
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
                Log::e(Printable(bean->localPath) + " 文件已存在列表中");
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
            run->WorkerEnded();
            alive->store(false);
        });
        ths.push_back(std::move(w));
    }
    if (deadline_.count() > 0)
        watchers_.emplace_back([run] {
            pthread_setname_np(pthread_self(), "Deadline");
            run->Watch();
        });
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

void DownloadManager::SetDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

void DownloadManager::SetDefaultLimits(const Limits& limits) {
    std::lock_guard lock(g_limitsLock);
    g_limits = limits;
}

DownloadManager::Limits DownloadManager::DefaultLimits() {
    std::lock_guard lock(g_limitsLock);
    return g_limits;
}

void DownloadManager::SetMaxUnknownSize(int64_t bytes) { maxUnknownSize_ = bytes > 0 ? bytes : kDefaultMaxUnknownSize; }

void DownloadManager::SetFileHasher(FileHasher hasher) {
    std::lock_guard lock(g_hasherLock);
    g_hasher = std::move(hasher);
}

}  // namespace VornSpace
