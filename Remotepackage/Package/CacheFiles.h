#pragma once
// The manager's own files in the cache folder: the downloaded flags ("downloaded_flags.bytes":
// i32 count, then count x i32 package id) and the catalogue-copy names
// ("downloaded_version_names.bytes": i32 count, then count x text, each its UTF-8 length in 7-bit
// groups, low first, then the bytes). Little-endian. Both are outside bytes: a reader that meets
// a short or malformed file refuses it whole, so nothing half-read is ever used.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Remotepackage {

class CacheFiles {
public:
    static constexpr const char* kFlagsName = "downloaded_flags.bytes";
    static constexpr const char* kNamesName = "downloaded_version_names.bytes";
    static constexpr const char* kVersionName = "version.txt";

    static std::vector<uint8_t> EncodeFlags(const std::vector<int32_t>& ids);
    // Nullopt (the reason in *why) when the bytes are not a whole flags file. A count of 0 or less
    // reads no ids.
    static std::optional<std::vector<int32_t>> DecodeFlags(const std::vector<uint8_t>& bytes, std::string* why = nullptr);

    static std::vector<uint8_t> EncodeNames(const std::vector<std::string>& names);
    static std::optional<std::vector<std::string>> DecodeNames(const std::vector<uint8_t>& bytes,
                                                               std::string* why = nullptr);

    // The file read whole and decoded; a missing file is empty, an unreadable one is empty with a
    // warning naming it (its packages are fetched again; nothing is deleted on its account).
    static std::vector<int32_t> LoadFlags(const std::filesystem::path& file);
    static std::vector<std::string> LoadNames(const std::filesystem::path& file);
    // Written beside the target, flushed and renamed over it (the folder made when missing);
    // throws Platform::IoError, the old file left whole.
    static void SaveFlags(const std::filesystem::path& file, const std::vector<int32_t>& ids);
    static void SaveNames(const std::filesystem::path& file, const std::vector<std::string>& names);
};

}  // namespace Remotepackage
