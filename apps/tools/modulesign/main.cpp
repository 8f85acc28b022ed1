// modulesign: signs a shared object into a module envelope (docs/assets.md).
//
//   modulesign <key.pem> <module.so> <name> <out> --app-version V --counter N [--hot-version T]
//                                                   the envelope, written whole
//   modulesign --public <key.pem>                   the base64 public key, as the app's content lists it
//
// The release fields are signed with the module: the app version it runs on, the hot version it
// belongs to (none for the copy shipped with the app) and a counter the publisher raises with every
// release, so the app refuses an older module once a newer one has loaded.
// The key is an Ed25519 private key in PEM (openssl genpkey -algorithm ed25519). The envelope is
// checked with the loader's own Verify against the key's public half before it is written; any
// failure is one line "modulesign: <why>" and exit 1, and nothing is written.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key ReadPrivateKey(const std::string& path) {
    std::string pem = Platform::Files::ReadAllText(path);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) throw Failure(path + ": no PEM private key");
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw Failure(path + ": not an Ed25519 key");
    return key;
}

std::string PublicBase64(EVP_PKEY* key) {
    unsigned char raw[32];
    size_t n = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &n) != 1 || n != sizeof raw) throw Failure("no public key");
    unsigned char text[45];
    EVP_EncodeBlock(text, raw, sizeof raw);
    return reinterpret_cast<char*>(text);
}

std::vector<uint8_t> Sign(EVP_PKEY* key, const std::vector<uint8_t>& message) {
    std::vector<uint8_t> sig(Platform::ModuleEnvelope::kSignatureBytes);
    size_t n = sig.size();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &n, message.data(), message.size()) != 1 || n != sig.size())
        throw Failure("signing failed");
    return sig;
}

constexpr const char* kUsage =
    "usage: modulesign <key.pem> <module.so> <name> <out> --app-version V --counter N [--hot-version T]\n"
    "       modulesign --public <key.pem>\n";

uint64_t ParseCounter(const std::string& text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw Failure("--counter \"" + text + "\" is not a whole number from 0 to 18446744073709551615");
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    Platform::Log::SetCaptureStack(Platform::LogType::Error, false);  // a refusal is one line here
    try {
        if (argc == 3 && std::string(argv[1]) == "--public") {
            std::printf("%s\n", PublicBase64(ReadPrivateKey(argv[2]).get()).c_str());
            return 0;
        }
        std::vector<std::string> positional;
        Platform::ModuleRelease release;
        bool haveApp = false, haveCounter = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool option = arg == "--app-version" || arg == "--hot-version" || arg == "--counter";
            if (!option) {
                positional.push_back(arg);
                continue;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "modulesign: %s needs a value\n%s", arg.c_str(), kUsage);
                return 2;
            }
            const std::string value = argv[++i];
            if (arg == "--app-version") release.appVersion = value, haveApp = true;
            else if (arg == "--hot-version") release.hotVersion = value;
            else release.counter = ParseCounter(value), haveCounter = true;
        }
        if (positional.size() != 4 || !haveApp || !haveCounter) {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
        const std::string name = positional[2], out = positional[3];
        Key key = ReadPrivateKey(positional[0]);
        std::vector<uint8_t> payload = Platform::Files::ReadAllBytes(positional[1]);
        if (!Platform::ModuleEnvelope::IsValidName(name)) throw Failure("name \"" + name + "\" is not 1 to 64 of A-Z a-z 0-9 _ . -");
        if (auto why = Platform::ModuleEnvelope::CheckRelease(release); !why.empty()) throw Failure(why);
        if (payload.size() > Platform::ModuleEnvelope::kMaxPayloadBytes) throw Failure(positional[1] + ": over 256 MiB");
        std::vector<uint8_t> envelope = Platform::ModuleEnvelope::Encode(
            name, release, Sign(key.get(), Platform::ModuleEnvelope::SignedMessage(name, release, payload)), payload);
        std::string why;
        Platform::ModuleExpectation exactly{release.appVersion, release.hotVersion, false};
        if (!Platform::ModuleLoader::Verify(name, envelope, Platform::ModuleKeys::FromBase64({PublicBase64(key.get())}), positional[1],
                                            exactly, &why))
            throw Failure(why);
        Platform::Files::WriteAtomic(out, envelope.data(), envelope.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modulesign: %s\n", e.what());
        return 1;
    }
    return 0;
}
