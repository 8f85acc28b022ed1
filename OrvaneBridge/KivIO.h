#pragma once
// File and folder helpers for the game's own paths (not outside input). Errors go to the
// engine's error log, copy lines to its ordinary log. Every write replaces its file whole or not
// at all (Files::WriteAtomic, Files::CopyAtomic), so a failed write keeps the old file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class KivIO {
public:
    // UTF-8 with a byte-order mark: the text files written here begin with EF BB BF.
    struct Encoding {
        std::string_view WebName() const { return "utf-8"; }
        std::string_view Preamble() const { return "\xEF\xBB\xBF"; }
    };
    static const Encoding encoding;

    // The path with every backslash replaced by "/".
    static std::string getUniPathFormat(std::string_view path);

    // Copies the files of `srcdir` into `desdir` (created when missing), folders recursively,
    // logging "DU> copy <source> -> <destination>" per file. Nothing when either is empty. A
    // destination inside the source is refused; links to folders and special files are skipped.
    static void CopyDirectory(const std::string& srcdir, const std::string& desdir);
    // The same, skipping (with "DU> exclude <destination>") each file whose source path, with
    // "/" separators, is in the list, at every depth. A missing list excludes nothing.
    static void CopyDirectory(const std::string& srcdir, const std::string& desdir,
                              const std::vector<std::string>* excludeList);
    // Copies one file over `desdir`, creating its folder (everything before the last "/").
    static void CopyToFile(const std::string& srcdir, const std::string& desdir);

    // The whole file; none (and an error line) when it is missing or unreadable.
    static std::optional<std::vector<uint8_t>> ReadBytesFormFile(const std::string& path);
    // The whole file as UTF-8 text, without its byte-order mark.
    static std::optional<std::string> ReadStringFormFile(const std::string& path);
    // False with an error line for empty data or a failed write (the old file stays).
    static bool SaveBytesToFile(const std::string& path, std::span<const uint8_t> data);
    // False with an error line for a text of only white space or a failed write; the text is
    // written after the byte-order mark.
    static bool SaveStringToFile(const std::string& path, std::string_view fileStr);
    // A file holding the byte-order mark and "\r\n"; false (with an error line) when the write fails.
    static bool CreateEmptyTxtFile(const std::string& path);
};
