#pragma once
// Joins a relative path from outside input (a server list, a resource key, a zip entry) under a
// root. Refused: empty paths, absolute paths, ".." segments, backslashes, NUL, and any result
// that leaves the root once symbolic links are resolved. Every path built from outside input
// goes through here.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform {

class UnsafePathError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class SafePath {
public:
    // The joined path, or nullopt when refused (the reason in `why` when given).
    static std::optional<std::filesystem::path> Join(const std::filesystem::path& root, std::string_view relative,
                                                     std::string* why = nullptr);
    // Throws UnsafePathError when refused.
    static std::filesystem::path JoinOrThrow(const std::filesystem::path& root, std::string_view relative);
    // The text checks alone (no file system access).
    static bool IsSafeRelative(std::string_view relative, std::string* why = nullptr);
    // A path as a message or log line may show it: control characters (CR, LF, NUL...) escaped
    // as \xNN, so a name can neither cut a line nor forge one.
    static std::string Printable(std::string_view path);
    // Whether `path`, links resolved, is `root` or inside it.
    static bool IsInside(const std::filesystem::path& root, const std::filesystem::path& path);
};

}  // namespace Platform
