/*
 * Turns text into Base64 DES text and back with Nettle's block cipher, and hashes passwords
 * through the platform's digest. Encryption pads, runs the blocks through DesCbc and encodes;
 * decryption walks the same steps backwards and checks the form at each stage before the next one
 * relies on it. The key check comes first in both directions, because the key bytes are then read
 * as a raw eight-byte array. No state outlives a call: the key schedule and the IV are locals.
 */
#include "Root/account/OVSDK/OVEncrypts.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/Text/Base64.h"
#include "Platform/Text/Digest.h"
#include "Platform/Text/Utf.h"

namespace OVSDKSpace {
namespace {

void CheckKey(const std::string& key) {
    if (key.size() != DES_KEY_SIZE ||
        !std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        throw OVEncrypts::Error("DES key is not eight ASCII characters");
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Nettle's CBC functions take a cipher that receives an untyped context, while des_encrypt wants a
// des_ctx. These two adapters restore the type; calling des_encrypt through a cast function
// pointer would be undefined behaviour.
void EncryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}
void DecryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

}  // namespace

std::vector<uint8_t> OVEncrypts::DesCbc(const uint8_t* key8, const uint8_t* iv8, const std::vector<uint8_t>& data,
                                        bool encrypt) {
    if (data.size() % DES_BLOCK_SIZE != 0) throw Error("DES text is not a whole number of blocks");
    des_ctx ctx;
    des_set_key(&ctx, key8);  // a weak key is still a key; parity bits are ignored
    // Nettle writes the last cipher block back into the IV it is given, so it gets a copy. Both
    // text methods pass the key's own bytes as iv8, and those must stay unchanged.
    uint8_t iv[DES_BLOCK_SIZE];
    std::copy_n(iv8, DES_BLOCK_SIZE, iv);
    std::vector<uint8_t> out(data.size());
    if (encrypt)
        cbc_encrypt(&ctx, EncryptBlocks, DES_BLOCK_SIZE, iv, data.size(), out.data(), data.data());
    else
        cbc_decrypt(&ctx, DecryptBlocks, DES_BLOCK_SIZE, iv, data.size(), out.data(), data.data());
    return out;
}

std::string OVEncrypts::DESEncrypt(const std::string& str, const std::string& sKey) {
    CheckKey(sKey);
    // Runs from 1 to 8, never 0: five bytes get three bytes of value 3, and eight bytes or an
    // empty text get a full extra count of 8. DESDecrypt can therefore read the last byte as the
    // pad count.
    const size_t pad = DES_BLOCK_SIZE - str.size() % DES_BLOCK_SIZE;
    std::vector<uint8_t> plain(Bytes(str), Bytes(str) + str.size());
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    const std::vector<uint8_t> cipher = DesCbc(Bytes(sKey), Bytes(sKey), plain, true);
    std::string out(BASE64_ENCODE_RAW_LENGTH(cipher.size()), '\0');
    base64_encode_raw(out.data(), cipher.size(), cipher.data());
    return out;
}

std::string OVEncrypts::DESDecrypt(const std::string& pToDecrypt, const std::string& sKey) {
    CheckKey(sKey);
    auto cipher = Platform::Base64::Decode(pToDecrypt);
    if (!cipher) throw Error("DES text is not Base64");
    // DesCbc accepts zero bytes, so the empty case must stop here; plain.back() below needs at
    // least one byte.
    if (cipher->empty() || cipher->size() % DES_BLOCK_SIZE != 0) throw Error("DES text is not a whole number of blocks");
    const std::vector<uint8_t> plain = DesCbc(Bytes(sKey), Bytes(sKey), *cipher, false);
    const uint8_t pad = plain.back();
    // The range is tested before plain.end() - pad is formed, since a larger count could step in
    // front of the buffer.
    if (pad == 0 || pad > DES_BLOCK_SIZE ||
        !std::all_of(plain.end() - pad, plain.end(), [pad](uint8_t b) { return b == pad; }))
        throw Error("DES text is badly padded");
    std::string text(plain.begin(), plain.end() - pad);
    if (!Platform::IsValidUtf8(text)) throw Error("DES text is not UTF-8");
    return text;
}

std::string OVEncrypts::md5(const std::string& str) { return Platform::Digest::Hex(Platform::DigestKind::MD5, str); }

}  // namespace OVSDKSpace
