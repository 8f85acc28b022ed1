#pragma once
// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits. Safe on any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace OrvaneEngineCore {

class MD5Utils {
public:
    // The digest of the text's UTF-8 bytes.
    static std::string GetMD5(std::string_view str);
    static std::string GetMD5(std::span<const uint8_t> bytes);
    // nullopt for a file whose name begins with "." (the file is not touched); else the digest
    // of the whole file. A file that cannot be opened or read, or that ends before the length it
    // had when opened, raises std::filesystem::filesystem_error.
    static std::optional<std::string> GetMD5(const std::filesystem::directory_entry& info);
    // The digest of what `read` gives, piece by piece, until it gives 0 bytes (a stream read in
    // chunks); its errors pass through.
    static std::string GetMD5(const std::function<size_t(uint8_t* out, size_t size)>& read);
};

}  // namespace OrvaneEngineCore
