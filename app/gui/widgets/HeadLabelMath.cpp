/*
 * Pure arithmetic behind the head label: names for its enums, rounded integer scaling, gradient
 * colours and strip geometry, bound-line rectangles, accelerator-aware caption cutting, automatic
 * sizing, and glyph frame count and placement. Nothing here paints or keeps state. Text widths
 * come from the caller through a width function. PlanGradient pairs BandPalette colours with
 * BandEdges strips to produce fill rectangles. FitCaption splits the caption with MnemonicUnits
 * and measures it through DrawnText.
 */
#include "app/gui/widgets/HeadLabelMath.h"

#include "support/Error.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velt {

// Each ToString returns an empty view for a value outside the listed enumerators.
std::string_view ToString(TGradientStyle v) noexcept
{
    switch (v) {
    case gsNone:
        return "gsNone";
    case gsBottom:
        return "gsBottom";
    case gsLeft:
        return "gsLeft";
    case gsRight:
        return "gsRight";
    case gsTop:
        return "gsTop";
    case dsBound:
        return "dsBound";
    }
    return "";
}

std::string_view ToString(TGlyphMode v) noexcept
{
    switch (v) {
    case gmNormal:
        return "gmNormal";
    case gmOverlayed:
        return "gmOverlayed";
    }
    return "";
}

std::string_view ToString(TTextAlignmt v) noexcept
{
    switch (v) {
    case taCenter:
        return "taCenter";
    case taLeft:
        return "taLeft";
    case taRight:
        return "taRight";
    }
    return "";
}

std::string_view ToString(TAlign v) noexcept
{
    switch (v) {
    case alNone:
        return "alNone";
    case alTop:
        return "alTop";
    case alBottom:
        return "alBottom";
    case alLeft:
        return "alLeft";
    case alRight:
        return "alRight";
    case alClient:
        return "alClient";
    case alCustom:
        return "alCustom";
    }
    return "";
}

std::string_view ToString(TBoundLine v) noexcept
{
    switch (v) {
    case blLeft:
        return "blLeft";
    case blTop:
        return "blTop";
    case blRight:
        return "blRight";
    case blBottom:
        return "blBottom";
    }
    return "";
}

std::string_view ToString(TFontStyle v) noexcept
{
    switch (v) {
    case fsBold:
        return "fsBold";
    case fsItalic:
        return "fsItalic";
    case fsUnderline:
        return "fsUnderline";
    case fsStrikeOut:
        return "fsStrikeOut";
    }
    return "";
}

// Returns a * b / c, computed in 64 bits and rounded half away from zero. MulDiv(1, 3, 2) gives 2
// and MulDiv(-3, 1, 2) gives -2. The result is -1 for a zero divisor or one that does not fit an
// int, which cannot be told apart from a genuine -1.
int MulDiv(int a, int b, int c) noexcept
{
    if (c == 0)
        return -1;
    const long long num = static_cast<long long>(a) * b;
    long long q = num / c;
    const long long r = num % c;
    // Round half away from zero: compare twice the remainder with the divisor.
    if (r != 0 && 2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += ((num < 0) != (c < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}

int ClampRoundBit(int value) noexcept
{
    return std::clamp(value, 0, 7);
}

std::vector<TColor> ColorRamp(TColor a, TColor b, int n, int roundBit)
{
    std::vector<TColor> out;
    if (n <= 0)
        return out;
    // Clearing the low roundBit bits of each channel makes neighbouring steps share colours. With
    // roundBit 3, a channel value of 63 becomes 56.
    roundBit = ClampRoundBit(roundBit);
    const int from[3] = {RedOf(a), GreenOf(a), BlueOf(a)};
    const int to[3] = {RedOf(b), GreenOf(b), BlueOf(b)};
    double inc[3];
    for (int ch = 0; ch < 3; ++ch)
        inc[ch] = static_cast<double>(to[ch] - from[ch]) / n;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int v[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int t = static_cast<int>(std::trunc(from[ch] + i * inc[ch]));
            v[ch] = (t >> roundBit) << roundBit;
        }
        out.push_back(MakeRgb(v[0], v[1], v[2]));
    }
    return out;
}

std::vector<TColor> BandPalette(TGradientStyle style, TColor start, TColor end, int steps, int roundBit)
{
    // Left and top run from start to end; right and bottom run the same ramp reversed.
    switch (style) {
    case gsNone:
        return {};
    case gsLeft:
    case gsTop:
        return ColorRamp(start, end, steps, roundBit);
    case gsRight:
    case gsBottom:
        return ColorRamp(end, start, steps, roundBit);
    case dsBound: {
        if (steps <= 0)
            return {};
        // The ramp of steps / 2 colours is mirrored around the middle. Steps 4 gives r0 r1 r1 r0;
        // steps 5 gives r0 r1 r1 r0 r0. Steps 1 has an empty ramp, so its single strip is end with
        // its low bits cleared.
        const int n = steps / 2;
        std::vector<TColor> ramp = ColorRamp(end, start, n, roundBit);
        // The odd strip left over at the bottom takes the edge colour.
        const TColor edge = ramp.empty() ? ColorRamp(end, end, 1, roundBit).front() : ramp.front();
        std::vector<TColor> out(static_cast<std::size_t>(steps), edge);
        for (int k = 1; k <= n; ++k) {
            out[static_cast<std::size_t>(k - 1)] = ramp[static_cast<std::size_t>(k - 1)];
            out[static_cast<std::size_t>(2 * n + 1 - k - 1)] = ramp[static_cast<std::size_t>(k - 1)];
        }
        return out;
    }
    }
    return {};
}

// Strip i runs from MulDiv(i, extent, steps) to MulDiv(i + 1, extent, steps), so consecutive
// strips meet with no gap or overlap. Extent 10 with 4 steps gives edges 0, 3, 5, 8, 10, which are
// widths 3, 2, 3, 2. When steps exceeds extent, some strips have zero length.
std::vector<BandEdge> BandEdges(int extent, int steps)
{
    std::vector<BandEdge> out;
    if (steps <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i)
        out.push_back({MulDiv(i, extent, steps), MulDiv(i + 1, extent, steps)});
    return out;
}

std::vector<GradientFill> PlanGradient(TGradientStyle style, TColor start, TColor end, int steps,
                                       int roundBit, int width, int height)
{
    // With no gradient, one fill of the start colour covers the whole area whatever steps is.
    if (style == gsNone)
        return {{start, {0, 0, width, height}}};
    const std::vector<TColor> colors = BandPalette(style, start, end, steps, roundBit);
    const bool vertical = IsVerticalBands(style);
    const std::vector<BandEdge> edges = BandEdges(vertical ? width : height, steps);
    std::vector<GradientFill> out;
    out.reserve(edges.size());
    // Bounded by both lists, so steps <= 0 yields no fills at all.
    for (std::size_t i = 0; i < edges.size() && i < colors.size(); ++i) {
        const BandEdge& e = edges[i];
        const int len = e.to - e.from;
        PixelRect r = vertical ? PixelRect{e.from, 0, len, height} : PixelRect{0, e.from, width, len};
        out.push_back({colors[i], r});
    }
    return out;
}

std::vector<PixelRect> BoundLineRects(int width, int height, TBoundLines lines)
{
    // A line from p to q covers p up to, not including, q.
    std::vector<PixelRect> out;
    // Left and right lines stop at height - 1 and top and bottom lines at width - 1, so the
    // bottom-right pixel stays unpainted even with all four lines.
    if (lines.Contains(blLeft))
        out.push_back({0, 0, 1, height - 1});
    if (lines.Contains(blTop))
        out.push_back({0, 0, width - 1, 1});
    if (lines.Contains(blRight))
        out.push_back({width - 1, 0, 1, height - 1});
    if (lines.Contains(blBottom))
        out.push_back({0, height - 1, width - 1, 1});
    return out;
}

// Each "&" is joined with the character after it into one unit, so cutting never separates a mark
// from its character. "a&&b&" gives "a", "&&", "b", "&".
std::vector<std::u32string> MnemonicUnits(std::u32string_view raw)
{
    std::vector<std::u32string> out;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == U'&') {
            const std::size_t n = i + 1 < raw.size() ? 2 : 1;
            out.emplace_back(raw.substr(i, n));
            i += n;
        } else {
            out.emplace_back(1, raw[i]);
            ++i;
        }
    }
    return out;
}

// Each "&" is dropped and the character after it kept, so "A&&B&c" draws as "A&Bc". A trailing "&"
// draws nothing.
std::u32string DrawnText(std::u32string_view raw)
{
    std::u32string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == U'&') {
            if (++i >= raw.size())
                break;
        }
        out.push_back(raw[i]);
    }
    return out;
}

// "..." is appended only to a non-empty caption.
std::u32string SubCaptionText(std::u32string_view caption, bool ellipsis)
{
    if (caption.empty())
        return {};
    std::u32string s(caption);
    if (ellipsis)
        s += U"...";
    return s;
}

std::u32string FitCaption(std::u32string_view caption, std::u32string_view subCaptionText, int x,
                          int labelWidth, int subMargin, const TextWidthFn& width)
{
    // The space left is the label width minus the sub-caption's drawn width, the start x, the
    // sub-caption margin and the width of "... ".
    const int reserve = width(DrawnText(subCaptionText)) + x + subMargin;
    const int available = labelWidth - reserve - width(U"... ");

    std::vector<std::u32string> units = MnemonicUnits(caption);
    const std::size_t full = units.size();
    std::u32string text(caption);
    auto drawnWidth = [&] { return width(DrawnText(text)); };
    // Whole units are removed from the end until the drawn width fits or nothing is left.
    if (drawnWidth() > available) {
        // Cut whole drawn characters, so that an "&" never ends up marking the
        // first dot of the "..." that follows.
        while (!units.empty()) {
            units.pop_back();
            text.clear();
            for (const auto& u : units)
                text += u;
            if (drawnWidth() <= available)
                break;
        }
    }
    // "..." is added only when something was cut and text remains, so a caption cut away entirely
    // comes back empty.
    if (units.size() < full && !text.empty())
        text += U"...";
    return text;
}

// alClient gets the default result. Width is computed only for alNone, alLeft and alRight, and
// height only for alNone, alTop and alBottom, so alCustom gets neither. Caption 80, glyph 16,
// margin 5, spacing 5, sub-caption 40, sub-margin 8, ellipsis 10, with left and right lines, gives
// a width of 166.
AutoSizeResult AutoSize(const AutoSizeInput& in)
{
    AutoSizeResult r;
    if (in.align == alClient)
        return r;
    int h = std::max(in.captionHeight, in.subHeight);
    h = std::max(h, in.glyphHeight);
    if (in.align == alNone || in.align == alLeft || in.align == alRight) {
        int w = in.captionWidth + in.glyphWidth + in.margin + in.spacing + in.subWidth + in.subMargin +
                in.ellipsisSpaceWidth;
        if (in.boundLines.Contains(blLeft))
            ++w;
        if (in.boundLines.Contains(blRight))
            ++w;
        r.width = w;
    }
    if (in.align == alNone || in.align == alTop || in.align == alBottom) {
        if (in.boundLines.Contains(blTop))
            ++h;
        if (in.boundLines.Contains(blBottom))
            ++h;
        r.height = h;
    }
    return r;
}

// A width that is not a whole multiple of the height, or a non-positive size, means one frame and
// no exception. 64 x 16 gives 4, 40 x 16 gives 1, and 80 x 16 throws.
int DeriveNumGlyphs(int glyphWidth, int glyphHeight)
{
    if (glyphWidth <= 0 || glyphHeight <= 0 || glyphWidth % glyphHeight != 0)
        return 1;
    const int n = glyphWidth / glyphHeight;
    if (n < 1 || n > 4)
        throw RangeError("Glyph " + std::to_string(glyphWidth) + " x " + std::to_string(glyphHeight) +
                         " holds " + std::to_string(n) + " frames; NumGlyphs must be 1 to 4");
    return n;
}

// A label narrower than the frame sets the width to labelWidth - 2 and takes 4 pixels of height
// off per pixel of width lost. A label lower than that height sets the height to labelHeight - 2
// and takes a quarter of the height lost off the width. A 16 x 16 frame in a 100 x 10 label with
// margin 5 gives {5, 1, 14, 8}.
PixelRect PlaceGlyph(int frameWidth, int frameHeight, int labelWidth, int labelHeight, int margin) noexcept
{
    int gw = frameWidth;
    int gh = frameHeight;
    if (labelWidth < gw) {
        gw = labelWidth - 2;
        gh = gh - (frameWidth - gw) * 4;
    }
    if (labelHeight < gh) {
        gh = labelHeight - 2;
        gw = gw - (frameHeight - gh) / 4; // C++ division truncates toward zero, like div
    }
    return {margin, (labelHeight - gh) / 2, gw, gh};
}

} // namespace velt
