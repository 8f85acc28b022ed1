#include "Remotepackage/Saver/DiskFileSaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/IO/Files.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

namespace fs = std::filesystem;
using Platform::FileStream;
using Platform::FileStreamMode;
using Platform::Files;

namespace {

void MakeFolderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    if (!folder.empty() && !Files::DirectoryExists(folder)) Files::CreateDirectories(folder);
}

// A rename lasts through a power cut only once its folder is on the disk too.
void SyncFolderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

DiskFileSaver::DiskFileSaver(const std::string& path) {
    if (path.empty()) throw ArgumentException("finalFilePath");
    finalFilePath = path;
    tempFilePath = path + ".cache";
}

void DiskFileSaver::Initialize(bool readCache, int64_t& cacheLength) {
    MakeFolderOf(tempFilePath);
    if (readCache) {
        if (!fileStream || !fileStream->CanSeek() || !SamePath(fileStream->Name(), tempFilePath))
            fileStream = std::make_unique<FileStream>(tempFilePath, FileStreamMode::OpenOrCreate);
        cacheLength = fileStream->Length();
        fileStream->Seek(0, Platform::SeekOrigin::End);
        return;
    }
    fileStream.reset();
    if (Files::FileExists(tempFilePath)) Files::Delete(tempFilePath);
    fileStream = std::make_unique<FileStream>(tempFilePath, FileStreamMode::Create);
    cacheLength = 0;
}

void DiskFileSaver::Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) {
    CheckRange(buffer, position, length);
    if (!fileStream || !fileStream->CanWrite()) return;
    fileStream->Write(buffer.data() + position, static_cast<size_t>(length));
}

void DiskFileSaver::DownloadCompleted(bool isSuccess) {
    std::unique_ptr<FileStream> stream = std::move(fileStream);
    if (!isSuccess) {
        stream.reset();  // the file goes: a failed close of it loses nothing
        Files::Delete(tempFilePath);
        return;
    }
    if (stream && stream->CanWrite()) {
        stream->Flush(true);
        stream->Close();
    } else if (Files::FileExists(tempFilePath)) {
        FileStream(tempFilePath, FileStreamMode::Read).Flush(true);
    }
    MakeFolderOf(finalFilePath);
    // The rename replaces a file at the final path in one step: no moment without one.
    Files::Move(tempFilePath, finalFilePath);
    SyncFolderOf(finalFilePath);
}

void DiskFileSaver::Release() {
    std::unique_ptr<FileStream> stream = std::move(fileStream);
    if (stream) stream->Close();
}

}  // namespace Remotepackage
