#pragma once
// The saved account's cipher and the account server's password digest: DES in CBC mode with
// PKCS#7 padding, key and IV both the eight ASCII bytes of the key, the cipher text as standard
// Base64; MD5 as 32 lower-case hex digits. DES and an unsalted MD5 are what the stored records
// and the server's protocol use; nothing new is protected with them. Safe on any thread.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace OVSDKSpace {

class OVEncrypts {
public:
    // A key that is not eight ASCII characters, or a text that is no Base64, no whole number of
    // blocks, badly padded or no UTF-8 once opened. The message never quotes key or text.
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static std::string DESEncrypt(const std::string& str, const std::string& sKey);
    static std::string DESDecrypt(const std::string& pToDecrypt, const std::string& sKey);
    static std::string md5(const std::string& str);

    // DES-CBC over whole blocks with a raw key and IV, no padding (the cipher's known answers).
    static std::vector<uint8_t> DesCbc(const uint8_t* key8, const uint8_t* iv8, const std::vector<uint8_t>& data, bool encrypt);
};

}  // namespace OVSDKSpace
