#pragma once
// The update module's file lists and what they make the device fetch. A list is text, one file
// per line ("\n", "\r\n" or "\r"), fields separated by "|", naming each file's MD5, its relative
// name and its size. One line reader serves every list of the module (field positions and logging
// differ per list) and one need-list routine decides what to fetch.
//
// A listed name is outside input that becomes a local path: "\" is read as "/", and the name
// must pass SafePath::IsSafeRelative (no rooted name, "..", NUL) with no symbolic link on its
// way below the folder, or the line is skipped with an error line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Root/sdk/Update/DownloadBean.h"

namespace VornSpace {

// Where a list keeps its fields, and how its lines are logged.
struct ListFormat {
    int md5Field = 1;
    int nameField = 2;
    int sizeField = 3;
    // A line with too few fields is skipped without an error line.
    bool quietShortLines = false;
    // Leads every error line of the reader.
    std::string logTag = "Line2Bean";
};

// One line as read.
struct ListEntry {
    std::string md5;
    std::string name;  // as the list gives it
    std::string path;  // the name with "\" as "/": its place below the folder
    int64_t size = 0;
};

class UpdateLists {
public:
    // The longest list file downloaded or read (a setting; 16 MiB by default).
    static inline int64_t MaxListBytes = int64_t{16} << 20;
    // The lines of a list file; a file longer than MaxListBytes throws Platform::IoError (EFBIG)
    // before anything is read, other failures as Files::ReadAllLines.
    static std::vector<std::string> ReadListLines(const std::string& path);
    // One line; nullopt for an empty line, a line with too few fields, a size that is no decimal
    // integer of 0 or more, or a name refused below `folder` (each but the first with an error
    // line unless the format keeps short lines quiet).
    static std::optional<ListEntry> ReadLine(std::string_view line, const ListFormat& format, const std::string& folder);

    // A list file (ReadListLines), every line through ReadLine, in file order.
    struct FileRead {
        bool missing = false;  // there is no such file
        std::string error;     // the file could not be read (entries then hold nothing)
        std::vector<ListEntry> entries;
        bool ok() const { return !missing && error.empty(); }
    };
    static FileRead ReadFile(const std::string& path, const ListFormat& format, const std::string& folder);
    // The list `file` of `folder`, or none: a missing list writes `missingLine` (info), an
    // unreadable one an error line; *error (when given) gets that line or the failure.
    static std::optional<FileRead> ReadListOf(const std::string& folder, const std::string& file,
                                              const ListFormat& format, const char* missingLine, std::string* error);

    // Name -> MD5 of the entries. A name listed twice keeps its later line, after a warning
    // naming `listName`.
    static std::unordered_map<std::string, std::string> Md5ByName(const std::vector<ListEntry>& entries,
                                                                   const std::string& listName);

    // What to fetch, in the order of its additions, from the beans of a new list:
    // 1. each bean whose local file is missing or not of the listed size (a longer file is deleted;
    //    a shorter one too when listModified, else it stays and the downloader resumes it);
    // 2. with a backup map (name -> MD5 of the last completed update): each other bean whose name
    //    it gives another MD5, its local file deleted, after the warning name + " MD5改变，添加进入下载列表".
    // Only file sizes are looked at (one lstat per bean); a symbolic link or folder at a bean's
    // place counts as missing. A failed delete throws Platform::IoError.
    static std::vector<std::shared_ptr<DownloadBean>> NeedList(const std::vector<std::shared_ptr<DownloadBean>>& beans,
                                                               bool listModified,
                                                               const std::unordered_map<std::string, std::string>* backup);

    // Sum of the beans' sizes (held at the largest 64-bit value rather than overflowing).
    static int64_t TotalSize(const std::vector<std::shared_ptr<DownloadBean>>& beans);

    // Persistent data folder + "/" + name + "/", created when missing, every "\" as "/".
    static std::string CacheDir(const std::string& name);
};

}  // namespace VornSpace
