/*
 * Reads a file from front to back against a length measured once, when the reader is made. Read
 * does the work: it caps a request at what remains, reads through the FileHandle and advances
 * position_; ReadChunks and ReadToEnd loop over it. The file's own offset and position_ move
 * together and nothing here seeks, so a handle passed in has to stand at its start.
 */
#include "Platform/IO/FileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform {

namespace {
[[noreturn]] void Fail(int err, const std::string& path, const std::string& what) {
    throw IoError(err, path, what + " " + SafePath::Printable(path) + ": " + std::strerror(err));
}
[[noreturn]] void Short(const std::string& path, int64_t have, int64_t want) {
    throw IoError(EIO, path, "read " + SafePath::Printable(path) + ": " + std::to_string(want) + " bytes expected, " +
                                 std::to_string(have) + " there");
}
}  // namespace

FileReader::FileReader(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(errno, path.string(), "open");
    file_ = FileHandle(fd, path.string());
    length_ = file_.Size();
}

FileReader::FileReader(const std::filesystem::path& root, std::string_view relative)
    : FileReader(Files::OpenBeneath(root, relative, OpenMode::Read)) {}

FileReader::FileReader(FileHandle file) : file_(std::move(file)) {
    if (file_) length_ = file_.Size();
}

size_t FileReader::Read(void* out, size_t size) {
    if (!file_) throw IoError(EBADF, "", "read: the file is closed");
    // With length 10 and position 8, a request for 4 bytes becomes 2, so bytes appended after the
    // open are not returned.
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), Remaining()));
    if (want == 0) return 0;
    size_t got = file_.Read(out, want);
    // Bytes were still due, so an end of file here means the file shrank since the open.
    if (got == 0) Short(file_.path(), position_, length_);
    position_ += static_cast<int64_t>(got);
    return got;
}

void FileReader::ReadChunks(std::span<uint8_t> buffer, int64_t count, const std::function<void(const uint8_t*, size_t)>& sink) {
    // Checked before the first piece, so a count beyond the length reaches the sink with nothing.
    if (count > Remaining()) Short(file_.path(), Remaining(), count);
    if (buffer.empty() && count > 0) throw IoError(EINVAL, file_.path(), "read: no buffer");
    while (count > 0) {
        size_t n = Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size()))));
        sink(buffer.data(), n);
        count -= static_cast<int64_t>(n);
    }
}

std::vector<uint8_t> FileReader::ReadToEnd() {
    // Sized once; Read may return less than asked, hence the loop, which ends because Read throws
    // rather than return 0 while bytes are due.
    std::vector<uint8_t> out(static_cast<size_t>(Remaining()));
    size_t done = 0;
    while (done < out.size()) done += Read(out.data() + done, out.size() - done);
    return out;
}

void FileReader::Close() { file_.Close(); }

}  // namespace Platform
