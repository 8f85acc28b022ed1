/*
 * Encrypts text values before they reach Settings and decrypts them on the way out. A write loads
 * or makes the key, seals the value with its setting name as associated data, stores the text and
 * saves; a read loads the key without ever making one, and opens the text again. The loaded key is
 * shared by all calls and guarded by one mutex. Helpers report failure as an empty optional or
 * false, which SetString turns into a deleted setting and GetString into an absent value.
 */
#include "Platform/IO/ProtectedStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/Log.h"

namespace Platform {
namespace {

constexpr const char* kPrefix = "pv1:";
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

// Guards loadedKey, and is held while the key file is read or made, so two threads of the process
// cannot each make a key.
std::mutex keyLock;
std::optional<Key> loadedKey;

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
    // EVP_EncodeBlock ends its output with a NUL, hence the extra byte, which the resize drops: 3
    // bytes need 5 here and give 4 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Standard alphabet, padded to a multiple of four; nothing for any other text.
std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding may only fill the last two places, and nothing may follow it but more padding:
        // "QQ==" passes, "QQ=A" does not.
        if (c == '=' && i + 2 >= text.size()) ++pad;
        else if (!alpha || pad) return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" gives n = 3 with pad = 2, so
    // one real byte remains.
    if (n < 0 || static_cast<size_t>(n) < pad) return std::nullopt;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// Writes the key beside its place with mode 0600, flushes, renames over.
bool WriteKeyFile(const std::filesystem::path& path, const Key& key) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string tmp = path.string() + ".tmp" + std::to_string(::getpid());
    // O_EXCL and O_NOFOLLOW make sure the key goes into a new file, never into an existing one or
    // through a link. A leftover of the same name makes this fail.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // The close comes first in the expression, so the descriptor is closed even when the write
    // failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Gives the cached key, else the one in the file, else, with `create`, a new random one that is
// cached only after its file is in place. Failures are not cached, so the next call tries again.
std::optional<Key> LoadKey(bool create) {
    std::lock_guard<std::mutex> guard(keyLock);
    if (loadedKey) return loadedKey;
    std::filesystem::path path = ProtectedStore::KeyFile();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        Key key{};
        ssize_t n = ::read(fd, key.data(), key.size());
        char extra;
        // The file must hold exactly 32 bytes: the second read has to meet the end, so a 33-byte
        // file is refused like a short one.
        bool whole = n == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
        ::close(fd);
        if (whole) return loadedKey = key;
        Log::Warning("ProtectedStore: the key file " + path.string() + " is not a key");
        if (!create) return std::nullopt;
    } else if (!create) {
        return std::nullopt;
    }
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1 || !WriteKeyFile(path, key)) {
        Log::Error("ProtectedStore: cannot make the key file " + path.string());
        return std::nullopt;
    }
    return loadedKey = key;
}

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::string> Seal(const Key& key, const std::string& name, const std::string& value) {
    // One buffer holds nonce, cipher text and tag in that order; GCM adds no padding, so a 5-byte
    // value takes 12 + 5 + 16 = 33 bytes, or 44 characters of Base64.
    std::vector<unsigned char> out(kNonceSize + value.size() + kTagSize);
    // A fresh nonce for each call: GCM loses its protection when a nonce repeats under one key.
    if (RAND_bytes(out.data(), kNonceSize) != 1) return std::nullopt;
    CipherContext c;
    int n = 0, m = 0;
    auto* body = out.data() + kNonceSize;
    // The update with a null output feeds the name as associated data; the next one encrypts. The
    // tag can be fetched only after the final call.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, body, &n, reinterpret_cast<const unsigned char*>(value.data()),
                          static_cast<int>(value.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, body + n, &m) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, body + value.size()) != 1)
        return std::nullopt;
    return kPrefix + EncodeBase64(out);
}

std::optional<std::string> Open(const Key& key, const std::string& name, const std::string& stored) {
    if (stored.rfind(kPrefix, 0) != 0) return std::nullopt;
    auto bytes = DecodeBase64(stored.substr(std::strlen(kPrefix)));
    if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
    size_t length = bytes->size() - kNonceSize - kTagSize;
    std::string value(length, '\0');
    CipherContext c;
    int n = 0, m = 0;
    auto* body = bytes->data() + kNonceSize;
    auto* out = reinterpret_cast<unsigned char*>(value.data());
    // Mirrors Seal. The tag is set before the final call, which is where it is checked; until that
    // succeeds the decrypted bytes are unverified, so a failure returns none of them.
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes->data()) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                          static_cast<int>(name.size())) != 1 ||
        EVP_DecryptUpdate(c.ctx, out, &n, body, static_cast<int>(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, body + length) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, out + n, &m) != 1)
        return std::nullopt;
    return value;
}

}  // namespace

std::string ProtectedStore::KeyFile() { return Application::persistentDataPath() + "/protected.key"; }

void ProtectedStore::ForgetKey() {
    std::lock_guard<std::mutex> guard(keyLock);
    loadedKey.reset();
}

void ProtectedStore::SetString(const std::string& key, const std::string& value) {
    auto k = LoadKey(true);
    auto sealed = k ? Seal(*k, key, value) : std::nullopt;
    if (!sealed) {
        // Never fall back to the clear text: the value is simply not kept.
        Log::Error("ProtectedStore: cannot protect the value of " + key + "; it is not stored");
        // The previous value goes too, so a later read cannot take an outdated secret for the
        // current one.
        Settings::DeleteKey(key);
    } else {
        Settings::SetString(key, *sealed);
    }
    Settings::Save();
}

std::optional<std::string> ProtectedStore::GetString(const std::string& key) {
    if (!Settings::HasKey(key)) return std::nullopt;
    auto k = LoadKey(false);
    auto value = k ? Open(*k, key, Settings::GetString(key)) : std::nullopt;
    if (!value) Log::Warning("ProtectedStore: the value of " + key + " cannot be read; it counts as absent");
    return value;
}

bool ProtectedStore::HasKey(const std::string& key) { return Settings::HasKey(key); }

void ProtectedStore::DeleteKey(const std::string& key) {
    Settings::DeleteKey(key);
    Settings::Save();
}

}  // namespace Platform
