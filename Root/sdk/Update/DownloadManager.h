#pragma once
// The update module's bulk downloader: a task's files run on a fixed number of worker threads
// ("Thread-0", "Thread-1", ...) that share one queue, resume partial files with a byte range,
// stream to disk, verify the MD5 and put failed files back while they have retries. Workers
// never call the caller; they change the task's counters and flags under its lock, and the
// HTTP client's per-frame poll reads them on the main thread.
//
// A file is opened once, beneath the save folder without following links (Files::OpenBeneath),
// and never grows past its stated size (or, with none, the largest unknown size): a whole body
// for a range starts the file over, bytes past the size end the attempt as a web error, and a
// failed write (a full disk) leaves the file as it was before the attempt.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/HttpClient.h"
#include "Root/sdk/Update/DownloadTask.h"

namespace VornSpace {

class DownloadManager {
public:
    DownloadManager();
    // Stops the run, ends transfers still in flight and waits for every worker.
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Process-wide manager; the SDK itself uses a fresh one per task.
    static DownloadManager& Instance();

    // Starts a run of the task and returns at once.
    void Download(std::shared_ptr<DownloadTask> task);
    // Asks the workers to end at their next check and drops the queue. No outcome is reported.
    void StopDownload();
    bool isStoped();
    // Appends a copy of the bean to the queue (nothing once the queue is dropped).
    void AddToQueue(const DownloadBean& bean);
    void DeleteFile(const std::string& filePath);
    std::shared_ptr<DownloadTask> GetTask();

    // Time-outs of the workers' requests (answer 15,000 ms, each read 5,000 ms); for tests.
    void SetTimeouts(Platform::HttpClient::Timeouts timeouts);
    // The whole run's limit: once it passes, the task fails with a message naming the files still
    // in flight, and their transfers are ended. 0: none.
    void SetDeadline(std::chrono::milliseconds deadline);
    // What each new manager starts with (the SDK makes one per task, so this is the setting);
    // tests shorten them.
    struct Limits {
        Platform::HttpClient::Timeouts timeouts;
        std::chrono::milliseconds deadline{std::chrono::minutes(10)};
    };
    static void SetDefaultLimits(const Limits& limits);
    static Limits DefaultLimits();
    // The largest file a bean of unknown size (0 or less) may write; 0 or less restores 1 GiB.
    void SetMaxUnknownSize(int64_t bytes);
    static constexpr int64_t kDefaultMaxUnknownSize = int64_t{1} << 30;
    // How a file's MD5 is computed (lower-case hex); an error thrown counts as a failed check.
    using FileHasher = std::function<std::string(const std::string& path)>;
    static void SetFileHasher(FileHasher hasher);  // empty restores the default

    static constexpr int kMinThreads = 1;
    static constexpr int kMaxThreads = 16;

    struct Run;

private:
    struct Worker;
    int maxCount = 5;
    std::shared_ptr<Run> run_;
    std::vector<Worker> ths;
    std::vector<Worker> retired_;
    // One per run with a deadline; each ends as soon as its run stops, succeeds or runs out.
    std::vector<std::thread> watchers_;
    Platform::HttpClient::Timeouts timeouts_;
    std::chrono::milliseconds deadline_{0};
    int64_t maxUnknownSize_ = kDefaultMaxUnknownSize;
};

}  // namespace VornSpace
