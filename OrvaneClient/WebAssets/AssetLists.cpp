/*
 * Splits the two server lists into names with digests and names with pack entries. Both parsers
 * walk the text through ForEachLine, use a set of names already seen to keep the first of
 * duplicates, and collect warnings for the caller to log. Here ParsePackEntry just checks a pack's
 * entries: they are stored as text, and the downloader parses them again when it fetches the pack.
 */
#include "OrvaneClient/WebAssets/AssetLists.h"

#include <algorithm>
#include <unordered_set>

#include "Platform/IO/SafePath.h"

namespace OrvaneURLAssetManager {

namespace {

// Calls `line(number, text)` for each line, one trailing CR dropped; numbers count from 1.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        line(++number, l);
        start = end + 1;
    }
}

// A line as a warning may quote it: control characters escaped, long lines cut.
std::string Quote(std::string_view line) {
    constexpr size_t kShown = 80;
    // Cut before escaping, so a quoted line can come out longer than 80 characters.
    std::string shown = Platform::SafePath::Printable(line.substr(0, kShown));
    return "'" + shown + (line.size() > kShown ? "...'" : "'");
}

std::string Where(const char* list, int number) { return std::string(list) + " line " + std::to_string(number) + ": "; }

}  // namespace

std::optional<PackEntry> ParsePackEntry(std::string_view entry, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<PackEntry> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // The last star splits, so a name may contain stars: "a*b*12" is the name "a*b" with size 12.
    size_t star = entry.rfind('*');
    if (star == std::string_view::npos) return refuse("no '*' before the size");
    std::string_view name = entry.substr(0, star), size = entry.substr(star + 1);
    if (name.empty()) return refuse("an empty name");
    // At most 18 digits: every such number fits a 64-bit size.
    if (size.empty() || size.size() > 18 || !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refuse("a size that is not a decimal number");
    PackEntry out{std::string(name), 0};
    for (char c : size) out.size = out.size * 10 + (c - '0');
    return out;
}

AssetList ParseAssetList(std::string_view text) {
    AssetList out;
    // These views point into `text`, which outlives the call, so no name is copied for the check.
    std::unordered_set<std::string_view> seen;
    ForEachLine(text, [&](int number, std::string_view line) {
        // Tested before the length rule, so an empty or one-character version is kept as it
        // stands.
        if (number == 1) {
            out.version = std::string(line);
            return;
        }
        if (line.size() <= 1) return;
        size_t star = line.rfind('*');
        if (star == std::string_view::npos) {
            out.warnings.push_back(Where("assetList.txt", number) + "no '*' in " + Quote(line) + ", skipped");
            return;
        }
        std::string_view name = line.substr(0, star);
        if (name.empty()) {
            out.warnings.push_back(Where("assetList.txt", number) + "no name in " + Quote(line) + ", skipped");
            return;
        }
        if (!seen.insert(name).second) {
            out.warnings.push_back(Where("assetList.txt", number) + Quote(name) + " is listed again; the first digest stays");
            return;
        }
        out.entries.emplace_back(std::string(name), std::string(line.substr(star + 1)));
    });
    return out;
}

ZipList ParseZipList(std::string_view text) {
    ZipList out;
    std::unordered_set<std::string_view> seen;
    ForEachLine(text, [&](int number, std::string_view line) {
        if (line.size() <= 1) return;
        size_t lt = line.find('<');
        // With no '<', `lt` is npos and the whole line is the name: a plain file, which goes into
        // `order` but not `packs`.
        std::string_view name = line.substr(0, lt);
        if (name.empty()) {
            out.warnings.push_back(Where("zip/zipList.txt", number) + "no name in " + Quote(line) + ", skipped");
            return;
        }
        if (!seen.insert(name).second) {
            out.warnings.push_back(Where("zip/zipList.txt", number) + Quote(name) + " is listed again; its first place stays");
            return;
        }
        out.order.emplace_back(name);
        if (lt == std::string_view::npos) return;
        std::vector<std::string> entries;
        std::string_view rest = line.substr(lt + 1);
        size_t start = 0;
        bool bad = false;
        // `<=` lets the empty piece after the last '|' through: "p<a*1|" lists "a*1" and "", and
        // "p<" lists one empty entry. An empty entry has no '*', so it marks the pack bad.
        while (start <= rest.size()) {
            size_t bar = rest.find('|', start);
            if (bar == std::string_view::npos) bar = rest.size();
            std::string_view entry = rest.substr(start, bar - start);
            std::string why;
            // After the first bad entry the rest are stored unchecked, so a pack gives at most one
            // such warning.
            if (!bad && !ParsePackEntry(entry, &why)) {
                bad = true;
                out.warnings.push_back(Where("zip/zipList.txt", number) + "pack " + Quote(name) + " has the entry " +
                                       Quote(entry) + " with " + why + "; the pack will fail");
            }
            entries.emplace_back(entry);
            start = bar + 1;
        }
        out.packs.emplace_back(std::string(name), std::move(entries));
    });
    return out;
}

}  // namespace OrvaneURLAssetManager
