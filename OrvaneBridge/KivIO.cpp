/*
 * Wraps the platform's file calls so that a failed read, write or copy ends as an empty optional,
 * false or just a log line. The two save methods refuse empty input, then create the parent folder
 * and replace the file through WriteWhole; the readers share ReadWhole, which first checks that
 * the file exists. CopyDirectory checks both folders and then lets CopyTree recurse, with each
 * file's failure caught separately. No state is kept between calls apart from the constant
 * encoding.
 */
#include "OrvaneBridge/KivIO.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/IO/Files.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"

namespace fs = std::filesystem;
using Platform::Files;
using Platform::Log;

const KivIO::Encoding KivIO::encoding{};

namespace {

// What char.IsWhiteSpace takes for blank, over UTF-16 units.
bool IsWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decoded first because blanks such as U+3000 take several bytes in UTF-8. Empty text counts as
// blank, since all_of is true over no units.
bool IsNullOrWhiteSpace(std::string_view text) {
    const std::u16string units = Platform::Utf8ToUtf16(text);
    return std::all_of(units.begin(), units.end(), IsWhiteSpace);
}

// A path without a folder part is taken in the working folder.
fs::path Target(const std::string& path) {
    fs::path p(path);
    return p.has_parent_path() ? p : fs::path(".") / p;
}

// Creates the folder before the last "/" of the path when there is one.
void CreateParent(const std::string& path) {
    auto slash = path.rfind('/');
    // A slash at position 0 leaves only the root before it, so there is nothing to create; for
    // "save/a/b.txt" the folder is "save/a".
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    if (!Files::DirectoryExists(folder)) Files::CreateDirectories(folder);
}

// Adds a slash only where none stands, so "res/" and "res" both give "res/a.png". CopyTree matches
// the exclude list on this result, where a doubled slash would miss.
std::string Join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir + name;
    return dir + "/" + name;
}

// True when `inner` is `outer` or lies below it, links resolved.
bool Within(const std::string& inner, const std::string& outer) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist yet, which a destination
    // may well lack.
    fs::path in = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    fs::path out = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    if (ec) return false;
    // Compares whole path elements, not characters: /a/b/c lies within /a/b because the outer path
    // runs out first, while /a/bc differs at the last element and does not.
    auto [o, i] = std::mismatch(out.begin(), out.end(), in.begin(), in.end());
    // A trailing separator leaves one empty last element on the outer path.
    return o == out.end() || (std::next(o) == out.end() && o->empty());
}

// Folder creation and the write share one try, so either failure gives one error line and false.
bool WriteWhole(const char* operation, const std::string& path, const void* data, size_t size) {
    try {
        CreateParent(path);
        Files::WriteAtomic(Target(path), data, size);
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("KivIO.") + operation + " Error :: " + e.what());
        return false;
    }
}

// Both reads report a missing file under the text reader's name, the line callers match.
template <typename F>
auto ReadWhole(const char* operation, const std::string& path, const F& read) -> std::optional<decltype(read(path))> {
    if (!Files::FileExists(path)) {
        Log::Error("KivIO.ReadStringFormFile Error :: 读取数据失败, 没有找到该文件 : " + path);
        return std::nullopt;
    }
    try {
        return read(path);
    } catch (const std::exception& e) {
        Log::Error(std::string("KivIO.") + operation + " Error :: " + e.what());
        return std::nullopt;
    }
}

// Creates the destination folder before its contents, then handles each entry in turn. A file that
// fails to copy is logged and the next one goes on, but an exception from creating or listing a
// folder leaves all levels up to CopyDirectory and ends the copy there, with the files already
// copied left in place.
void CopyTree(const std::string& srcdir, const std::string& desdir, const std::vector<std::string>* excludeList) {
    if (!Files::DirectoryExists(desdir)) Files::CreateDirectories(desdir);
    for (const std::string& name : Files::List(srcdir)) {
        const std::string source = Join(srcdir, name);
        const std::string destination = desdir + "/" + name;
        std::error_code ec;
        // symlink_status describes the link itself and status what it points to; both are needed
        // to tell a real folder from a link to one. An error gives a type that is neither folder
        // nor regular file, so the entry is skipped below.
        const fs::file_status own = fs::symlink_status(source, ec);
        const fs::file_status target = fs::status(source, ec);
        if (fs::is_directory(target)) {
            // Following a link to a folder could loop back into the tree or leave it.
            if (fs::is_symlink(own)) {
                Log::Warning("DU> skip link " + source);
                continue;
            }
            CopyTree(source, destination, excludeList);
            continue;
        }
        if (!fs::is_regular_file(target)) {
            // A pipe or device would block or never end; a dangling link has nothing to copy.
            Log::Warning("DU> skip " + source);
            continue;
        }
        if (excludeList &&
            std::find(excludeList->begin(), excludeList->end(), KivIO::getUniPathFormat(source)) != excludeList->end()) {
            Log::Info("DU> exclude " + destination);
            continue;
        }
        Log::Info("DU> copy " + source + " -> " + destination);
        try {
            Files::CopyAtomic(source, Target(destination));
        } catch (const std::exception& e) {
            Log::Error(std::string("KivIO.CopyDirectory Error :: ") + e.what());
        }
    }
}

}  // namespace

std::string KivIO::getUniPathFormat(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

void KivIO::CopyDirectory(const std::string& srcdir, const std::string& desdir) { CopyDirectory(srcdir, desdir, nullptr); }

void KivIO::CopyDirectory(const std::string& srcdir, const std::string& desdir, const std::vector<std::string>* excludeList) {
    if (srcdir.empty() || desdir.empty()) return;
    if (!Files::DirectoryExists(srcdir)) {
        Log::Error("KivIO.CopyDirectory Error :: no source folder : " + srcdir);
        return;
    }
    if (Within(desdir, srcdir)) {
        // The copy would walk into what it writes and never end.
        Log::Error("KivIO.CopyDirectory Error :: destination " + desdir + " is inside source " + srcdir);
        return;
    }
    try {
        CopyTree(srcdir, desdir, excludeList);
    } catch (const std::exception& e) {
        Log::Error(std::string("KivIO.CopyDirectory Error :: ") + e.what());
    }
}

void KivIO::CopyToFile(const std::string& srcdir, const std::string& desdir) {
    if (srcdir.empty() || desdir.empty()) return;
    try {
        CreateParent(desdir);
        Files::CopyAtomic(srcdir, Target(desdir));
    } catch (const std::exception& e) {
        Log::Error(std::string("KivIO.CopyToFile Error :: ") + e.what());
    }
}

std::optional<std::vector<uint8_t>> KivIO::ReadBytesFormFile(const std::string& path) {
    return ReadWhole("ReadBytesFormFile", path, [](const std::string& p) { return Files::ReadAllBytes(p); });
}

std::optional<std::string> KivIO::ReadStringFormFile(const std::string& path) {
    return ReadWhole("ReadStringFormFile", path, [](const std::string& p) { return Files::ReadAllText(p); });
}

bool KivIO::SaveBytesToFile(const std::string& path, std::span<const uint8_t> data) {
    // Refused before the disk is touched, so a file already at the path stays.
    if (data.empty()) {
        Log::Error("KivIO.SaveBytesToFile Error :: 保存数据失败,数据不能为空!");
        return false;
    }
    return WriteWhole("SaveBytesToFile", path, data.data(), data.size());
}

bool KivIO::SaveStringToFile(const std::string& path, std::string_view fileStr) {
    if (IsNullOrWhiteSpace(fileStr)) {
        Log::Error("KivIO.SaveStringToFile Error :: 保存数据失败,数据不能为空!");
        return false;
    }
    std::string bytes(encoding.Preamble());
    bytes += fileStr;
    return WriteWhole("SaveStringToFile", path, bytes.data(), bytes.size());
}

bool KivIO::CreateEmptyTxtFile(const std::string& path) {
    std::string bytes(encoding.Preamble());
    bytes += "\r\n";
    return WriteWhole("CreateEmptyTxtFile", path, bytes.data(), bytes.size());
}
