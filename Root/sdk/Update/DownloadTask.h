#pragma once
// A multi-file download: the files, the caller's callbacks, and the counters the workers change.
// Every counter and flag is read and written under `obj`, a re-entrant lock (AddFileCount sets
// the success flag through SetSuc, which takes it again).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Root/sdk/Update/DownloadBean.h"

namespace VornSpace {

using OnDownloadSuc = std::function<void(const std::string& filePath)>;
using OnDownloadError = std::function<void(const std::string& msg)>;
using OnDownloadIng = std::function<void(int64_t downloadedSize, int64_t totalSize, int64_t downloadCount,
                                         int64_t totalCount, int64_t speed)>;
using OnDownloadFileSuc = std::function<void(std::shared_ptr<DownloadBean> bean)>;

class DownloadTask {
public:
    // The first three callbacks must be given; onDownloadFileSuc may be empty.
    DownloadTask(std::string taskId, std::string saveDir, std::vector<std::shared_ptr<DownloadBean>> downloadBeanList,
                 OnDownloadSuc onDownloadSuc, OnDownloadIng onDownloadIng, OnDownloadError onDownloadError,
                 OnDownloadFileSuc onDownloadFileSuc, int maxThreadCount);

    const std::string taskId;
    const OnDownloadSuc onDownloadSuc;
    const OnDownloadIng onDownloadIng;
    const OnDownloadError onDownloadError;
    const OnDownloadFileSuc onDownloadFileSuc;
    const std::vector<std::shared_ptr<DownloadBean>> downloadBeanList;
    mutable std::recursive_mutex obj;

    // Counters
    void AddFileCount(int count, std::shared_ptr<DownloadBean> bean);
    void AddDownloadSize(int64_t size);
    void ReduceDownloadSize(int64_t size);  // never below 0
    void AddWebExceptionCount(int count);
    bool IsWebException() const;       // more than kMaxWebErrors web errors
    static constexpr int kMaxWebErrors = 30;
    int64_t GetDownloadedSize() const;  // capped at the total size
    int64_t GetDownloadCount() const;
    int64_t GetTotalCount() const;
    int64_t GetTotalSize() const { return totalSize; }
    const std::string& GetSaveDir() const { return saveDir; }
    int GetMaxThreadCount() const { return maxThreadCount; }

    // Flags
    void SetSuc(bool state);
    void SetError(bool state);
    void SetStop(bool state);
    void SetMsg(const std::string& msg);
    void SetCallbacked();
    bool IsSuc() const;
    bool IsError() const;
    bool IsStop() const;
    std::string GetMsg() const;
    bool IsCallbacked() const;
    void SetDownloadType(int type);
    int GetDownloadType() const;

    // Progress reports
    int64_t GetLastCallbackSize() const;
    void SetLastCallbackSize(int64_t size);
    int64_t GetLastCallbackTimeStamp() const;
    void SetLastCallbackTimeStamp(int64_t time);
    // Whether a report is due: growth above 0.0005 of the total, or more than 1 s since the last.
    bool NeedCallback() const;
    bool NeedCallback(int64_t nowMs) const;
    // Takes a speed sample (bytes per second since the last report) and returns the mean of the
    // last 100 samples.
    int64_t GetSpeed();
    int64_t GetSpeed(int64_t nowMs);

    // Verified files waiting for onDownloadFileSuc
    bool isHaveFinishFileOperation() const;
    void operationFinishFile();

private:
    bool isStop = false;
    bool isSuc = false;
    bool isError = false;
    std::string msg;
    bool callbacked = false;
    const int maxThreadCount;
    const std::string saveDir;
    int downloadType = 0;
    std::deque<int64_t> speeds;  // newest first
    const int64_t totalSize;
    int64_t downloadedSize = 0;
    int64_t lastCallbackSize = 0;
    int64_t lastCallbackTimeStamp = 0;
    const int totalCount;
    int downloadedCount = 0;
    int webExceptionCount = 0;
    std::deque<std::shared_ptr<DownloadBean>> downSuccessList;
};

}  // namespace VornSpace
