#pragma once
// Message digests (MD5, SHA-1, SHA-512) as bytes or hexadecimal text, fed in pieces. A failure inside the digest
// library raises DigestError. One object per digest; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Platform {

enum class DigestKind { MD5, SHA1, SHA512 };

struct DigestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Update(const void* data, std::size_t size);
    // Feeds up to `limit` bytes read from the open descriptor at its offset, in blocks of up to
    // 1 MiB through one buffer sized for the file; stops early at its end, or at a read error,
    // which it leaves in `error`. Returns the bytes fed.
    uint64_t UpdateFromFile(int fd, uint64_t limit, std::error_code& error);
    // The digest of everything fed so far, in lower (or upper) case hexadecimal digits; once.
    std::string HexFinal(bool upper = false);
    // The same as bytes; once.
    std::vector<uint8_t> Final();

    static std::string Hex(DigestKind kind, std::string_view data, bool upper = false);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Platform
