/*
 * Turns UTF-16 text with inline tags into four vertices and one position record per code unit,
 * plus a closing entry. Parse gives the units a kind and style; Fit then runs Measure, BreakLines
 * and LineMetrics at one font size; Emit places the result around the pivot. The work arrays run
 * parallel to the text, so tags keep their slots. Each Fit overwrites the arrays of the one
 * before, so Emit must follow a Fit at the chosen size. The preferred-size calls share those
 * arrays but leave the vertices and Populate's cached result alone.
 */
#include "Platform/UI/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Threads/Log.h"
#include "Platform/UI/Font.h"

namespace Platform {

namespace {

// Decides whether Populate may keep its last result, so a new setting that changes the layout has
// to be compared here too. The font counts by identity, and a NaN in a compared float never
// matches, which just means laying out again.
bool Same(const TextGenerationSettings& a, const TextGenerationSettings& b) {
    return a.font == b.font && a.fontSize == b.fontSize && a.fontStyle == b.fontStyle &&
           a.resizeTextForBestFit == b.resizeTextForBestFit && a.resizeTextMinSize == b.resizeTextMinSize &&
           a.resizeTextMaxSize == b.resizeTextMaxSize && a.textAnchor == b.textAnchor && a.richText == b.richText &&
           a.horizontalOverflow == b.horizontalOverflow && a.verticalOverflow == b.verticalOverflow &&
           a.lineSpacing == b.lineSpacing && a.scaleFactor == b.scaleFactor && a.pivot.x == b.pivot.x &&
           a.pivot.y == b.pivot.y && a.generationExtents.x == b.generationExtents.x &&
           a.generationExtents.y == b.generationExtents.y && a.color.r == b.color.r && a.color.g == b.color.g &&
           a.color.b == b.color.b && a.color.a == b.color.a && a.generateOutOfBounds == b.generateOutOfBounds;
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A box side in pixels: not negative, and small enough that positions stay finite.
float Side(float units, float scale) { return std::min(std::max(Finite(units, 0), 0.0f) * scale, 1e9f); }

// Near the end substr comes back short and the match fails; i past the end of t would throw.
bool At(std::u16string_view t, size_t i, std::u16string_view word) { return t.substr(i, word.size()) == word; }

// A decimal integer of 1 to 10 digits within 32 bits at t[i..), its length in `len`.
bool Whole(std::u16string_view t, size_t i, int64_t& value, size_t& len) {
    value = 0;
    len = 0;
    while (i + len < t.size() && t[i + len] >= u'0' && t[i + len] <= u'9') {
        // The digit cap stops value long before it could overflow; the range test then lets
        // 2147483647 through and refuses 2147483648.
        if (++len > 10) return false;
        value = value * 10 + (t[i + len - 1] - u'0');
    }
    return len > 0 && value <= std::numeric_limits<int32_t>::max();
}

int Hex(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

struct Named {
    std::u16string_view name;
    Color8 color;
};
constexpr Named kColourNames[] = {
    {u"black", {0, 0, 0, 255}},       {u"blue", {0, 0, 255, 255}},      {u"brown", {165, 42, 42, 255}},
    {u"cyan", {0, 255, 255, 255}},    {u"darkblue", {0, 0, 160, 255}},  {u"green", {0, 128, 0, 255}},
    {u"grey", {128, 128, 128, 255}},  {u"gray", {128, 128, 128, 255}},  {u"lightblue", {173, 216, 230, 255}},
    {u"lime", {0, 255, 0, 255}},      {u"magenta", {255, 0, 255, 255}}, {u"maroon", {128, 0, 0, 255}},
    {u"navy", {0, 0, 128, 255}},      {u"olive", {128, 128, 0, 255}},   {u"orange", {255, 165, 0, 255}},
    {u"purple", {128, 0, 128, 255}},  {u"red", {255, 0, 0, 255}},       {u"silver", {192, 192, 192, 255}},
    {u"teal", {0, 128, 128, 255}},    {u"white", {255, 255, 255, 255}}, {u"yellow", {255, 255, 0, 255}},
};

// "<color=" value ">" at t[i..): the colour and the tag's length.
size_t ColourTag(std::u16string_view t, size_t i, Color8& out) {
    const size_t v = i + 7;
    if (v < t.size() && t[v] == u'#') {
        // The closing '>' picks the form: in "#ff000080>" the check after six digits finds '8', so
        // eight are read and alpha is 128. Six digits leave alpha at 255. A bad digit returns 0
        // and the tag stays visible text.
        for (size_t digits : {size_t(6), size_t(8)}) {
            if (v + 1 + digits >= t.size() || t[v + 1 + digits] != u'>') continue;
            uint8_t c[4] = {0, 0, 0, 255};
            bool ok = true;
            for (size_t k = 0; k < digits && ok; k += 2) {
                const int hi = Hex(t[v + 1 + k]), lo = Hex(t[v + 2 + k]);
                ok = hi >= 0 && lo >= 0;
                c[k / 2] = static_cast<uint8_t>(hi * 16 + lo);
            }
            if (!ok) return 0;
            out = {c[0], c[1], c[2], c[3]};
            return 7 + 1 + digits + 1;
        }
        return 0;
    }
    for (const auto& n : kColourNames)
        if (At(t, v, n.name) && v + n.name.size() < t.size() && t[v + n.name.size()] == u'>') {
            out = n.color;
            return 7 + n.name.size() + 1;
        }
    return 0;
}

// A quad tag's size attribute within t[from, to): a decimal number within 32 bits.
bool QuadSize(std::u16string_view t, size_t from, size_t to, float& size) {
    for (size_t i = from; i + 5 <= to; ++i) {
        // The name must start the span or follow a space, so "xsize=8" is passed over.
        if (!At(t, i, u"size=") || (i > from && t[i - 1] != u' ')) continue;
        size_t k = i + 5;
        double v = 0;
        size_t digits = 0;
        while (k < to && t[k] >= u'0' && t[k] <= u'9') {
            v = v * 10 + (t[k++] - u'0');
            if (++digits > 10) return false;
        }
        if (k < to && t[k] == u'.') {
            double scale = 0.1;
            for (++k; k < to && t[k] >= u'0' && t[k] <= u'9'; ++k, scale /= 10) v += (t[k] - u'0') * scale;
        }
        // At least one digit before the point is needed: "12.5" reads as 12.5, while ".5" fails
        // and the whole quad stays text.
        if (digits == 0 || v > std::numeric_limits<int32_t>::max()) return false;
        size = static_cast<float>(v);
        return true;
    }
    size = -1;  // no size: the text's own
    return true;
}

}  // namespace

TextLayout::TextLayout(int initialCapacity) {
    // One slot more than the text, for the closing entry Emit writes.
    const size_t n = static_cast<size_t>(std::clamp(initialCapacity, 0, kMaxUnits) + 1);
    verts_.reserve(n * 4);
    chars_.reserve(n);
    units_.reserve(n);
    adv_.reserve(n);
}

void TextLayout::Parse(std::u16string_view t, bool rich) {
    const size_t n = t.size();
    units_.assign(n, Unit{});
    if (rich) {
        nextGt_.resize(n + 1);
        nextLt_.resize(n + 1);
        nextGt_[n] = nextLt_[n] = static_cast<int>(n);
        // Walking backwards gives each index the next '>' and '<' at or after it, n for none. For
        // "a<b>" nextGt_ is 3, 3, 3, 3, 4, and a text full of "<quad" needs no repeated searches.
        for (size_t i = n; i-- > 0;) {
            nextGt_[i] = t[i] == u'>' ? static_cast<int>(i) : nextGt_[i + 1];
            nextLt_[i] = t[i] == u'<' ? static_cast<int>(i) : nextLt_[i + 1];
        }
    }
    sizeStack_.clear();
    colorStack_.clear();
    int bold = 0, italic = 0, material = 0;
    // Stamps the tags open at the moment of the call; inner sizes and colours win because the top
    // of each stack is used.
    auto style = [&](Unit& u) {
        u.bold = bold > 0;
        u.italic = italic > 0;
        u.size = sizeStack_.empty() ? -1 : sizeStack_.back();
        u.colored = !colorStack_.empty();
        if (u.colored) u.color = colorStack_.back();
    };
    for (size_t i = 0; i < n;) {
        size_t tag = 0;
        float quad = 0;
        // A closing tag counts only while its opener is open, otherwise it's shown as typed. tag
        // ends up as the tag's length, or stays 0 when the text here is no valid tag.
        if (rich && t[i] == u'<') {
            int64_t v = 0;
            size_t len = 0;
            Color8 c;
            if (At(t, i, u"<b>")) { ++bold; tag = 3; }
            else if (At(t, i, u"<i>")) { ++italic; tag = 3; }
            else if (bold > 0 && At(t, i, u"</b>")) { --bold; tag = 4; }
            else if (italic > 0 && At(t, i, u"</i>")) { --italic; tag = 4; }
            else if (At(t, i, u"<size=") && Whole(t, i + 6, v, len) && i + 6 + len < n && t[i + 6 + len] == u'>') {
                sizeStack_.push_back(static_cast<float>(v));
                tag = 6 + len + 1;
            } else if (!sizeStack_.empty() && At(t, i, u"</size>")) { sizeStack_.pop_back(); tag = 7; }
            else if (At(t, i, u"<color=") && (len = ColourTag(t, i, c)) > 0) {
                colorStack_.push_back(c);
                tag = len;
            } else if (!colorStack_.empty() && At(t, i, u"</color>")) { colorStack_.pop_back(); tag = 8; }
            else if (At(t, i, u"<material=") && Whole(t, i + 10, v, len) && i + 10 + len < n && t[i + 10 + len] == u'>') {
                ++material;
                tag = 10 + len + 1;
            } else if (material > 0 && At(t, i, u"</material>")) { --material; tag = 11; }
            else if (At(t, i, u"<quad")) {
                // Up to the next '>', with no other tag opening inside: each unit is looked at once.
                const size_t gt = static_cast<size_t>(nextGt_[i]);
                if (gt < n && t[gt - 1] == u'/' && static_cast<size_t>(nextLt_[i + 1]) > gt &&
                    (t[i + 5] == u' ' || t[i + 5] == u'/') && QuadSize(t, i + 5, gt, quad))
                    tag = gt - i + 1;
            }
        }
        if (tag > 0) {
            for (size_t k = i; k < i + tag; ++k) {
                style(units_[k]);
                units_[k].kind = Kind::Zero;
            }
            // The last unit, the '>', carries the quad's box, so "<quad size=20/>" is fourteen
            // empty units and one quad.
            if (At(t, i, u"<quad")) {
                units_[i + tag - 1].kind = Kind::Quad;
                units_[i + tag - 1].quad = quad;
            }
            i += tag;
            continue;
        }
        Unit& u = units_[i];
        style(u);
        const char16_t ch = t[i];
        u.cls = FontModel::Classify(ch);
        u.wide = u.cls == GlyphClass::Wide;
        if (ch == u'\n') u.kind = Kind::Break;
        else if (u.cls == GlyphClass::Space) u.kind = Kind::Space;
        else if (u.cls == GlyphClass::Control) u.kind = Kind::Zero;
        // A surrogate pair is one character: the high half keeps the kind found above and the low
        // half takes no width.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            Unit& low = units_[i + 1];
            style(low);
            low.kind = Kind::Zero;
            i += 2;
            continue;
        }
        ++i;
    }
}

void TextLayout::Measure(float base, float scale) {
    const size_t n = units_.size();
    adv_.resize(n);
    unitSize_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Unit& u = units_[i];
        // A size tag is in canvas units and ignores base, so best fit leaves tagged text alone:
        // "<size=20>" at scale 2 is 40 pixels at every trial.
        const float size = u.size < 0 ? base : u.size * scale;
        unitSize_[i] = size;
        switch (u.kind) {
            case Kind::Glyph: adv_[i] = FontModel::AdvanceOf(u.cls) * size * (u.bold ? FontModel::kBold : 1.0f); break;
            case Kind::Space: adv_[i] = FontModel::kSpace * size * (u.bold ? FontModel::kBold : 1.0f); break;
            case Kind::Quad:
                adv_[i] = u.quad < 0 ? size : u.quad * scale;
                // The quad's side also becomes its unit size, so a tall one raises its line in
                // LineMetrics.
                unitSize_[i] = adv_[i];
                break;
            case Kind::Zero:
            case Kind::Break: adv_[i] = 0; break;
        }
    }
}

void TextLayout::BreakLines(bool wrap, float width) {
    const int n = static_cast<int>(units_.size());
    lineStart_.clear();
    lineStart_.push_back(0);
    int start = 0, lastBreak = 0;
    float x = 0, xAtBreak = 0;
    for (int i = 0; i < n; ++i) {
        const Unit& u = units_[static_cast<size_t>(i)];
        if (u.kind == Kind::Break) {
            lineStart_.push_back(i + 1);
            start = lastBreak = i + 1;
            x = xAtBreak = 0;
            continue;
        }
        const float a = adv_[static_cast<size_t>(i)];
        // Wide glyphs may be parted from a neighbour on either side; this is the break before, the
        // one after is set below.
        if (u.wide && i > start) {
            lastBreak = i;
            xAtBreak = x;
        }
        // Spaces hang past the edge; only ink starts a new line.
        if (wrap && a > 0 && u.kind != Kind::Space && x > 0 && x + a > width * 1.00001f + 1e-4f) {
            // Back to the last break if the line has one, else the word is cut here. With units of
            // 10 in a width of 50, "aaa bbb" overflows at the second b: the new line starts at the
            // first b and x becomes 50 - 40 = 10.
            if (lastBreak > start) {
                start = lastBreak;
                x -= xAtBreak;
            } else {
                start = i;
                x = 0;
            }
            lineStart_.push_back(start);
            lastBreak = start;
            xAtBreak = 0;
        }
        x += a;
        if (u.kind == Kind::Space || u.wide) {
            lastBreak = i + 1;
            xAtBreak = x;
        }
    }
}

void TextLayout::LineMetrics(float base, float scale, float lineSpacing) {
    (void)scale;
    const size_t lines = lineStart_.size(), n = units_.size();
    lineWidth_.resize(lines);
    lineHeight_.resize(lines);
    lineSize_.resize(lines);
    for (size_t l = 0; l < lines; ++l) {
        const size_t from = static_cast<size_t>(lineStart_[l]);
        const size_t to = l + 1 < lines ? static_cast<size_t>(lineStart_[l + 1]) : n;
        float x = 0, ink = 0, size = -1;
        for (size_t i = from; i < to; ++i) {
            const Kind k = units_[i].kind;
            x += adv_[i];
            // Width ends at the last ink, so trailing spaces don't pull centred or right-set lines
            // to the left: "ab" and two spaces in units of 10 is 20 wide.
            if (k == Kind::Glyph || k == Kind::Quad) ink = x;
            if (k != Kind::Zero) size = std::max(size, unitSize_[i]);
        }
        // A line with nothing but empty units takes the size of the unit before it, such as a
        // newline, or base at the very start.
        if (size < 0) size = from > 0 && from - 1 < n ? unitSize_[from - 1] : base;
        lineWidth_[l] = ink;
        lineSize_[l] = size;
        lineHeight_[l] = FontModel::LineHeight(size, lineSpacing);
    }
}

// The verdict is half the job: the arrays left behind are what Populate emits and what the
// preferred sizes are read from.
bool TextLayout::Fit(float base, float scale, const TextGenerationSettings& s, bool wrap, float width, float height) {
    Measure(base, scale);
    BreakLines(wrap, width);
    LineMetrics(base, scale, Finite(s.lineSpacing, 1));
    float total = 0, widest = 0;
    for (size_t l = 0; l < lineStart_.size(); ++l) {
        total += lineHeight_[l];
        widest = std::max(widest, lineWidth_[l]);
    }
    const float slack = 1.00001f;
    return total <= height * slack + 1e-4f && widest <= width * slack + 1e-4f;
}

void TextLayout::Populate(std::u16string_view text, const TextGenerationSettings& s) {
    // lastText_ holds the full text, even past the limit, so an over-long text with unchanged
    // settings isn't laid out or warned about twice in a row.
    if (valid_ && text == lastText_ && Same(s, last_)) return;
    if (text.size() > static_cast<size_t>(kMaxUnits)) {
        Log::Warning("TextLayout: a text of " + std::to_string(text.size()) + " units is laid out to its first " +
                     std::to_string(kMaxUnits) + "; the rest has no quads");
    }
    const std::u16string_view t = text.substr(0, std::min(text.size(), static_cast<size_t>(kMaxUnits)));
    const float scale = std::isfinite(s.scaleFactor) && s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    const float width = Side(s.generationExtents.x, scale), height = Side(s.generationExtents.y, scale);
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    Parse(t, s.richText);
    int size = std::max(s.fontSize, 0);
    if (s.resizeTextForBestFit) {
        // The largest size in range whose lines fit the box; the smallest when none does.
        int lo = std::max(s.resizeTextMinSize, 0), hi = std::max(s.resizeTextMaxSize, lo);
        size = lo;
        while (lo <= hi) {
            // Halving assumes that once a size has failed, larger ones fail too. From 10 to 40
            // with 18 the largest that fits, the trials are 25, 17, 21, 19, 18.
            const int mid = lo + (hi - lo) / 2;
            if (Fit(static_cast<float>(mid) * scale, scale, s, wrap, width, height)) {
                size = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
    }
    sizeUsed_ = size;
    // The last trial may have been a different size, so the arrays are rebuilt for the chosen one.
    Fit(static_cast<float>(size) * scale, scale, s, wrap, width, height);
    Emit(t, s, static_cast<float>(size) * scale, scale, width, height);
    lastText_.assign(text);
    last_ = s;
    valid_ = true;
    // Comes after the result is stored, so whatever the font sets off finds a finished layout.
    if (s.font) s.font->NotifyIfRebuilt();
}

void TextLayout::Emit(std::u16string_view t, const TextGenerationSettings& s, float base, float scale, float width,
                      float height) {
    (void)base;
    (void)scale;
    const size_t n = units_.size(), lines = lineStart_.size();
    size_t shown = lines;
    float block = 0;
    for (size_t l = 0; l < lines; ++l) {
        // The first line that doesn't fit drops the lines after it too. Three lines of 20 in a
        // height of 50 leave shown = 2 and block = 40; a box lower than the first line shows none.
        if (s.verticalOverflow == VerticalWrapMode::Truncate && block + lineHeight_[l] > height * 1.00001f + 1e-4f) {
            shown = l;
            break;
        }
        block += lineHeight_[l];
    }
    const size_t visible = shown < lines ? static_cast<size_t>(lineStart_[shown]) : n;
    visible_ = static_cast<int>(visible);

    const int anchor = static_cast<int>(s.textAnchor);
    // MiddleRight is 5: column 5 % 3 = 2, row 5 / 3 = 1. A value outside the enum falls back to
    // the upper left.
    const int col = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0, row = anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
    const Vec2 pivot{Finite(s.pivot.x, 0.5f), Finite(s.pivot.y, 0.5f)};
    const float left = -pivot.x * width, top = (1 - pivot.y) * height;
    // row takes none, half or all of the spare height: with 100 and a block of 40 that is 0, 30 or
    // 60. An overflowing block makes the spare height negative, so lower text grows upwards.
    const float blockTop = top - (height - block) * 0.5f * static_cast<float>(row);
    const Color8 plain = Color8::From(s.color);
    Font* font = s.font.get();

    verts_.resize((visible + 1) * 4);
    chars_.resize(visible + 1);
    lineInfo_.resize(std::max<size_t>(shown, 0));
    float penX = left, lineTop = blockTop, baseline = blockTop;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    UIVertex blank;
    // Four vertices on one point draw nothing but keep unit i at vertex i * 4.
    auto zero = [&](size_t i, float x, float y, const Color8& c) {
        blank.position = {x, y, 0};
        blank.color = c;
        UIVertex* q = &verts_[i * 4];
        q[0] = q[1] = q[2] = q[3] = blank;
    };
    for (size_t l = 0; l < shown; ++l) {
        const size_t from = static_cast<size_t>(lineStart_[l]);
        const size_t to = l + 1 < lines ? static_cast<size_t>(lineStart_[l + 1]) : n;
        penX = left + (width - lineWidth_[l]) * 0.5f * static_cast<float>(col);
        // The descent is taken up from the line's foot, at the line's largest size, so mixed sizes
        // share one baseline.
        baseline = lineTop - (lineHeight_[l] - FontModel::Descent(lineSize_[l]));
        lineInfo_[l] = {static_cast<int>(from), lineHeight_[l], lineTop};
        for (size_t i = from; i < to; ++i) {
            const Unit& u = units_[i];
            const float a = adv_[i], size = unitSize_[i];
            const Color8 c = u.colored ? u.color : plain;
            chars_[i] = {{penX, lineTop}, a};
            if (u.kind == Kind::Glyph || u.kind == Kind::Quad) {
                float bottom = baseline - FontModel::kGlyphBelow * size, up = baseline + FontModel::kGlyphAbove * size;
                if (u.kind == Kind::Quad) bottom = baseline, up = baseline + a;
                // Leans the top edge right by a fifth of the size while the foot stays put: 4 at
                // size 20.
                const float shear = u.italic && u.kind == Kind::Glyph ? 0.2f * size : 0.0f;
                const Vec3 pos[4] = {{penX + shear, up, 0}, {penX + a + shear, up, 0}, {penX + a, bottom, 0}, {penX, bottom, 0}};
                Vec4 uv[4];
                if (u.kind == Kind::Glyph && font) {
                    const Rect r = font->RequestGlyph(t[i]);
                    if (u.wide) {  // stored turned: the cell's columns run down the glyph
                        uv[0] = {r.xMax(), r.yMax(), 0, 0}, uv[1] = {r.xMax(), r.y, 0, 0};
                        uv[2] = {r.x, r.y, 0, 0}, uv[3] = {r.x, r.yMax(), 0, 0};
                    } else {
                        uv[0] = {r.x, r.yMax(), 0, 0}, uv[1] = {r.xMax(), r.yMax(), 0, 0};
                        uv[2] = {r.xMax(), r.y, 0, 0}, uv[3] = {r.x, r.y, 0, 0};
                    }
                }
                blank.color = c;
                for (size_t k = 0; k < 4; ++k) {
                    blank.position = pos[k];
                    blank.uv0 = uv[k];
                    verts_[i * 4 + k] = blank;
                }
                // blank is shared with zero(), which sets no uv of its own.
                blank.uv0 = {};
                // The first ink sets the box; starting from zeros would stretch it to the pivot.
                if (!any) minX = maxX = penX, minY = bottom, maxY = up, any = true;
                minX = std::min(minX, penX), maxX = std::max(maxX, penX + a + shear);
                minY = std::min(minY, bottom), maxY = std::max(maxY, up);
            } else {
                zero(i, penX, baseline, c);
            }
            penX += a;
        }
        // Stays at the last shown line, where the closing entry goes.
        if (l + 1 < shown) lineTop -= lineHeight_[l];
    }
    if (shown == 0) penX = left, baseline = blockTop;
    zero(visible, penX, baseline, plain);
    chars_[visible] = {{penX, lineTop}, 0};
    extents_ = any ? Rect{minX, minY, maxX - minX, maxY - minY} : Rect{};
}

float TextLayout::GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& s) {
    const std::u16string_view t = text.substr(0, std::min(text.size(), static_cast<size_t>(kMaxUnits)));
    const float scale = std::isfinite(s.scaleFactor) && s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    Parse(t, s.richText);
    // Wrap is off and the box is empty, so the verdict means nothing; just the line widths are
    // wanted. The result is in pixels, at fontSize even when best fit is on.
    Fit(static_cast<float>(std::max(s.fontSize, 0)) * scale, scale, s, false, 0, 0);
    float widest = 0;
    for (float w : lineWidth_) widest = std::max(widest, w);
    return widest;
}

float TextLayout::GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& s) {
    const std::u16string_view t = text.substr(0, std::min(text.size(), static_cast<size_t>(kMaxUnits)));
    const float scale = std::isfinite(s.scaleFactor) && s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    Parse(t, s.richText);
    const float width = Side(s.generationExtents.x, scale);
    // Unlike the width, the height depends on wrapping, so the box's width is passed; the zero
    // height affects the unused verdict alone.
    Fit(static_cast<float>(std::max(s.fontSize, 0)) * scale, scale, s, s.horizontalOverflow == HorizontalWrapMode::Wrap,
        width, 0);
    float total = 0;
    for (float h : lineHeight_) total += h;
    return total;
}

}  // namespace Platform
