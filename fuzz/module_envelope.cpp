// Module envelopes are downloaded bytes. Verify refuses any input not signed by the key (made at
// start-up, never stored) and leaves nothing open. Whatever parses is signed again with the key:
// then it verifies unless its payload is no shared object, and the sealed bytes are the payload.
// Nothing here loads a library.
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"

using namespace Platform;

namespace {

EVP_PKEY* TestKey() {
    static EVP_PKEY* key = [] {
        EVP_PKEY* k = nullptr;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &k) != 1) __builtin_trap();
        EVP_PKEY_CTX_free(ctx);
        return k;
    }();
    return key;
}

std::string PublicBase64() {
    unsigned char raw[32], text[45];
    size_t n = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(TestKey(), raw, &n) != 1) __builtin_trap();
    EVP_EncodeBlock(text, raw, sizeof raw);
    return reinterpret_cast<char*>(text);
}

std::vector<uint8_t> Sign(const std::vector<uint8_t>& message) {
    std::vector<uint8_t> sig(64);
    size_t n = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, TestKey()) != 1 ||
        EVP_DigestSign(ctx, sig.data(), &n, message.data(), message.size()) != 1)
        __builtin_trap();
    EVP_MD_CTX_free(ctx);
    return sig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ModuleKeys keys = [] {
        Log::SetSink([](const LogMessage&) {});
        return ModuleKeys::FromBase64({PublicBase64()});
    }();
    std::span<const uint8_t> bytes(data, size);
    auto parsed = ModuleEnvelope::Parse(bytes);
    std::string reason;
    {
        VerifiedModule m = ModuleLoader::Verify(parsed ? parsed->name : "Game", bytes, keys, "fuzz", ModuleExpectation::Any(), &reason);
        if (!m && reason.empty()) __builtin_trap();
    }
    if (!parsed) return 0;

    std::vector<uint8_t> payload(parsed->payload.begin(), parsed->payload.end());
    auto resigned = ModuleEnvelope::Encode(parsed->name, parsed->release,
                                           Sign(ModuleEnvelope::SignedMessage(parsed->name, parsed->release, payload)), payload);
    const ModuleExpectation asSigned{parsed->release.appVersion, parsed->release.hotVersion, false};
    VerifiedModule m = ModuleLoader::Verify(parsed->name, resigned, keys, "fuzz", asSigned, &reason);
    if (!m) {
        if (reason != "the payload is not an ELF shared object for this machine") __builtin_trap();
        return 0;
    }
    if (m.name() != parsed->name || m.release().counter != parsed->release.counter || m.keyIndex() != 0 ||
        !std::equal(m.bytes().begin(), m.bytes().end(), payload.begin(), payload.end()))
        __builtin_trap();
    return 0;
}
