#include "OrvaneEngineCore/Compress/MD5Utils.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

namespace {

struct Md5 {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    Md5() {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
            throw InvalidOperationException("MD5Utils: digest unavailable");
    }
    void update(const void* p, size_t n) {
        if (n && EVP_DigestUpdate(ctx.get(), p, n) != 1) throw InvalidOperationException("MD5Utils: digest failed");
    }
    std::string hex() {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx.get(), d, &n) != 1 || n != 16)
            throw InvalidOperationException("MD5Utils: digest failed");
        static const char* digits = "0123456789abcdef";
        std::string s(32, '0');
        for (unsigned i = 0; i < 16; ++i) {
            s[2 * i] = digits[d[i] >> 4];
            s[2 * i + 1] = digits[d[i] & 0xF];
        }
        return s;
    }
};

[[noreturn]] void fileError(const std::filesystem::path& path, const std::string& what, int err) {
    throw std::filesystem::filesystem_error("MD5Utils.GetMD5: " + what, path,
                                            std::error_code(err, std::generic_category()));
}

}  // namespace

std::string MD5Utils::GetMD5(std::string_view str) {
    Md5 md5;
    md5.update(str.data(), str.size());
    return md5.hex();
}

std::string MD5Utils::GetMD5(std::span<const uint8_t> bytes) {
    Md5 md5;
    md5.update(bytes.data(), bytes.size());
    return md5.hex();
}

std::string MD5Utils::GetMD5(const std::function<size_t(uint8_t* out, size_t size)>& read) {
    Md5 md5;
    std::vector<uint8_t> chunk(64 * 1024);
    while (size_t n = read(chunk.data(), chunk.size())) md5.update(chunk.data(), n);
    return md5.hex();
}

std::optional<std::string> MD5Utils::GetMD5(const std::filesystem::directory_entry& info) {
    const auto& path = info.path();
    std::string name = path.filename().string();
    if (!name.empty() && name[0] == '.') return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    if (!f) fileError(path, "cannot open", errno ? errno : ENOENT);
    // The length is taken once; the file is read in chunks until all of it has arrived.
    std::error_code ec;
    uintmax_t length = std::filesystem::file_size(path, ec);
    if (ec) fileError(path, "cannot read size", ec.value());
    Md5 md5;
    std::vector<char> chunk(64 * 1024);
    uintmax_t done = 0;
    while (done < length) {
        size_t want = static_cast<size_t>(std::min<uintmax_t>(chunk.size(), length - done));
        f.read(chunk.data(), static_cast<std::streamsize>(want));
        std::streamsize got = f.gcount();
        if (got <= 0) fileError(path, "file ended after " + std::to_string(done) + " of " + std::to_string(length) + " bytes", EIO);
        md5.update(chunk.data(), static_cast<size_t>(got));
        done += static_cast<uintmax_t>(got);
    }
    return md5.hex();
}

}  // namespace OrvaneEngineCore
