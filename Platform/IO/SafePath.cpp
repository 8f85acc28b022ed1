/*
 * Vets a relative path by its text first and by the file system second. Join runs the text checks,
 * appends the remaining names to the root one at a time, then asks IsInside whether the result
 * still lies under it. JoinOrThrow turns a refusal into an exception carrying the reason and an
 * escaped copy of the path. No state is kept between calls.
 */
#include "Platform/IO/SafePath.h"

#include <system_error>

namespace Platform {

namespace fs = std::filesystem;

namespace {
bool Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}
}  // namespace

bool SafePath::IsSafeRelative(std::string_view relative, std::string* why) {
    if (relative.empty()) return Refuse(why, "empty path");
    if (relative.find('\0') != std::string_view::npos) return Refuse(why, "NUL in path");
    if (relative.find('\\') != std::string_view::npos) return Refuse(why, "backslash in path");
    if (relative.front() == '/') return Refuse(why, "absolute path");
    size_t start = 0;
    bool anyName = false;
    // The bound is inclusive so a trailing slash yields a last, empty segment. For "a/b" start
    // goes 0, 2, 4, and 4 is past the size 3.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        if (seg == "..") return Refuse(why, "'..' in path");
        if (!seg.empty() && seg != ".") anyName = true;
        start = end + 1;
    }
    // "." and "./" name nothing and would join to the root itself.
    if (!anyName) return Refuse(why, "no name in path");
    return true;
}

bool SafePath::IsInside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec) return false;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    // Compared component by component: a plain string prefix test would take /data/rootX as inside
    // /data/root.
    auto ri = r.begin(), pi = p.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == r.end()) break;  // trailing separator of the root
        if (pi == p.end() || *ri != *pi) return false;
    }
    return true;
}

std::optional<fs::path> SafePath::Join(const fs::path& root, std::string_view relative, std::string* why) {
    if (!IsSafeRelative(relative, why)) return std::nullopt;
    fs::path joined = root;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        if (!seg.empty() && seg != ".") joined /= std::string(seg);
        start = end + 1;
    }
    // The text checks cannot see symbolic links; a link under the root that points elsewhere is
    // caught only here.
    if (!IsInside(root, joined)) {
        Refuse(why, "path leaves its root");
        return std::nullopt;
    }
    return joined;
}

std::string SafePath::Printable(std::string_view path) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            // High half of the byte first: a line feed, 0x0A, comes out as \x0a.
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

fs::path SafePath::JoinOrThrow(const fs::path& root, std::string_view relative) {
    std::string why;
    auto p = Join(root, relative, &why);
    if (!p) throw UnsafePathError("unsafe path '" + Printable(relative) + "': " + why);
    return *p;
}

}  // namespace Platform
