/*
 * Holds the running account of one download: bytes, files, web errors, outcome flags and the
 * finished files not yet handed over. Adding files is what turns the task successful, while the
 * byte counter feeds both the progress test and the speed. A reporter asks NeedCallback, takes
 * GetSpeed and only then stores the new last-callback size and time, since both methods measure
 * from those two values and neither moves them.
 */
#include "Root/sdk/Update/DownloadTask.h"

#include <chrono>
#include <cmath>
#include <numeric>

#include "Root/sdk/Base/Exceptions.h"

namespace VornSpace {

namespace {

// Wall-clock time, which can be set back between two calls, so the difference of two readings may
// be zero or negative.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SumSizes(const std::vector<std::shared_ptr<DownloadBean>>& beans) {
    int64_t total = 0;
    for (const auto& b : beans)
        if (b) total += b->size;
    return total;
}

}  // namespace

// Members are initialised in the header's declaration order, where downloadBeanList comes before
// totalSize and totalCount. Both therefore read the filled member; the parameter has been moved
// from by then.
DownloadTask::DownloadTask(std::string taskId_, std::string saveDir_,
                           std::vector<std::shared_ptr<DownloadBean>> downloadBeanList_, OnDownloadSuc onDownloadSuc_,
                           OnDownloadIng onDownloadIng_, OnDownloadError onDownloadError_,
                           OnDownloadFileSuc onDownloadFileSuc_, int maxThreadCount_)
    : taskId(std::move(taskId_)),
      onDownloadSuc(std::move(onDownloadSuc_)),
      onDownloadIng(std::move(onDownloadIng_)),
      onDownloadError(std::move(onDownloadError_)),
      onDownloadFileSuc(std::move(onDownloadFileSuc_)),
      downloadBeanList(std::move(downloadBeanList_)),
      maxThreadCount(maxThreadCount_),
      saveDir(std::move(saveDir_)),
      totalSize(SumSizes(downloadBeanList)),
      totalCount(static_cast<int>(downloadBeanList.size())) {
    // The members are tested because the parameters have already been moved from.
    if (!onDownloadSuc) throw ArgumentNullException("onDownloadSuc");
    if (!onDownloadIng) throw ArgumentNullException("onDownloadIng");
    if (!onDownloadError) throw ArgumentNullException("onDownloadError");
}

// With three files, the third call with count 1 reaches 3 >= 3 and sets success. The lock is held
// until the bean is queued as well, so a thread that sees the success flag also finds the last
// file in the list. A null bean is counted but not queued.
void DownloadTask::AddFileCount(int count, std::shared_ptr<DownloadBean> bean) {
    std::lock_guard lock(obj);
    downloadedCount += count;
    if (downloadedCount >= totalCount) SetSuc(true);
    if (bean) downSuccessList.push_back(std::move(bean));
}

void DownloadTask::AddDownloadSize(int64_t size) {
    std::lock_guard lock(obj);
    downloadedSize += size;
}

void DownloadTask::ReduceDownloadSize(int64_t size) {
    std::lock_guard lock(obj);
    downloadedSize = std::max<int64_t>(0, downloadedSize - size);
}

void DownloadTask::AddWebExceptionCount(int count) {
    std::lock_guard lock(obj);
    webExceptionCount += count;
}

bool DownloadTask::IsWebException() const {
    std::lock_guard lock(obj);
    return webExceptionCount > kMaxWebErrors;
}

// Only the reported figure is capped: 1,200 bytes counted against a total of 1,000 read as 1,000,
// while NeedCallback and GetSpeed work on the raw counter.
int64_t DownloadTask::GetDownloadedSize() const {
    std::lock_guard lock(obj);
    return std::min(downloadedSize, totalSize);
}

int64_t DownloadTask::GetDownloadCount() const {
    std::lock_guard lock(obj);
    return downloadedCount;
}

int64_t DownloadTask::GetTotalCount() const {
    std::lock_guard lock(obj);
    return totalCount;
}

void DownloadTask::SetSuc(bool state) {
    std::lock_guard lock(obj);
    isSuc = state;
}
void DownloadTask::SetError(bool state) {
    std::lock_guard lock(obj);
    isError = state;
}
void DownloadTask::SetStop(bool state) {
    std::lock_guard lock(obj);
    isStop = state;
}
void DownloadTask::SetMsg(const std::string& text) {
    std::lock_guard lock(obj);
    msg = text;
}
void DownloadTask::SetCallbacked() {
    std::lock_guard lock(obj);
    callbacked = true;
}
bool DownloadTask::IsSuc() const {
    std::lock_guard lock(obj);
    return isSuc;
}
bool DownloadTask::IsError() const {
    std::lock_guard lock(obj);
    return isError;
}
bool DownloadTask::IsStop() const {
    std::lock_guard lock(obj);
    return isStop;
}
std::string DownloadTask::GetMsg() const {
    std::lock_guard lock(obj);
    return msg;
}
bool DownloadTask::IsCallbacked() const {
    std::lock_guard lock(obj);
    return callbacked;
}
void DownloadTask::SetDownloadType(int type) {
    std::lock_guard lock(obj);
    downloadType = type;
}
int DownloadTask::GetDownloadType() const {
    std::lock_guard lock(obj);
    return downloadType;
}

int64_t DownloadTask::GetLastCallbackSize() const {
    std::lock_guard lock(obj);
    return lastCallbackSize;
}
void DownloadTask::SetLastCallbackSize(int64_t size) {
    std::lock_guard lock(obj);
    lastCallbackSize = size;
}
int64_t DownloadTask::GetLastCallbackTimeStamp() const {
    std::lock_guard lock(obj);
    return lastCallbackTimeStamp;
}
void DownloadTask::SetLastCallbackTimeStamp(int64_t time) {
    std::lock_guard lock(obj);
    lastCallbackTimeStamp = time;
}

bool DownloadTask::NeedCallback() const { return NeedCallback(NowMs()); }

// For a total of 100,000,000 bytes the share is 50,000: growth of 60,000 since the last report is
// due at once, growth of 40,000 waits for the time rule.
bool DownloadTask::NeedCallback(int64_t nowMs) const {
    std::lock_guard lock(obj);
    // Without a total there is no share to compare: only the time rule applies.
    if (totalSize > 0 &&
        static_cast<float>(downloadedSize - lastCallbackSize) / static_cast<float>(totalSize) > 0.0005f)
        return true;
    // The stamp starts at 0, so with the real clock the first check is due even before any byte
    // has arrived.
    return nowMs - lastCallbackTimeStamp > 1000;
}

int64_t DownloadTask::GetSpeed() { return GetSpeed(NowMs()); }

int64_t DownloadTask::GetSpeed(int64_t nowMs) {
    std::lock_guard lock(obj);
    int64_t interval = nowMs - lastCallbackTimeStamp;
    // Two reports in one millisecond (or a clock step back) give no rate: keep the mean as is.
    if (interval > 0) {
        // 500,000 bytes in 250 ms give 500,000 / 0.25 = 2,000,000 bytes per second.
        float sample = static_cast<float>(downloadedSize - lastCallbackSize) / (static_cast<float>(interval) / 1000.0f);
        // The oldest sample sits at the back and leaves before the new one enters, which holds the
        // window at 100.
        if (speeds.size() >= 100) speeds.pop_back();
        speeds.push_front(std::isfinite(sample) ? static_cast<int64_t>(sample) : 0);
    }
    // No sample yet means no mean, and dividing by the size would divide by zero.
    if (speeds.empty()) return 0;
    return std::accumulate(speeds.begin(), speeds.end(), int64_t{0}) / static_cast<int64_t>(speeds.size());
}

bool DownloadTask::isHaveFinishFileOperation() const {
    std::lock_guard lock(obj);
    return !downSuccessList.empty();
}

// Hands over one file per call. The callback runs with the lock held, so workers updating counters
// wait until it returns; the callback itself may still call the task, as the lock is re-entrant.
// The entry is removed only afterwards, so it stays queued if the callback throws.
void DownloadTask::operationFinishFile() {
    std::lock_guard lock(obj);
    if (downSuccessList.empty()) return;
    // Taken off also without a receiver: the poll drains the list until it is empty.
    if (onDownloadFileSuc) onDownloadFileSuc(downSuccessList.front());
    downSuccessList.pop_front();
}

}  // namespace VornSpace
