/*
 * Computes message digests through an OpenSSL EVP context kept behind a private state struct. The
 * constructor picks and starts the algorithm, Update and UpdateFromFile add bytes in order, and
 * Final ends the run; HexFinal spells out what Final returns. The context is not started again
 * after Final, so another digest needs another object.
 */
#include "Platform/Text/Digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Platform {

struct Digest::State {
    // unique_ptr does not call the deleter on null, so a failed allocation can wait for the
    // constructor's check.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
    const EVP_MD* md = kind == DigestKind::MD5 ? EVP_md5() : kind == DigestKind::SHA1 ? EVP_sha1() : EVP_sha512();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), md, nullptr) != 1) throw DigestError("digest unavailable");
}

// Defined here because State is an incomplete type in the header.
Digest::~Digest() = default;

void Digest::Update(const void* data, std::size_t size) {
    if (size && EVP_DigestUpdate(state_->ctx.get(), data, size) != 1) throw DigestError("digest failed");
}

uint64_t Digest::UpdateFromFile(int fd, uint64_t limit, std::error_code& error) {
    // Large reads keep the digest, not the system calls, the cost; a small file gets a buffer of
    // its own size (plus one byte, so its end is seen by the same read).
    constexpr uint64_t kBlock = 1 << 20;
    uint64_t size = kBlock;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<uint64_t>(st.st_size) + 1;
    if (size > kBlock) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A 3000-byte file gets a 3001-byte buffer; a limit of 0 still gets one byte, though the loop
    // then reads nothing.
    size = std::clamp<uint64_t>(std::min(size, limit), 1, kBlock);
    auto buf = std::make_unique_for_overwrite<unsigned char[]>(size);
    error.clear();
    uint64_t done = 0;
    while (done < limit) {
        ssize_t got = ::read(fd, buf.get(), static_cast<std::size_t>(std::min(size, limit - done)));
        if (got < 0) {
            // A signal broke in before any byte arrived, so the same read is repeated.
            if (errno == EINTR) continue;
            error = std::error_code(errno, std::generic_category());
            break;
        }
        if (got == 0) break;
        Update(buf.get(), static_cast<std::size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return done;
}

std::vector<uint8_t> Digest::Final() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(state_->ctx.get(), d, &n) != 1) throw DigestError("digest failed");
    return {d, d + n};
}

std::string Digest::HexFinal(bool upper) {
    const std::vector<uint8_t> d = Final();
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(2 * d.size(), '0');
    for (size_t i = 0; i < d.size(); ++i) {
        // High half first: 0xAF becomes "af".
        out[2 * i] = digits[d[i] >> 4];
        out[2 * i + 1] = digits[d[i] & 0xF];
    }
    return out;
}

std::string Digest::Hex(DigestKind kind, std::string_view data, bool upper) {
    Digest d(kind);
    d.Update(data.data(), data.size());
    return d.HexFinal(upper);
}

}  // namespace Platform
