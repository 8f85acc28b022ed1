#include "Platform/IO/FileWriter.h"

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {
[[noreturn]] void FailOpen(int err, const std::filesystem::path& path) {
    throw IoError(err, path.string(), "open " + SafePath::Printable(path.string()) + ": " + std::strerror(err));
}
}  // namespace

FileWriter::FileWriter(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") FailOpen(EISDIR, path);
    // The folder is trusted and must be there; only the file's own name is opened without
    // following a link (OpenBeneath would make a missing folder).
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !Files::DirectoryExists(folder)) FailOpen(ENOENT, path);
    file_ = Files::OpenBeneath(folder, name, OpenMode::Truncate);
}

FileWriter::FileWriter(const std::filesystem::path& root, std::string_view relative)
    : file_(Files::OpenBeneath(root, relative, OpenMode::Truncate)) {}

void FileWriter::Write(const void* data, size_t size) {
    if (!file_) throw IoError(EBADF, "", "write: the file is closed");
    file_.Write(data, size);
    written_ += size;
}

void FileWriter::Flush() {
    if (!file_) throw IoError(EBADF, "", "flush: the file is closed");
    file_.Sync();
}

void FileWriter::Close() { file_.Close(); }

}  // namespace Platform
