#pragma once
// The two list files the server describes its extra files with, read as outside text:
//   "assetList.txt"    line 1 the resource version, then "name*md5" lines;
//   "zip/zipList.txt"  the download order, one name a line, a pack followed by
//                      "<" and its entries "name*size" separated by "|".
// Lines split at LF; one trailing CR is dropped from each; lines of one character or none are
// skipped. What does not parse is skipped with a warning; nothing throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvaneURLAssetManager {

struct AssetList {
    std::string version;
    // Name and digest in file order; a name listed again keeps its first digest. A malformed
    // digest stays: its file then fails the check.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> warnings;
};

struct ZipList {
    std::vector<std::string> order;  // each name once, first place kept
    // A pack's name and its entries as listed; a pack with a bad entry keeps them and fails
    // when it is fetched.
    std::vector<std::pair<std::string, std::vector<std::string>>> packs;
    std::vector<std::string> warnings;
};

struct PackEntry {
    std::string name;
    int64_t size = 0;
};

AssetList ParseAssetList(std::string_view text);
ZipList ParseZipList(std::string_view text);
// One entry "name*size": a name that is not empty and a size of plain decimal digits.
std::optional<PackEntry> ParsePackEntry(std::string_view entry, std::string* why = nullptr);

}  // namespace OrvaneURLAssetManager
