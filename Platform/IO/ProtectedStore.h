#pragma once
// Secrets at rest: text values kept in Settings under their own key, encrypted with AES-256-GCM.
// A stored value is "pv1:" + Base64(nonce | cipher text | tag), the key name bound in as
// associated data, so a value copied to another key does not open. The 32-byte key is made on
// first use in <persistent data>/protected.key (mode 0600, written beside and renamed). A value
// that fails any check (format, tag, key, a value stored in the clear) reads as absent, with one
// warning naming the key, never the value. Every change saves the settings. Main thread.
#include <optional>
#include <string>

namespace Platform {

class ProtectedStore {
public:
    static void SetString(const std::string& key, const std::string& value);
    static std::optional<std::string> GetString(const std::string& key);
    // Whether anything is stored under the key (readable or not).
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);

    // The key file's place.
    static std::string KeyFile();
    // Tests: forgets the loaded key, so the next use reads the key file again.
    static void ForgetKey();
};

}  // namespace Platform
