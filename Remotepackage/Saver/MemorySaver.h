#pragma once
// Keeps the bytes in memory. Release lets the stream go but keeps a copy of its last content, so
// Bytes and Text still answer after the download has ended; the next Initialize starts empty.
#include <memory>
#include <string>
#include <vector>

#include "Platform/IO/MemoryStream.h"
#include "Remotepackage/Saver/DownloadFileSaver.h"

namespace Remotepackage {

class MemorySaver : public DownloadFileSaver {
public:
    MemorySaver() = default;

    void Initialize(bool readCache, int64_t& cacheLength) override;
    void Release() override;
    // Not a success: the stream is emptied.
    void DownloadCompleted(bool isSuccess) override;
    void SetCacheLength(int64_t) override {}
    void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) override;

    // A copy of the content: the stream's while one is held, else what it held at Release.
    std::vector<uint8_t> Bytes() const;
    // The content as UTF-8 text (a bad sequence becomes U+FFFD).
    std::string Text() const;

private:
    std::unique_ptr<Platform::MemoryStream> memoryStream;
    std::vector<uint8_t> released;
};

}  // namespace Remotepackage
