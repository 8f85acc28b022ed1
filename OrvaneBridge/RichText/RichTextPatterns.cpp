/*
 * Walks the text left to right with one index per scanner, records tags as offsets and lengths,
 * and jumps past each match, so spans come out ascending and disjoint. AppendWithout relies on
 * that order to cut them out. A search that runs to the end in vain is not repeated: the quad and
 * link scanners stop there, the others remember the end. ParseQuadSize is stricter than the quad
 * pattern, so a matched size can still fail to parse.
 */
#include "OrvaneBridge/RichText/RichTextPatterns.h"

#include <cstdint>

namespace OrvaneBridge::RichText {

namespace {

bool StartsAt(std::u16string_view text, size_t at, std::u16string_view what) {
    // The size test comes first: with `at` past the end the subtraction would wrap and compare
    // would throw.
    return text.size() >= at && text.size() - at >= what.size() && text.compare(at, what.size(), what) == 0;
}

// Folds ASCII letters only; other units compare exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// `what` is lower-case ASCII.
bool StartsAtNoCase(std::u16string_view text, size_t at, std::u16string_view what) {
    if (text.size() < at || text.size() - at < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (Lower(text[at + i]) != what[i]) return false;
    return true;
}

// Length of " size=(\d*\.?\d+%?) />" at `at`, or 0; sets the size group.
int SizeTail(std::u16string_view text, size_t at, int& group, int& groupLength) {
    if (!StartsAt(text, at, u" size=")) return 0;
    const size_t start = at + 6;
    size_t i = start;
    // \d*\.?\d+%? then " />": the group runs up to the space, so it is the run of its own units.
    size_t digitsBefore = 0, digitsAfter = 0;
    bool dot = false;
    while (i < text.size() && IsDigitUnit(text[i])) ++i, ++digitsBefore;
    if (i < text.size() && text[i] == u'.') {
        dot = true;
        ++i;
        while (i < text.size() && IsDigitUnit(text[i])) ++i, ++digitsAfter;
    }
    // A dot needs a digit after it, but none before: "12", ".5" and "1.5" pass, "12." and "." do
    // not.
    if (dot ? digitsAfter == 0 : digitsBefore == 0) return 0;
    if (i < text.size() && text[i] == u'%') ++i;
    if (!StartsAt(text, i, u" />")) return 0;
    group = static_cast<int>(start);
    groupLength = static_cast<int>(i - start);
    // The 3 is the closing " />". For " size=20 />" at 0 the group is 6 with length 2 and the
    // result is 6 + 2 + 3 = 11.
    return static_cast<int>(i + 3 - at);
}

}  // namespace

bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsSpaceUnit(char16_t c) {
    if (c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void QuadTagPattern::Matches(std::u16string_view text, std::vector<TagMatch>& out) const {
    out.clear();
    constexpr std::u16string_view open = u"<quad name=";
    const size_t n = text.size();
    // The first place at or after `from` where a size tail starts; found once, walked forward:
    // later opens only look further right, so the whole scan stays linear.
    size_t tailAt = 0;
    int tailLength = 0, g2 = 0, g2Length = 0;
    bool tailKnown = false;
    auto nextTail = [&](size_t from) {
        if (tailKnown && tailAt >= from) return tailLength > 0;
        // Written as a sum because n - 9 would wrap for a short text. SizeTail does its own bounds
        // checks.
        for (size_t q = from; q + 9 < n + 1; ++q) {
            if (text[q] != u' ') continue;
            if (int len = SizeTail(text, q, g2, g2Length)) {
                tailAt = q;
                tailLength = len;
                tailKnown = true;
                return true;
            }
        }
        tailAt = n;
        tailLength = 0;
        tailKnown = true;
        return false;
    };
    size_t p = 0;
    while (p + open.size() <= n) {
        if (text[p] != u'<' || !StartsAt(text, p, open)) {
            ++p;
            continue;
        }
        // .+? takes at least one unit: the tail starts at the earliest place after that.
        if (!nextTail(p + open.size() + 1)) return;
        // "<quad name=a size=20 />" gives group1 11 with length 1, the tail at 12, group2 18 with
        // length 2 and length 23. The name may run across a '>' or another open that has no tail
        // of its own.
        TagMatch m;
        m.index = static_cast<int>(p);
        m.group1 = static_cast<int>(p + open.size());
        m.group1Length = static_cast<int>(tailAt) - m.group1;
        m.group2 = g2;
        m.group2Length = g2Length;
        m.length = static_cast<int>(tailAt + tailLength - p);
        out.push_back(m);
        p = tailAt + tailLength;
    }
}

void LinkTagPattern::Matches(std::u16string_view text, std::vector<TagMatch>& out) const {
    out.clear();
    constexpr std::u16string_view open = u"<a href=";
    const size_t n = text.size();
    size_t closeAt = 0;  // the first "</a>" at or after the last place asked, or n
    bool closeKnown = false;
    auto nextClose = [&](size_t from) {
        if (closeKnown && closeAt >= from) return closeAt < n;
        size_t q = text.find(u"</a>", from);
        closeAt = q == std::u16string_view::npos ? n : q;
        closeKnown = true;
        return closeAt < n;
    };
    size_t p = 0;
    while (p + open.size() <= n) {
        if (text[p] != u'<' || !StartsAt(text, p, open)) {
            ++p;
            continue;
        }
        // The target runs over units other than '>' and white space (a line break is one) and
        // must end at a '>'. Runs of two opens never overlap: an open holds a space.
        size_t i = p + open.size();
        while (i < n && text[i] != u'>' && !IsSpaceUnit(text[i])) ++i;
        // Fails for an empty target, for one cut off by white space as in "<a href=x y>", and for
        // one that reaches the end of the text.
        if (i == p + open.size() || i >= n || text[i] != u'>') {
            ++p;
            continue;
        }
        if (!nextClose(i + 1)) return;  // no later open can close either
        // "<a href=x>hi</a>" gives group1 8 with length 1, group2 10 with length 2 and length 16.
        // An empty label is still a match, with group2Length 0.
        TagMatch m;
        m.index = static_cast<int>(p);
        m.group1 = static_cast<int>(p + open.size());
        m.group1Length = static_cast<int>(i) - m.group1;
        m.group2 = static_cast<int>(i + 1);
        m.group2Length = static_cast<int>(closeAt) - m.group2;
        m.length = static_cast<int>(closeAt + 4 - p);
        out.push_back(m);
        p = closeAt + 4;
    }
}

void AnyLinkTagMatches(std::u16string_view text, std::vector<TagMatch>& out) {
    out.clear();
    const size_t n = text.size();
    size_t gtAt = 0;
    bool gtKnown = false;
    size_t p = 0;
    while (p + 2 <= n) {
        if (text[p] != u'<') {
            ++p;
            continue;
        }
        // Nothing has to separate the 'a' from what follows, so "<abc>" is matched as well as
        // "<a>".
        if (Lower(text[p + 1]) == u'a') {
            // [^>]* runs to the first '>' (line breaks included).
            if (!gtKnown || gtAt < p + 2) {
                size_t q = text.find(u'>', p + 2);
                gtAt = q == std::u16string_view::npos ? n : q;
                gtKnown = true;
            }
            if (gtAt < n) {
                // The group fields keep their zeros, as this pattern captures nothing.
                out.push_back({static_cast<int>(p), static_cast<int>(gtAt + 1 - p)});
                p = gtAt + 1;
                continue;
            }
        }
        if (StartsAtNoCase(text, p, u"</a>")) {
            out.push_back({static_cast<int>(p), 4});
            p += 4;
            continue;
        }
        ++p;
    }
}

void AppendWithout(std::u16string_view text, const std::vector<TagMatch>& matches, std::u16string& out) {
    size_t at = 0;
    for (const TagMatch& m : matches) {
        // The index must not lie before `at`, or the unsigned length wraps and text is copied
        // twice. "x<a href=t>hi</a>!" with both tags matched appends "x", "hi", then "!" below.
        out.append(text.substr(at, static_cast<size_t>(m.index) - at));
        at = static_cast<size_t>(m.end());
    }
    out.append(text.substr(at));
}

void ColorOpenMatches(std::u16string_view text, std::vector<TagMatch>& out) {
    out.clear();
    constexpr std::u16string_view open = u"<color=";
    const size_t n = text.size();
    size_t gtAt = 0, nlAt = 0;
    bool gtKnown = false, nlKnown = false;
    size_t p = 0;
    while (p + open.size() < n) {
        if (text[p] != u'<' || !StartsAt(text, p, open)) {
            ++p;
            continue;
        }
        const size_t body = p + open.size();
        // .+? then '>': the first '>' after at least one unit, with no line feed before it.
        if (!gtKnown || gtAt < body + 1) {
            // Starting one unit past body skips a '>' right after the '=': "<color=>x>" is one
            // match of 10 units, "<color=>" alone is none.
            size_t q = text.find(u'>', body + 1);
            gtAt = q == std::u16string_view::npos ? n : q;
            gtKnown = true;
        }
        if (!nlKnown || nlAt < body) {
            // This search starts at body itself, so a line feed as the first unit also rules the
            // tag out.
            size_t q = text.find(u'\n', body);
            nlAt = q == std::u16string_view::npos ? n : q;
            nlKnown = true;
        }
        if (gtAt < n && gtAt < nlAt) {
            out.push_back({static_cast<int>(p), static_cast<int>(gtAt + 1 - p)});
            p = gtAt + 1;
        } else {
            // Moves one unit only, since a valid open may follow; it reuses both remembered places
            // while they still lie ahead.
            ++p;
        }
    }
}

void ColorCloseMatches(std::u16string_view text, std::vector<TagMatch>& out) {
    out.clear();
    const size_t n = text.size();
    for (size_t p = 0; p + 8 <= n;) {
        if (text[p] == u'<' && StartsAtNoCase(text, p, u"</color>")) {
            out.push_back({static_cast<int>(p), 8});
            p += 8;
        } else {
            ++p;
        }
    }
}

bool ParseQuadSize(std::u16string_view digits, int& value) {
    if (digits.empty()) return false;
    int64_t v = 0;
    for (char16_t c : digits) {
        // Refuses signs, dots and '%', so "1.5" and "20%" fail here although the quad pattern
        // accepts them.
        if (!IsDigitUnit(c)) return false;
        v = v * 10 + (c - u'0');
        // Tested after each digit, so v cannot overflow 64 bits however long the run. "2147483647"
        // passes, "2147483648" does not.
        if (v > INT32_MAX) return false;
    }
    // Written on success only; after a false result the caller's value is unchanged.
    value = static_cast<int>(v);
    return true;
}

}  // namespace OrvaneBridge::RichText
