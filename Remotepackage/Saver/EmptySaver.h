#pragma once
// Keeps nothing: a download whose bytes only pass through (counted, checked by a receiver).
#include "Remotepackage/Saver/DownloadFileSaver.h"

namespace Remotepackage {

class EmptySaver : public DownloadFileSaver {
public:
    void Initialize(bool, int64_t& cacheLength) override { cacheLength = 0; }
    void Release() override {}
    void DownloadCompleted(bool) override {}
    void SetCacheLength(int64_t) override {}
    void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) override {
        CheckRange(buffer, position, length);
    }
};

}  // namespace Remotepackage
