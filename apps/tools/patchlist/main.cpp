// patchlist: writes the file list "list.settings" of a hot version's content folder.
//   patchlist DIR
// One line per regular file below DIR (the list itself excepted), sorted by name:
// "x|<md5>|<name>|<size>" with the name relative to DIR, "/" between folders, and "\n" after each
// line. The list is written beside and renamed into place. Symbolic links are not followed and not
// listed. A name a list line cannot hold ("|", CR, LF, or "\" which the client reads as "/")
// stops the tool with exit status 1 before anything is written; a bad command line exits 2.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/FileReader.h"
#include "Platform/IO/Files.h"
#include "Platform/Text/Digest.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kList = "list.settings";

std::string Md5Of(const fs::path& file, int64_t& size) {
    Platform::FileReader reader(file);
    size = reader.Length();
    Platform::Digest digest(Platform::DigestKind::MD5);
    std::vector<char> buffer(64 * 1024);
    while (size_t n = reader.Read(buffer.data(), buffer.size())) digest.Update(buffer.data(), n);
    return digest.HexFinal();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patchlist DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    try {
        if (!fs::is_directory(dir)) {
            std::fprintf(stderr, "patchlist: %s is not a folder\n", dir.c_str());
            return 2;
        }
        std::vector<std::string> names;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
            const auto status = it->symlink_status();
            if (!fs::is_regular_file(status)) {
                if (fs::is_symlink(status)) std::fprintf(stderr, "patchlist: skipped the link %s\n", it->path().c_str());
                continue;
            }
            std::string name = fs::relative(it->path(), dir).generic_string();
            if (name == kList) continue;
            if (name.find_first_of("|\\\r\n") != std::string::npos) {
                std::fprintf(stderr, "patchlist: a list line cannot hold the name %s\n", name.c_str());
                return 1;
            }
            names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        std::string list;
        for (const auto& name : names) {
            int64_t size = 0;
            const std::string md5 = Md5Of(dir / name, size);
            list += "x|" + md5 + "|" + name + "|" + std::to_string(size) + "\n";
        }
        Platform::Files::WriteAtomic(dir / kList, list);
        std::printf("patchlist: %zu files listed in %s\n", names.size(), (dir / kList).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patchlist: %s\n", e.what());
        return 1;
    }
}
