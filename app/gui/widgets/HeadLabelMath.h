#pragma once
// Arithmetic of the gradient caption label (TAPHeadLabel): colour values, the
// band palette and band geometry, bound lines, the fitted caption with its
// accelerator ("&") handling, the sub-caption width rule, automatic sizing,
// the glyph frame placement and the NumGlyphs derivation. Nothing here knows
// a window toolkit; the Qt widget beside it (APHeadLabel.h) measures text
// and paints, and calls these functions for every number it needs.
//
// Units: pixels for every position and size. Colours are TColor values:
// red, green and blue packed as bytes, red lowest; values with the top byte
// 0xFF are system colours that the toolkit layer resolves to RGB before any
// arithmetic here sees them.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// ---------------------------------------------------------------- colours

using TColor = std::uint32_t;

constexpr TColor MakeRgb(int r, int g, int b) noexcept
{
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(TColor c) noexcept
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(TColor c) noexcept
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(TColor c) noexcept
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// Plain colours, with the values the VCL gives them.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// System colours: 0xFF000000 plus the Windows colour index.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr bool IsSystemColor(TColor c) noexcept
{
    return (c & 0xFF000000u) == clSystemColor;
}
constexpr int SystemColorIndex(TColor c) noexcept
{
    return static_cast<int>(c & 0xFF);
}

// ---------------------------------------------------------- enumerations

enum TGradientStyle : std::uint8_t { gsNone, gsBottom, gsLeft, gsRight, gsTop, dsBound };
enum TGlyphMode : std::uint8_t { gmNormal, gmOverlayed };
enum TTextAlignmt : std::uint8_t { taCenter, taLeft, taRight };
// Placement of a control in its parent, in the VCL's order.
enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TBoundLine : std::uint8_t { blLeft, blTop, blRight, blBottom };
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

std::string_view ToString(TGradientStyle v) noexcept;
std::string_view ToString(TGlyphMode v) noexcept;
std::string_view ToString(TTextAlignmt v) noexcept;
std::string_view ToString(TAlign v) noexcept;
std::string_view ToString(TBoundLine v) noexcept;
std::string_view ToString(TFontStyle v) noexcept;

// A small set over an enumeration with at most 32 values (Pascal's "set of").
template <class E> class TSet {
  public:
    constexpr TSet() noexcept = default;
    constexpr TSet(std::initializer_list<E> items) noexcept
    {
        for (E e : items)
            bits_ |= bit(e);
    }
    constexpr bool Contains(E e) const noexcept { return (bits_ & bit(e)) != 0; }
    constexpr bool Empty() const noexcept { return bits_ == 0; }
    constexpr TSet& Include(E e) noexcept
    {
        bits_ |= bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) noexcept
    {
        bits_ &= ~bit(e);
        return *this;
    }
    constexpr std::uint32_t Bits() const noexcept { return bits_; }
    friend constexpr TSet operator+(TSet a, TSet b) noexcept { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) noexcept { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr bool operator==(TSet a, TSet b) noexcept = default;
    static constexpr TSet FromBits(std::uint32_t bits) noexcept
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }

  private:
    static constexpr std::uint32_t bit(E e) noexcept { return 1u << static_cast<unsigned>(e); }
    std::uint32_t bits_ = 0;
};

using TBoundLines = TSet<TBoundLine>;
using TFontStyles = TSet<TFontStyle>;

// ---------------------------------------------------------------- numbers

// a * b / c rounded to the nearest integer, halves away from zero (the
// Windows MulDiv rule). Returns -1 when c is 0 or the result does not fit an
// int, as MulDiv does.
int MulDiv(int a, int b, int c) noexcept;

// RoundBit is held to 0..7.
int ClampRoundBit(int value) noexcept;

// ------------------------------------------------------------------ bands

// The ramp from a to b (both RGB) over n steps: element i (palette entry
// i + 1) is trunc(a + i * (b - a) / n) per channel with the low roundBit bits
// cleared. Empty for n <= 0. Element 0 is a; a rising channel ends one
// increment below b.
std::vector<TColor> ColorRamp(TColor a, TColor b, int n, int roundBit);

// The colour of every strip (index 0 = strip 1) for a gradient style with
// start and end already resolved to RGB; empty for gsNone. For dsBound the
// ramp runs from end to start over steps div 2 and is mirrored; with an odd
// step count the bottom strip, which the mirrored ramp leaves without a
// colour, takes the colour of the top strip (the end colour), so both edges
// match.
std::vector<TColor> BandPalette(TGradientStyle style, TColor start, TColor end, int steps, int roundBit);

// One strip along the band axis: pixels from..to-1. A strip whose edges
// coincide paints nothing.
struct BandEdge {
    int from = 0;
    int to = 0;
    bool Empty() const noexcept { return to <= from; }
};

// Strip i covers MulDiv(i, extent, steps) up to MulDiv(i + 1, extent, steps).
std::vector<BandEdge> BandEdges(int extent, int steps);

// True for the styles whose strips are vertical (they run along x).
constexpr bool IsVerticalBands(TGradientStyle s) noexcept
{
    return s == gsLeft || s == gsRight;
}

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const noexcept { return w <= 0 || h <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What the background step paints: one fill for gsNone, else one rectangle
// per strip (empty ones included, in strip order).
struct GradientFill {
    TColor color;
    PixelRect rect;
};
std::vector<GradientFill> PlanGradient(TGradientStyle style, TColor start, TColor end, int steps,
                                       int roundBit, int width, int height);

// The one-pixel bound lines as rectangles, in the order left, top, right,
// bottom. Each line runs from its start point up to, not including, its end
// point, so the bottom-left pixel is drawn only by blBottom and the
// bottom-right pixel by no line.
std::vector<PixelRect> BoundLineRects(int width, int height, TBoundLines lines);

// ------------------------------------------------------------------ text
//
// Captions are handled as sequences of code points. An "&" marks the next
// character as the accelerator (drawn underlined), "&&" draws one "&", and a
// lone "&" at the end draws nothing. Widths are always taken of the text as
// drawn.

using TextWidthFn = std::function<int(std::u32string_view drawnText)>;

// The raw pieces of a caption that draw one character each ("&x", "&&" or
// "x"); a trailing lone "&" is a piece that draws nothing.
std::vector<std::u32string> MnemonicUnits(std::u32string_view raw);
// The characters that drawing the raw caption shows.
std::u32string DrawnText(std::u32string_view raw);

// The sub-caption as drawn and measured: its caption followed by "..." when
// ellipsis is on; empty when the caption is empty.
std::u32string SubCaptionText(std::u32string_view caption, bool ellipsis);

// The caption fitted into the space from x to the right edge of a label that
// is labelWidth wide, leaving room for the sub-caption text (measured with
// the same width function), subMargin and "... ". Characters are removed from
// the end, one drawn character (with its "&" prefix) at a time, until the rest
// fits or nothing is left; a shortened, non-empty rest gets "..." appended.
// The result is raw text (accelerator marks kept) ready for drawing.
std::u32string FitCaption(std::u32string_view caption, std::u32string_view subCaptionText, int x,
                          int labelWidth, int subMargin, const TextWidthFn& width);

// The sub-caption is drawn only when its text width plus 8 is less than the
// label's width.
constexpr bool SubCaptionFits(int subTextWidth, int labelWidth) noexcept
{
    return subTextWidth + 8 < labelWidth;
}

// ---------------------------------------------------------- automatic size

struct AutoSizeInput {
    int captionWidth = 0, captionHeight = 0;
    int subWidth = 0, subHeight = 0;     // sub-caption text with its "..."
    int glyphWidth = 0, glyphHeight = 0; // whole bitmap, all frames; 0 without a glyph
    int margin = 5, spacing = 5, subMargin = 8;
    int ellipsisSpaceWidth = 0; // width of "... "
    TBoundLines boundLines;
    TAlign align = alNone;
};
struct AutoSizeResult {
    std::optional<int> width;  // set when the label's width is to change
    std::optional<int> height; // set when the label's height is to change
};
AutoSizeResult AutoSize(const AutoSizeInput& in);

// ------------------------------------------------------------------ glyph

// NumGlyphs for a newly assigned glyph: width / height when the glyph is not
// empty and its width is an exact multiple of its height, else 1. Throws
// velt::RangeError when that quotient is more than 4.
int DeriveNumGlyphs(int glyphWidth, int glyphHeight);

// The width of the one frame that is drawn (the leftmost).
constexpr int GlyphFrameWidth(int glyphWidth, int numGlyphs) noexcept
{
    return numGlyphs > 0 ? glyphWidth / numGlyphs : glyphWidth;
}

// Where the frame (frameWidth x frameHeight) is stretched to in a label of
// labelWidth x labelHeight: shrunk when the label is narrower or lower than
// the frame, left at margin, vertically centred. A result with a width or
// height of 0 or less is not drawn.
PixelRect PlaceGlyph(int frameWidth, int frameHeight, int labelWidth, int labelHeight, int margin) noexcept;

// The glyph hit test on the label x of the cursor: margin <= x <= margin +
// glyphWidth (the whole bitmap's width), only when there is a glyph.
constexpr bool GlyphHit(bool hasGlyph, int x, int margin, int glyphWidth) noexcept
{
    return hasGlyph && margin <= x && x <= margin + glyphWidth;
}

} // namespace velt
