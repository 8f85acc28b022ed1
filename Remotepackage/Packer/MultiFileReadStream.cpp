/*
 * Presents a list of files as one run of bytes. InitStream gives each file the global offset where
 * it starts; for a read, GetRealPostion turns the read point into a file and an offset inside it,
 * and GetFileStream opens that file or reuses the open one. Read repeats those two steps until the
 * count is met or the data ends. At most one file is open at a time, and setting the position
 * touches no file.
 */
#include "Remotepackage/Packer/MultiFileReadStream.h"

#include <cerrno>
#include <set>

#include "Platform/IO/Files.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

namespace {

constexpr char kBelowZero[] = "读取位置不应小于0";
constexpr char kPastEnd[] = "读取位置超过所有文件的大小";
constexpr char kNoWrite[] = "当前多文件流禁止写入";

std::vector<std::string> Paths(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& f : files) paths.push_back(f.second);
    return paths;
}

}  // namespace

MultiFileReadStream::MultiFileReadStream(const std::vector<std::pair<std::string, std::string>>& files) {
    InitStream(files, true);
}

MultiFileReadStream::MultiFileReadStream(const std::vector<std::string>& files, bool autoRead) {
    InitStream(files, autoRead);
}

void MultiFileReadStream::InitStream(const std::vector<std::pair<std::string, std::string>>& files, bool autoRead) {
    InitStream(Paths(files), autoRead);
}

// Files of 10, 0 and 5 bytes get the starts 0, 10 and 10, and totalLength becomes 15.
void MultiFileReadStream::InitStream(const std::vector<std::string>& files, bool autoRead) {
    totalLength = 0;
    filePosList.clear();
    std::set<std::string> seen;
    for (const auto& path : files) {
        std::string error;
        if (!seen.insert(path).second) error = "文件列表中有重复文件";
        else if (!Platform::Files::FileExists(path)) error = "文件不存在 " + path;
        if (!error.empty()) {
            filePosList.clear();
            totalLength = 0;
            throw RemotePackageException(error);
        }
        filePosList.emplace_back(path, totalLength);
        totalLength += Platform::Files::Size(path);
    }
    // Set last, so a refused list leaves the old value in place.
    autoReadNextFile = autoRead;
}

void MultiFileReadStream::CheckPoint(int64_t pos) const {
    if (pos < 0) throw RemotePackageException(kBelowZero);
    if (pos > totalLength) throw RemotePackageException(kPastEnd);
}

void MultiFileReadStream::Position(int64_t value) {
    CheckPoint(value);
    position = value;
}

// A file holds pos when the next file starts past it; the last file takes whatever remains, the
// end position included. With starts 0, 10 and 10, pos 9 is offset 9 of the first file and pos 10
// is offset 0 of the third. The search runs forward, so startIdx must not lie beyond the wanted
// file.
MultiFileReadStream::RealPosition MultiFileReadStream::GetRealPostion(size_t startIdx, int64_t pos) const {
    CheckPoint(pos);
    for (size_t i = startIdx; i < filePosList.size(); ++i) {
        if (i + 1 == filePosList.size() || filePosList[i + 1].second > pos)
            return {i, filePosList[i].first, pos - filePosList[i].second};
    }
    throw RemotePackageException("因未知原因无法正常获取position在文件中的具体位置");
}

Platform::FileStream& MultiFileReadStream::GetFileStream(const std::string& fileName, int64_t filePos) {
    if (!nowFileStream || streamFileName != fileName) {
        if (nowFileStream) nowFileStream->Close();
        nowFileStream.reset();
        streamFileName.clear();
        if (!Platform::Files::FileExists(fileName)) throw RemotePackageException("文件不存在" + fileName);
        nowFileStream = std::make_unique<Platform::FileStream>(fileName, Platform::FileStreamMode::Read);
        streamFileName = fileName;
    }
    // Set on each call, because the read point may have been moved since the last read.
    nowFileStream->Position(filePos);
    return *nowFileStream;
}

int64_t MultiFileReadStream::Read(std::span<uint8_t> buffer, int64_t offset, int64_t count) {
    if (closed_) throw Platform::IoError(EBADF, "", "the multi-file stream is closed");
    CheckPoint(position);
    if (count < 0) throw RemotePackageException("读取数量不应小于0");
    // Subtracting once offset is known to fit avoids the overflow that adding offset and count
    // could cause.
    if (offset < 0 || static_cast<uint64_t>(offset) > buffer.size() ||
        static_cast<uint64_t>(count) > buffer.size() - static_cast<uint64_t>(offset))
        throw ArgumentOutOfRangeException("offset", "offset + count is past the buffer");
    int64_t done = 0;
    int64_t wanted = count;
    size_t entry = 0;
    // With files of 10, 0 and 5 bytes, a read of 6 from position 8 takes 2 bytes from the first
    // file, then 4 from the third. Without autoReadNextFile it returns after the first pass with
    // 2.
    for (;;) {
        RealPosition at = GetRealPostion(entry, position);
        const int64_t fileEnd =
            at.index + 1 < filePosList.size() ? filePosList[at.index + 1].second : totalLength;
        const int64_t inFile = std::min(wanted, fileEnd - position);
        int64_t got = 0;
        if (inFile > 0) {
            Platform::FileStream& file = GetFileStream(at.path, at.offset);
            got = static_cast<int64_t>(file.Read(buffer.data() + offset + done, static_cast<size_t>(inFile)));
            // Bytes were still due here, so the file is shorter than when it was listed. Without
            // the throw, the loop would retry the same position forever.
            if (got == 0)
                throw Platform::IoError(EIO, at.path, "file " + at.path + " ends before its length of " +
                                                          std::to_string(fileEnd - filePosList[at.index].second) +
                                                          " bytes");
        }
        position += got;
        done += got;
        if (done >= count) return count;
        wanted -= got;
        if (wanted <= 0 || !autoReadNextFile || position >= totalLength) return done;
        entry = at.index;
    }
}

size_t MultiFileReadStream::Read(void* buffer, size_t count) {
    return static_cast<size_t>(Read(std::span<uint8_t>(static_cast<uint8_t*>(buffer), count), 0,
                                    static_cast<int64_t>(count)));
}

int64_t MultiFileReadStream::Seek(int64_t, Platform::SeekOrigin) {
    throw RemotePackageException("该流禁止定位,需指定位置请直接设置Position");
}

void MultiFileReadStream::SetLength(int64_t) { throw RemotePackageException(kNoWrite); }
void MultiFileReadStream::Write(const void*, size_t) { throw RemotePackageException(kNoWrite); }
void MultiFileReadStream::Flush() { throw RemotePackageException(kNoWrite); }

void MultiFileReadStream::Close() {
    if (nowFileStream) nowFileStream->Close();
    nowFileStream.reset();
    streamFileName.clear();
    filePosList.clear();
    totalLength = 0;
    position = 0;
    // InitStream does not clear this flag, so a closed stream refuses reads even with a new list.
    closed_ = true;
}

}  // namespace Remotepackage
