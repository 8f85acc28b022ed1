#include "Platform/IO/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

namespace Platform {

namespace {
struct Faults {
    std::mutex lock;
    int64_t writeBudget = -1;  // -1: unlimited
    int writeError = 0;
    int renameError = 0;
    int openError = 0;
};
Faults& F() {
    static Faults f;
    return f;
}

[[noreturn]] void Fail(int err, const fs::path& path, const char* op) {
    throw IoError(err, path.string(), std::string(op) + " " + path.string() + ": " + std::strerror(err));
}

// Writes all bytes to an open descriptor through the injector.
void WriteFd(int fd, const char* data, size_t size, const fs::path& path) {
    while (size > 0) {
        int injected = 0;
        size_t allowed = FaultInjector::AllowWrite(size, injected);
        if (allowed > 0) {
            ssize_t n = ::write(fd, data, allowed);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(errno, path, "write");
            }
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        Fail(injected, path, "write");
    }
}

int OpenForWrite(const fs::path& path, int flags) {
    if (int err = FaultInjector::OpenError()) Fail(err, path, "open");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) Fail(errno, path, "open");
    return fd;
}

void WriteFile(const fs::path& path, const void* data, size_t size, int flags) {
    int fd = OpenForWrite(path, flags);
    try {
        WriteFd(fd, static_cast<const char*>(data), size, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) Fail(errno, path, "close");
}
}  // namespace

IoError::IoError(int errorNumber, std::string path, const std::string& what)
    : std::runtime_error(what), errno_(errorNumber), path_(std::move(path)) {}

int IoError::code() const {
    switch (errno_) {
        case ENOSPC: return 112;
        case EDQUOT: return 39;
        case ENOENT: return 2;
        case EACCES: return 5;
        default: return errno_;
    }
}

bool IoError::IsDiskFull() const { return errno_ == ENOSPC || errno_ == EDQUOT; }

std::vector<uint8_t> Files::ReadAllBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(errno ? errno : ENOENT, path, "read");
    std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(EIO, path, "read");
    return out;
}

std::string Files::ReadAllText(const fs::path& path) {
    auto bytes = ReadAllBytes(path);
    size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return std::string(bytes.begin() + skip, bytes.end());
}

std::optional<std::string> Files::TryReadAllText(const fs::path& path) {
    try {
        if (!FileExists(path)) return std::nullopt;
        return ReadAllText(path);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

std::vector<std::string> Files::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> Files::ReadAllLines(const fs::path& path) { return SplitLines(ReadAllText(path)); }

void Files::WriteAllText(const fs::path& path, std::string_view text) {
    WriteFile(path, text.data(), text.size(), O_TRUNC);
}

void Files::WriteAllBytes(const fs::path& path, const void* data, size_t size) { WriteFile(path, data, size, O_TRUNC); }

void Files::AppendAllText(const fs::path& path, std::string_view text) {
    WriteFile(path, text.data(), text.size(), O_APPEND);
}

void Files::WriteAtomic(const fs::path& path, const void* data, size_t size) {
    fs::path tmp = path;
    tmp += ".tmp";
    try {
        int fd = OpenForWrite(tmp, O_TRUNC);
        try {
            WriteFd(fd, static_cast<const char*>(data), size, tmp);
            if (::fsync(fd) != 0) Fail(errno, tmp, "fsync");
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0) Fail(errno, tmp, "close");
        Move(tmp, path);
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
    // The rename itself is durable once the folder is flushed.
    int dir = ::open(path.has_parent_path() ? path.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool Files::Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::DirectoryExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int64_t Files::Size(const fs::path& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

bool Files::Delete(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) return false;
    bool removed = fs::remove(path, ec);
    if (ec) Fail(ec.value(), path, "delete");
    return removed;
}

void Files::DeleteDirectory(const fs::path& path) {
    std::error_code ec;
    // remove_all does not follow symbolic links: a link inside is removed, not its target.
    fs::remove_all(path, ec);
    if (ec) Fail(ec.value(), path, "delete");
}

void Files::Move(const fs::path& from, const fs::path& to) {
    if (int err = FaultInjector::RenameError()) Fail(err, to, "rename");
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(errno, to, "rename");
}

void Files::CreateDirectories(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) Fail(ec.value(), path, "create");
}

std::vector<std::string> Files::List(const fs::path& folder, bool recursive) {
    std::vector<std::string> out;
    std::error_code ec;
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            out.push_back(fs::relative(it->path(), folder, ec).generic_string());
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void FaultInjector::FailWritesAfter(int64_t bytes, int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().writeBudget = std::max<int64_t>(0, bytes);
    F().writeError = errorNumber;
}

void FaultInjector::DiskFull() { FailWritesAfter(0, ENOSPC); }

void FaultInjector::FailRename(int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().renameError = errorNumber;
}

void FaultInjector::FailOpen(int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().openError = errorNumber;
}

void FaultInjector::Reset() {
    std::lock_guard<std::mutex> lock(F().lock);
    F().writeBudget = -1;
    F().writeError = 0;
    F().renameError = 0;
    F().openError = 0;
}

size_t FaultInjector::AllowWrite(size_t size, int& errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    auto& f = F();
    if (f.writeBudget < 0) return size;
    size_t allowed = static_cast<size_t>(std::min<int64_t>(f.writeBudget, static_cast<int64_t>(size)));
    f.writeBudget -= static_cast<int64_t>(allowed);
    if (allowed == 0) errorNumber = f.writeError ? f.writeError : EIO;
    return allowed;
}

int FaultInjector::RenameError() {
    std::lock_guard<std::mutex> lock(F().lock);
    return F().renameError;
}

int FaultInjector::OpenError() {
    std::lock_guard<std::mutex> lock(F().lock);
    return F().openError;
}

}  // namespace Platform
