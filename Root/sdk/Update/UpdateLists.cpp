/*
 * Turns "|"-separated list files into checked entries and works out which files still have to be
 * downloaded. ReadListOf calls ReadFile, which loads the lines through ReadListLines and passes
 * each one to ReadLine; a line that is refused drops out alone, while a read failure discards the
 * whole list. NeedList then compares download beans with the files on disk, optionally against the
 * MD5s of an earlier list, which Md5ByName can supply as a map. NeedList also deletes stale files,
 * so calling it is more than a query.
 */
#include "Root/sdk/Update/UpdateLists.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

// A line as an error line may show it: control characters escaped, long lines cut.
std::string Shown(std::string_view line) {
    constexpr size_t kMax = 200;
    // The cut is made before escaping, so the limit counts bytes of the raw line: a 300-byte line
    // shows its first 200 bytes and "...", and the escaped text may be longer than that.
    std::string shown = Platform::SafePath::Printable(line.substr(0, kMax));
    if (line.size() > kMax) shown += "...";
    return shown;
}

std::nullopt_t Refuse(const ListFormat& format, const std::string& why, std::string_view line) {
    Log::e(format.logTag + ": " + why + ", line skipped: " + Shown(line));
    return std::nullopt;
}

// The first part of `path` below `folder` that is a symbolic link, or "" when none is (parts
// that do not exist yet are no links).
std::string FirstLink(const std::string& folder, const std::string& path) {
    std::string at = folder;
    if (!at.empty() && at.back() != '/') at += '/';
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        // For the last part, end is path.size(), so start lands one past it and ends the loop.
        // "a//b" yields "a", "" and "b"; the empty part is skipped below.
        start = end + 1;
        if (part.empty() || part == ".") continue;
        at.append(part);
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and the S_ISLNK test could
        // never succeed.
        if (::lstat(at.c_str(), &st) != 0) return "";
        if (S_ISLNK(st.st_mode)) return std::string(part);
        at += '/';
    }
    return "";
}

}  // namespace

std::optional<ListEntry> UpdateLists::ReadLine(std::string_view line, const ListFormat& format,
                                               const std::string& folder) {
    if (line.empty()) return std::nullopt;
    std::vector<std::string_view> fields;
    // Empty fields are kept so that positions stay fixed: "a||5" gives "a", "" and "5", and a
    // trailing "|" adds one empty field.
    for (size_t start = 0;;) {
        size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // The highest field index in use plus one: indexes 0, 1 and 3 need four fields. Further fields
    // are ignored.
    const size_t needed = static_cast<size_t>(std::max({format.md5Field, format.nameField, format.sizeField})) + 1;
    if (fields.size() < needed) {
        if (format.quietShortLines) return std::nullopt;
        return Refuse(format, "too few fields (" + std::to_string(fields.size()) + ")", line);
    }
    ListEntry entry;
    entry.md5 = std::string(fields[format.md5Field]);
    entry.name = std::string(fields[format.nameField]);
    auto size = Platform::Strings::ParseInteger<int64_t>(fields[format.sizeField]);
    if (!size || *size < 0) return Refuse(format, "the size is no number of 0 or more", line);
    entry.size = *size;
    // The checks below run on the converted path, while entry.name keeps the list's own spelling,
    // which is the key Md5ByName uses.
    entry.path = VornUtils::ToLocalPath(entry.name);
    std::string why;
    if (!Platform::SafePath::IsSafeRelative(entry.path, &why)) return Refuse(format, "unusable name (" + why + ")", line);
    // Must follow the IsSafeRelative check, because FirstLink appends each part as it stands and
    // skips only empty ones and ".".
    std::string link = FirstLink(folder, entry.path);
    if (!link.empty())
        return Refuse(format, "unusable name ('" + Platform::SafePath::Printable(link) + "' is a symbolic link)", line);
    return entry;
}

// An engaged result may still hold no entries, as when the file is empty or each line was dropped;
// nullopt means missing or unreadable. The folder both holds the list and is the root for the
// symbolic link check on its entries. error may be null.
std::optional<UpdateLists::FileRead> UpdateLists::ReadListOf(const std::string& folder, const std::string& file,
                                                           const ListFormat& format, const char* missingLine,
                                                           std::string* error) {
    auto read = ReadFile(VornUtils::Join(folder, {file}), format, folder);
    if (read.missing) {
        Log::i(missingLine);
        if (error) *error = missingLine;
        return std::nullopt;
    }
    if (!read.error.empty()) {
        Log::e(file + " cannot be read: " + read.error);
        if (error) *error = read.error;
        return std::nullopt;
    }
    return read;
}

std::vector<std::string> UpdateLists::ReadListLines(const std::string& path) {
    // Checked before loading, so an oversized list is never read into memory. ReadFile catches the
    // exception and turns it into its error text.
    const int64_t size = Platform::Files::Size(path);
    if (size > MaxListBytes)
        throw Platform::IoError(EFBIG, path,
                                Platform::SafePath::Printable(path) + " is " + std::to_string(size) +
                                    " bytes, more than the " + std::to_string(MaxListBytes) + " a list may have");
    return Platform::Files::ReadAllLines(path);
}

UpdateLists::FileRead UpdateLists::ReadFile(const std::string& path, const ListFormat& format,
                                            const std::string& folder) {
    FileRead read;
    if (!Platform::Files::Exists(path)) {
        read.missing = true;
        return read;
    }
    try {
        for (const auto& line : ReadListLines(path))
            if (auto entry = ReadLine(line, format, folder)) read.entries.push_back(std::move(*entry));
    } catch (const std::exception& e) {
        // Entries gathered before the failure are dropped, so a partial list cannot pass for a
        // complete one.
        read.entries.clear();
        read.error = e.what();
    }
    return read;
}

std::unordered_map<std::string, std::string> UpdateLists::Md5ByName(const std::vector<ListEntry>& entries,
                                                                    const std::string& listName) {
    std::unordered_map<std::string, std::string> byName;
    byName.reserve(entries.size());
    for (const auto& e : entries) {
        // emplace leaves an existing key untouched, so the later MD5 has to be assigned through
        // the iterator.
        auto [it, added] = byName.emplace(e.name, e.md5);
        if (added) continue;
        Log::w(listName + " names " + Platform::SafePath::Printable(e.name) + " twice; the later line is kept");
        it->second = e.md5;
    }
    return byName;
}

// Two passes: the first queues by presence and size, the second by changed MD5, so files of the
// second kind come after all those of the first. No file content is hashed here.
std::vector<std::shared_ptr<DownloadBean>> UpdateLists::NeedList(const std::vector<std::shared_ptr<DownloadBean>>& beans,
                                                                 bool listModified,
                                                                 const std::unordered_map<std::string, std::string>* backup) {
    std::vector<std::shared_ptr<DownloadBean>> need;
    std::vector<bool> added(beans.size(), false);
    for (size_t i = 0; i < beans.size(); ++i) {
        const auto& bean = beans[i];
        struct stat st {};
        // With a bean size of 100, a file of 100 bytes is skipped, one of 120 is deleted and
        // queued, and one of 40 is queued but kept for resuming unless listModified is set.
        // Anything that is not a regular file, a symbolic link included, is queued without being
        // deleted.
        if (::lstat(bean->localPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const auto length = static_cast<int64_t>(st.st_size);
            if (length == bean->size) continue;
            // Longer: never a partial file of this list. Shorter: resumed unless the list changed.
            if (length > bean->size || listModified) Platform::Files::Delete(bean->localPath);
        }
        need.push_back(bean);
        added[i] = true;
    }
    if (!backup) return need;
    for (size_t i = 0; i < beans.size(); ++i) {
        if (added[i]) continue;
        const auto& bean = beans[i];
        auto it = backup->find(bean->name);
        // A name the backup lacks stays accepted on its size alone.
        if (it == backup->end() || it->second == bean->md5) continue;
        Log::w(bean->name + " MD5改变，添加进入下载列表");
        need.push_back(bean);
        added[i] = true;
        // The old file has the right size, so if it stayed, a later call whose backup already
        // holds the new MD5 would take it as present.
        Platform::Files::Delete(bean->localPath);
    }
    return need;
}

int64_t UpdateLists::TotalSize(const std::vector<std::shared_ptr<DownloadBean>>& beans) {
    int64_t total = 0;
    for (const auto& bean : beans) {
        const int64_t size = std::max<int64_t>(0, bean->size);
        // Compares with the room left before adding, since signed overflow is undefined. With
        // total at the maximum minus 5, a size of 10 gives the maximum instead of wrapping.
        total = size > std::numeric_limits<int64_t>::max() - total ? std::numeric_limits<int64_t>::max() : total + size;
    }
    return total;
}

std::string UpdateLists::CacheDir(const std::string& name) {
    std::string dir = VornUtils::ToLocalPath(Platform::Application::persistentDataPath() + VornUtils::GetPathChar() +
                                             name + VornUtils::GetPathChar());
    // Asking for the path also creates the folder, on each call.
    Platform::Files::CreateDirectories(dir);
    return dir;
}

}  // namespace VornSpace
