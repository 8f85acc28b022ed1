#pragma once
// A read-only stream over an ordered list of files, read as if they lay end to end. Lengths are
// taken when the list is built; only the read point moves (set Position; Seek is refused). A file
// that shrank since fails the read with an IoError naming it; bytes a file grew by are not read.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/IO/FileStream.h"
#include "Platform/IO/Stream.h"

namespace Remotepackage {

class MultiFileReadStream final : public Platform::Stream {
public:
    // (name, path) pairs: the paths are read.
    explicit MultiFileReadStream(const std::vector<std::pair<std::string, std::string>>& files);
    explicit MultiFileReadStream(const std::vector<std::string>& files, bool autoReadNextFile = true);

    // Rebuilds the file list, then sets autoReadNextFile; the read point and open file stay.
    // A repeated path ("文件列表中有重复文件") or a missing one ("文件不存在 " + path) leaves no files.
    void InitStream(const std::vector<std::pair<std::string, std::string>>& files, bool autoReadNextFile);
    void InitStream(const std::vector<std::string>& files, bool autoReadNextFile);

    bool CanRead() const override { return !closed_; }
    bool CanSeek() const override { return false; }
    bool CanWrite() const override { return false; }
    int64_t Length() const override { return totalLength; }
    bool AutoReadNextFile() const { return autoReadNextFile; }
    int64_t Position() const override { return position; }
    // 0 to Length inclusive.
    void Position(int64_t value) override;

    // Up to `count` bytes from the read point stored at buffer[offset]; without autoReadNextFile
    // a read stops at the end of the file it starts in. offset + count past the buffer: refused.
    int64_t Read(std::span<uint8_t> buffer, int64_t offset, int64_t count);
    size_t Read(void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
    void SetLength(int64_t value) override;
    void Write(const void* data, size_t count) override;
    void Flush() override;
    void Close() override;

    struct RealPosition {
        size_t index;
        std::string path;
        int64_t offset;  // inside that file
    };
    // The entry holding `pos`, searched from `startIdx`; files of length 0 are passed over.
    RealPosition GetRealPostion(size_t startIdx, int64_t pos) const;
    // The open file when its path is `fileName`, else that file opened; positioned at filePos.
    Platform::FileStream& GetFileStream(const std::string& fileName, int64_t filePos);

private:
    void CheckPoint(int64_t pos) const;

    std::vector<std::pair<std::string, int64_t>> filePosList;
    bool autoReadNextFile = true;
    std::unique_ptr<Platform::FileStream> nowFileStream;
    std::string streamFileName;
    int64_t totalLength = 0;
    int64_t position = 0;
    bool closed_ = false;
};

}  // namespace Remotepackage
