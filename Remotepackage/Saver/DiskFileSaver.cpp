/*
 * Holds one stream and its folder's descriptor from Initialize, through the writes, until
 * DownloadCompleted or Release ends the attempt. Both endings first move the stream out of the
 * member, so later writes do nothing. Release keeps the bytes written so far for a later attempt,
 * while DownloadCompleted renames or deletes them.
 */
#include "Remotepackage/Saver/DiskFileSaver.h"

#include <filesystem>

#include "Platform/IO/Files.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

namespace fs = std::filesystem;
using Platform::FileStream;
using Platform::FileStreamMode;
using Platform::Files;
using Platform::OpenMode;

// "/data/a.bin" gives root "/data", relative "a.bin" and the path unchanged; a bare file name
// gives an empty root.
DiskFileSaver::Place DiskFileSaver::Place::Of(const std::string& path) {
    const fs::path p(path);
    return {p.parent_path().string(), p.filename().string(), path};
}

DiskFileSaver::DiskFileSaver(const std::string& root, const std::string& relative) {
    if (relative.empty()) throw ArgumentException("finalFilePath");
    final_ = {root, relative, root + "/" + relative};
    temp_ = {root, relative + ".cache", final_.path + ".cache"};
}

DiskFileSaver::DiskFileSaver(const std::string& path) {
    if (path.empty()) throw ArgumentException("finalFilePath");
    final_ = Place::Of(path);
    temp_ = Place::Of(path + ".cache");
}

void DiskFileSaver::Initialize(bool readCache, int64_t& cacheLength) {
    // An open stream is reused only if it still belongs to the current side file, as TempFilePath
    // may have changed. With 500 bytes there, cacheLength is 500 and the next write follows them.
    if (readCache && fileStream && fileStream->CanSeek() && fileStream->Name() == temp_.path) {
        cacheLength = fileStream->Length();
        fileStream->Seek(0, Platform::SeekOrigin::End);
        return;
    }
    // Closed before the side file is deleted or opened again.
    fileStream.reset();
    std::string name;
    tempDir_ = Files::OpenFolderOf(temp_.root, temp_.relative, true, name);
    if (!readCache) Files::DeleteAt(tempDir_, name);
    fileStream = std::make_unique<FileStream>(Files::OpenAt(tempDir_, name, OpenMode::ReadWrite),
                                              readCache ? FileStreamMode::OpenOrCreate : FileStreamMode::Create, temp_.path);
    cacheLength = fileStream->Length();
    fileStream->Seek(0, Platform::SeekOrigin::End);
}

void DiskFileSaver::Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) {
    CheckRange(buffer, position, length);
    if (!fileStream || !fileStream->CanWrite()) return;
    fileStream->Write(buffer.data() + position, static_cast<size_t>(length));
}

void DiskFileSaver::DownloadCompleted(bool isSuccess) {
    std::unique_ptr<FileStream> stream = std::move(fileStream);
    std::string tempName;
    Platform::FileHandle dir = std::move(tempDir_);
    // After a Release the descriptor is gone, so the folder is opened again.
    if (!dir) dir = Files::OpenFolderOf(temp_.root, temp_.relative, true, tempName);
    else tempName = fs::path(temp_.relative).filename().string();
    if (!isSuccess) {
        stream.reset();  // the file goes: a failed close of it loses nothing
        Files::DeleteAt(dir, tempName);
        return;
    }
    if (stream && stream->CanWrite()) {
        // If the flush or close throws, the rename is not reached and the final file stays as it
        // was.
        stream->Flush(flushOnSuccess_);
        stream->Close();
    } else if (flushOnSuccess_) {
        // Opened again through the same folder: what an earlier attempt wrote reaches the disk.
        try {
            Files::OpenAt(dir, tempName, OpenMode::Read).Sync();
        } catch (const Platform::IoError&) {
        }
    }
    std::string finalName;
    Platform::FileHandle finalDir = Files::OpenFolderOf(final_.root, final_.relative, true, finalName);
    // The rename replaces a file at the final path in one step: no moment without one.
    Files::RenameAt(dir, tempName, finalDir, finalName);
}

void DiskFileSaver::Release() {
    std::unique_ptr<FileStream> stream = std::move(fileStream);
    // Both members are empty before Close, so an error from it leaves no half-open state.
    tempDir_ = Platform::FileHandle();
    if (stream) stream->Close();
}

}  // namespace Remotepackage
