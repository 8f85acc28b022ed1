#pragma once
// The rich text's tag patterns as hand-written scanners over UTF-16 units. Each gives the
// matches a backtracking regex gives for its pattern (leftmost, non-overlapping, lazy groups
// shortest), in time linear in the text. One-unit classes: `\d` is '0'..'9'; `\s` is tab, line
// feed, vertical tab, form feed, carriage return, U+0085 and the space separators (U+0020,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); "." is any unit
// (also a line break, a lone surrogate) unless a pattern says otherwise.
#include <string>
#include <string_view>
#include <vector>

namespace OrvaneBridge::RichText {

// A match and its first two groups, in UTF-16 units of the scanned text.
struct TagMatch {
    int index = 0, length = 0;
    int group1 = 0, group1Length = 0;
    int group2 = 0, group2Length = 0;
    int end() const { return index + length; }
};

bool IsDigitUnit(char16_t c);
bool IsSpaceUnit(char16_t c);

// "<quad name=(.+?) size=(\d*\.?\d+%?) />", "." matching line breaks.
class QuadTagPattern {
public:
    // Replaces `out` (its capacity kept).
    void Matches(std::u16string_view text, std::vector<TagMatch>& out) const;
};

// "<a href=([^>\n\s]+)>(.*?)(</a>)", "." matching line breaks.
class LinkTagPattern {
public:
    void Matches(std::u16string_view text, std::vector<TagMatch>& out) const;
};

// "<a[^>]*>|</a>" ignoring case: every tag the display text drops.
void AnyLinkTagMatches(std::u16string_view text, std::vector<TagMatch>& out);
// `text` without the spans of `matches` (in order, not overlapping), appended to `out`.
void AppendWithout(std::u16string_view text, const std::vector<TagMatch>& matches, std::u16string& out);

// "<color=.+?>" (case-sensitive, "." not matching a line feed).
void ColorOpenMatches(std::u16string_view text, std::vector<TagMatch>& out);
// "</color>" ignoring case.
void ColorCloseMatches(std::u16string_view text, std::vector<TagMatch>& out);

// The quad size as a plain decimal 32-bit integer: false for a fraction, a "%" or an overflow.
bool ParseQuadSize(std::u16string_view digits, int& value);

}  // namespace OrvaneBridge::RichText
