/*
 * Computes MD5 digests of text, byte ranges, pulled chunks and whole files. The byte-range
 * overload views its bytes as text and shares the one-shot path, while the chunk reader and the
 * file overload each feed an incremental digest and finish it once. The digest work runs inside
 * CoreErrors, which turns a DigestError into InvalidOperationException and lets other exceptions
 * through, so file failures reach the caller as filesystem_error.
 */
#include "OrvaneEngineCore/Compress/MD5Utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Text/Digest.h"

namespace OrvaneEngineCore {

namespace {

// Digest failures surface as the core's error type.
template <typename F>
auto CoreErrors(F f) {
    try {
        return f();
    } catch (const Platform::DigestError& e) {
        throw InvalidOperationException(std::string("MD5Utils: ") + e.what());
    }
}

[[noreturn]] void fileError(const std::filesystem::path& path, const std::string& what, int err) {
    throw std::filesystem::filesystem_error("MD5Utils.GetMD5: " + what, path,
                                            std::error_code(err, std::generic_category()));
}

}  // namespace

std::string MD5Utils::GetMD5(std::string_view str) {
    return CoreErrors([&] { return Platform::Digest::Hex(Platform::DigestKind::MD5, str); });
}

std::string MD5Utils::GetMD5(std::span<const uint8_t> bytes) {
    return GetMD5(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string MD5Utils::GetMD5(const std::function<size_t(uint8_t* out, size_t size)>& read) {
    return CoreErrors([&] {
        Platform::Digest md5(Platform::DigestKind::MD5);
        // The buffer is reused for each piece, so read must return no more than the size it is
        // given; a first return of 0 yields the digest of empty input.
        std::vector<uint8_t> chunk(64 * 1024);
        while (size_t n = read(chunk.data(), chunk.size())) md5.Update(chunk.data(), n);
        return md5.HexFinal();
    });
}

std::optional<std::string> MD5Utils::GetMD5(const std::filesystem::directory_entry& info) {
    const auto& path = info.path();
    std::string name = path.filename().string();
    if (!name.empty() && name[0] == '.') return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fileError(path, "cannot open", errno ? errno : ENOENT);
    // Closes the descriptor on each way out after the open, including the throws for a failed size
    // query or a short file.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The length is taken once; the file is read until all of it has arrived.
    std::error_code ec;
    uintmax_t length = std::filesystem::file_size(path, ec);
    if (ec) fileError(path, "cannot read size", ec.value());
    return CoreErrors([&] {
        Platform::Digest md5(Platform::DigestKind::MD5);
        // A read error ends the file where it happened, as a short file does.
        std::error_code readError;
        uint64_t done = md5.UpdateFromFile(fd, length, readError);
        if (done < length) fileError(path, "file ended after " + std::to_string(done) + " of " + std::to_string(length) + " bytes", EIO);
        return md5.HexFinal();
    });
}

}  // namespace OrvaneEngineCore
