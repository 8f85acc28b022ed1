#pragma once
// Where a transport download puts its bytes. The handler calls one saver from one thread at a
// time, once per attempt and in this order: Initialize (main thread), Write for every chunk (the
// transfer thread), at the end DownloadCompleted(true) to keep the data, DownloadCompleted(false)
// to drop it, or neither to keep it for resuming, then Release. Savers take no lock and raise the
// platform's file errors unchanged.
#include <cstdint>
#include <vector>

namespace Remotepackage {

class DownloadFileSaver {
public:
    virtual ~DownloadFileSaver() = default;

    // With `readCache`, keep what is saved and report its length; without, start empty, report 0.
    virtual void Initialize(bool readCache, int64_t& cacheLength) = 0;
    // Lets go of open resources at the end of an attempt.
    virtual void Release() = 0;
    // The data is complete (kept) or is to be dropped.
    virtual void DownloadCompleted(bool isSuccess) = 0;
    // No saver does anything with it, and the transport never calls it.
    virtual void SetCacheLength(int64_t length) = 0;
    // Appends `length` bytes of `buffer` from `position` (ArgumentOutOfRangeException when they
    // do not lie inside it).
    virtual void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) = 0;

protected:
    static void CheckRange(const std::vector<uint8_t>& buffer, int32_t position, int32_t length);
};

}  // namespace Remotepackage
