/*
 * Tests the pure layout and colour arithmetic behind a gradient heading label: enum order and
 * names, colour packing, MulDiv rounding, colour ramps and strip plans, bound lines,
 * accelerator-aware caption fitting, automatic sizing and glyph placement. The gradient tests
 * build up in layers. ColorRamp gives per-strip colours, BandPalette orders them by style, and
 * PlanGradient turns them into rectangles, which Rasterize paints to check the pixels the widget
 * would show. Each test builds its inputs locally and shares no state, so the tests run in any
 * order.
 */
#include "app/gui/widgets/HeadLabelMath.h"

#include "support/Error.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace velt;

namespace {

// Paints a plan into a width x height buffer the way the widget does: every
// fill in order, later fills over earlier ones.
std::vector<TColor> Rasterize(const std::vector<GradientFill>& plan, int width, int height)
{
    // The buffer is row-major, with index y * width + x. Pixels no fill covers keep the initial
    // value. Nothing is clipped, so every fill rectangle must lie inside width x height.
    std::vector<TColor> px(static_cast<std::size_t>(width * height), 0xDEADBEEF);
    for (const auto& f : plan)
        for (int y = f.rect.y; y < f.rect.y + f.rect.h; ++y)
            for (int x = f.rect.x; x < f.rect.x + f.rect.w; ++x)
                px[static_cast<std::size_t>(y * width + x)] = f.color;
    return px;
}

// Gray puts the same value in all three channels. Gray(192) is the clSilver that the ramps below
// end on.
TColor Gray(int v)
{
    return MakeRgb(v, v, v);
}

} // namespace

TEST(HeadLabelMath, EnumerationOrderAndNames)
{
    // Pinning the ordinals here makes any reordering of the enumerators fail to compile. dsBound
    // continues the gs numbering at 5.
    static_assert(gsNone == 0 && gsBottom == 1 && gsLeft == 2 && gsRight == 3 && gsTop == 4 && dsBound == 5);
    static_assert(gmNormal == 0 && gmOverlayed == 1);
    static_assert(taCenter == 0 && taLeft == 1 && taRight == 2);
    static_assert(blLeft == 0 && blTop == 1 && blRight == 2 && blBottom == 3);
    EXPECT_EQ(ToString(dsBound), "dsBound");
    EXPECT_EQ(ToString(gsTop), "gsTop");
    EXPECT_EQ(ToString(gmOverlayed), "gmOverlayed");
    EXPECT_EQ(ToString(taRight), "taRight");
    EXPECT_EQ(ToString(blBottom), "blBottom");
    EXPECT_EQ(ToString(alClient), "alClient");

    // Include and Exclude return the set, so calls chain. Equality compares only which lines are
    // members.
    TBoundLines s{blLeft, blBottom};
    EXPECT_TRUE(s.Contains(blLeft));
    EXPECT_FALSE(s.Contains(blTop));
    s.Include(blTop).Exclude(blLeft);
    EXPECT_EQ(s, (TBoundLines{blTop, blBottom}));
    EXPECT_TRUE(TBoundLines{}.Empty());
}

TEST(HeadLabelMath, ColourConstantsMatchThePlatform)
{
    // Colours pack one byte per channel, with red lowest. 8421504 is 128 in each channel and
    // 12632256 is 192 in each.
    EXPECT_EQ(clGray, 8421504u);
    EXPECT_EQ(clSilver, 12632256u);
    EXPECT_EQ(RedOf(clNavy), 0);
    EXPECT_EQ(BlueOf(clNavy), 128);
    EXPECT_EQ(RedOf(clRed), 255); // red is the lowest byte
    // System colours are flagged apart from RGB values, and SystemColorIndex recovers their table
    // index.
    EXPECT_TRUE(IsSystemColor(clWindowText));
    EXPECT_EQ(SystemColorIndex(clWindowText), 8);
    EXPECT_FALSE(IsSystemColor(clWhite));
}

TEST(HeadLabelMath, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, want;
    } cases[] = {
        {1, 33, 64, 1},                                                    // 0.52
        {2, 33, 64, 1},                                                    // 1.03
        {3, 33, 64, 2},                                                    // 1.55
        {63, 33, 64, 32},                                                  // 32.48
        {64, 33, 64, 33},    {1, 1, 2, 1},                                 // 0.5 -> 1
        {3, 1, 2, 2},                                                      // 1.5 -> 2
        {-1, 1, 2, -1},                                                    // -0.5 -> -1
        {-3, 1, 2, -2},      {1, -1, 2, -1}, {-1, -1, 2, 1}, {7, 1, 3, 2}, // 2.33
        {-7, 1, 3, -2},                                                    // -2.33
        {0, 5, 7, 0},        {5, 7, 0, -1},                                // division by zero
        {INT_MAX, 2, 1, -1},                                               // does not fit
    };
    // Each case is a * b / c with halves rounded away from zero. A zero divisor or a result
    // outside int gives -1. That is the same value as the ordinary result of -1 * 1 / 2.
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(HeadLabelMath, RampTruncatesAndEndsOneStepShortOfRisingTarget)
{
    // The asserted values match strip i = start + i * (end - start) / count, truncated. Rising
    // from 128 by 64 over 64 strips, strip i is 128 + i, so the last strip is 191 and never 192.
    const auto up = ColorRamp(clGray, clSilver, 64, 0);
    ASSERT_EQ(up.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(up[static_cast<std::size_t>(i)], Gray(128 + i)) << i;

    // Falling by 63 over 64 strips, strip 1 is 255 - 0.98 = 254.02, which truncates to 254. Strip
    // 63 is 192.98, which truncates to 192.
    const auto down = ColorRamp(clWhite, clSilver, 64, 0);
    EXPECT_EQ(down[0], Gray(255));
    EXPECT_EQ(down[1], Gray(254));
    EXPECT_EQ(down[2], Gray(253));
    EXPECT_EQ(down[56], Gray(199));
    EXPECT_EQ(down[63], Gray(192)); // a falling channel reaches the target through truncation

    // Channels are independent: red falls, blue rises.
    const auto mixed = ColorRamp(MakeRgb(200, 0, 0), MakeRgb(0, 0, 100), 4, 0);
    EXPECT_EQ(mixed[1], MakeRgb(150, 0, 25));
    EXPECT_EQ(mixed[3], MakeRgb(50, 0, 75));
    // A count of zero gives an empty ramp, not an error.
    EXPECT_TRUE(ColorRamp(clWhite, clBlack, 0, 0).empty());
}

TEST(HeadLabelMath, RoundBitClearsLowBitsAndIsClamped)
{
    // A round bit of 3 clears the low three bits of each channel after the ramp is computed. For
    // example, 255 and 254 both become 248, and 199 becomes 192.
    const auto r = ColorRamp(clWhite, clSilver, 64, 3);
    EXPECT_EQ(r[0], Gray(248));
    EXPECT_EQ(r[1], Gray(248));  // 254
    EXPECT_EQ(r[56], Gray(192)); // 199
    EXPECT_EQ(r[63], Gray(192));
    // ClampRoundBit keeps the value in 0..7. At 7 only the top bit of each channel survives, so
    // white becomes 128.
    EXPECT_EQ(ClampRoundBit(9), 7);
    EXPECT_EQ(ClampRoundBit(-2), 0);
    EXPECT_EQ(ClampRoundBit(3), 3);
    EXPECT_EQ(ColorRamp(clWhite, clWhite, 1, 7)[0], Gray(128));
}

TEST(HeadLabelMath, MainWindowGradientSkipsTheEmptySecondStrip)
{
    const int w = 225, h = 33;
    // Strip i runs from MulDiv(i, 33, 64) to MulDiv(i + 1, 33, 64), the same figures as the MulDiv
    // cases. Strip 1 is 1 to 1, which is empty, and strip 63 is 32 to 33.
    const auto edges = BandEdges(h, 64);
    ASSERT_EQ(edges.size(), 64u);
    EXPECT_EQ(edges[0].from, 0);
    EXPECT_EQ(edges[0].to, 1);
    EXPECT_TRUE(edges[1].Empty());
    EXPECT_EQ(edges[2].from, 1);
    EXPECT_EQ(edges[2].to, 2);
    EXPECT_EQ(edges[63].from, 32);
    EXPECT_EQ(edges[63].to, 33);
    for (std::size_t i = 1; i < edges.size(); ++i)
        EXPECT_EQ(edges[i].from, edges[i - 1].to); // strips tile the extent

    // Because strip 1 covers no rows, row 1 takes strip 2's colour, 253, and 254 never appears.
    const auto px = Rasterize(PlanGradient(gsTop, clWhite, clSilver, 64, 0, w, h), w, h);
    auto row = [&](int y) { return px[static_cast<std::size_t>(y * w + 100)]; };
    EXPECT_EQ(row(0), Gray(255));
    EXPECT_EQ(row(1), Gray(253));
    EXPECT_EQ(row(32), Gray(192));
    // Horizontal strips must span the full width. A gap would leave the initial value and break
    // uniformity.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(px[static_cast<std::size_t>(y * w + x)], row(y))
                << "row " << y << " not uniform at x " << x;
}

TEST(HeadLabelMath, StyleDecidesDirectionOfRamp)
{
    const TColor start = MakeRgb(10, 20, 30), end = MakeRgb(210, 220, 230);
    // gsLeft and gsTop run from start to end, while gsRight and gsBottom reverse the ramp. gsNone
    // produces no palette at all.
    EXPECT_EQ(BandPalette(gsLeft, start, end, 8, 0).front(), start);
    EXPECT_EQ(BandPalette(gsTop, start, end, 8, 0).front(), start);
    EXPECT_EQ(BandPalette(gsRight, start, end, 8, 0).front(), end);
    EXPECT_EQ(BandPalette(gsBottom, start, end, 8, 0).front(), end);
    EXPECT_TRUE(BandPalette(gsNone, start, end, 8, 0).empty());

    // Without a gradient the plan is one solid fill of the start colour over the whole label.
    const auto none = PlanGradient(gsNone, start, end, 8, 0, 40, 20);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].color, start);
    EXPECT_EQ(none[0].rect, (PixelRect{0, 0, 40, 20}));

    // Vertical strips run along x for gsLeft and gsRight only.
    const auto left = PlanGradient(gsLeft, start, end, 4, 0, 40, 20);
    EXPECT_EQ(left[1].rect, (PixelRect{10, 0, 10, 20}));
    const auto bottom = PlanGradient(gsBottom, start, end, 4, 0, 40, 20);
    EXPECT_EQ(bottom[1].rect, (PixelRect{0, 5, 40, 5}));
}

TEST(HeadLabelMath, BoundStyleMirrorsTheRamp)
{
    const TColor start = clNavy, end = clWhite;
    // dsBound uses a half ramp from end to start over 32 strips, then mirrors it. Blue at strip 31
    // is 255 - 31 * 127/32 = 131.97, which truncates to 131.
    const auto p = BandPalette(dsBound, start, end, 64, 0);
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(p[0], end);
    EXPECT_EQ(p[63], end);
    EXPECT_EQ(p[31], p[32]);
    EXPECT_NE(p[31], end);
    // Nearest to the start colour of all strips: 255 - 31 * 255/32 truncates to 7.
    EXPECT_EQ(p[31], MakeRgb(7, 7, 131));
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(p[static_cast<std::size_t>(k)], p[static_cast<std::size_t>(63 - k)]) << k;

    // Odd count: the bottom strip that the mirror leaves over takes the edge colour.
    const auto odd = BandPalette(dsBound, start, end, 5, 0);
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(odd[0], odd[3]);
    EXPECT_EQ(odd[1], odd[2]);
    EXPECT_EQ(odd[4], end);
    EXPECT_EQ(BandPalette(dsBound, start, end, 1, 0), std::vector<TColor>{end});
}

TEST(HeadLabelMath, BoundLinesLeaveOutTheirEndPoints)
{
    // Each line is one pixel thick and spans width - 1 or height - 1, so it stops short of the far
    // corner. For a 10 x 5 label, the right line sits at x = 9 and the bottom line at y = 4.
    const auto all = BoundLineRects(10, 5, {blLeft, blTop, blRight, blBottom});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], (PixelRect{0, 0, 1, 4}));
    EXPECT_EQ(all[1], (PixelRect{0, 0, 9, 1}));
    EXPECT_EQ(all[2], (PixelRect{9, 0, 1, 4}));
    EXPECT_EQ(all[3], (PixelRect{0, 4, 9, 1}));
    EXPECT_TRUE(BoundLineRects(10, 5, {}).empty());
    const auto top = BoundLineRects(10, 5, {blTop});
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], (PixelRect{0, 0, 9, 1}));
}

TEST(HeadLabelMath, AcceleratorMarksAreNotDrawn)
{
    struct Case {
        std::u32string raw, drawn;
        std::size_t units;
    } cases[] = {
        {U"&File", U"File", 4}, {U"A&&B", U"A&B", 3}, {U"end&", U"end", 4},
        {U"&&&x", U"&x", 2},    {U"", U"", 0},        {U"Отчет", U"Отчет", 5},
    };
    // A unit is a drawn character together with any '&' mark before it, so "&&&x" is the two units
    // "&&" and "&x". A trailing lone '&' draws nothing yet still counts as a unit.
    for (const auto& c : cases) {
        EXPECT_EQ(DrawnText(c.raw), c.drawn);
        EXPECT_EQ(MnemonicUnits(c.raw).size(), c.units);
    }
}

TEST(HeadLabelMath, CaptionIsCutFromTheEndAndGetsDots)
{
    // A fixed-pitch measure: 10 pixels per drawn character; "... " is 40.
    const TextWidthFn w10 = [](std::u32string_view s) { return static_cast<int>(s.size()) * 10; };
    struct Case {
        std::u32string caption, sub;
        int x, labelWidth;
        std::u32string want;
    } cases[] = {
        // reserve = x 5 + subMargin 8; available = W - 13 - 40
        {U"Hello", U"", 5, 103, U"Hello"},
        {U"Hello", U"", 5, 102, U"Hell..."},
        {U"Hello", U"", 5, 63, U"H..."},
        {U"Hello", U"", 5, 62, U""}, // not even one character fits
        {U"Hello", U"", 5, 10, U""},
        {U"", U"", 5, 10, U""},
        // the sub-caption's width is reserved as well
        {U"Hello", U"Sub...", 5, 163, U"Hello"},
        {U"Hello", U"Sub...", 5, 162, U"Hell..."},
        // an accelerator is kept with its character and costs no width
        {U"&Hello", U"", 5, 103, U"&Hello"},
        {U"&Hello", U"", 5, 102, U"&Hell..."},
        {U"He&llo", U"", 5, 83, U"He&l..."},
        {U"He&llo", U"", 5, 73, U"He..."},
        // "&&" is one drawn character and is removed whole
        {U"AB&&", U"", 5, 73, U"AB..."},
    };
    for (const auto& c : cases) {
        // The 8 is the sub-caption margin. Worked case: width 83 leaves 83 - 13 - 40 = 30 for
        // "He&llo", so the units "H", "e" and "&l" fit, and the '&' is measured at no width.
        const auto got = FitCaption(c.caption, c.sub, c.x, c.labelWidth, 8, w10);
        EXPECT_EQ(std::u32string(got), c.want) << "width " << c.labelWidth;
    }
}

TEST(HeadLabelMath, SubCaptionTextAndWidthRule)
{
    // The ellipsis is added only to non-empty text, and only when asked for.
    EXPECT_EQ(SubCaptionText(U"", true), U"");
    EXPECT_EQ(SubCaptionText(U"ab", true), U"ab...");
    EXPECT_EQ(SubCaptionText(U"ab", false), U"ab");
    // For a label width of 100, the boundary lies between sub-caption widths 91 and 92.
    EXPECT_TRUE(SubCaptionFits(91, 100));
    EXPECT_FALSE(SubCaptionFits(92, 100));
}

TEST(HeadLabelMath, AutomaticSizingByAlign)
{
    AutoSizeInput in;
    in.captionWidth = 50;
    in.captionHeight = 16;
    in.subWidth = 30;
    in.subHeight = 13;
    in.glyphWidth = 64;
    in.glyphHeight = 20;
    in.ellipsisSpaceWidth = 12;
    // 50 + 64 + 5 + 5 + 30 + 8 + 12
    const int width = 174;

    struct Case {
        TAlign align;
        TBoundLines lines;
        std::optional<int> w, h;
    } cases[] = {
        {alNone, {}, width, 20},
        {alNone, {blLeft, blTop, blRight, blBottom}, width + 2, 22},
        {alNone, {blLeft, blBottom}, width + 1, 21},
        {alTop, {}, std::nullopt, 20},
        {alBottom, {blTop}, std::nullopt, 21},
        {alLeft, {blRight}, width + 1, std::nullopt},
        {alRight, {}, width, std::nullopt},
        {alClient, {blLeft}, std::nullopt, std::nullopt},
        {alCustom, {}, std::nullopt, std::nullopt},
    };
    // Each vertical bound line (left, right) adds 1 to the width, and each horizontal one adds 1
    // to the height. alTop and alBottom size only the height, alLeft and alRight only the width,
    // and alClient and alCustom leave both unset.
    for (const auto& c : cases) {
        in.align = c.align;
        in.boundLines = c.lines;
        const auto r = AutoSize(in);
        EXPECT_EQ(r.width, c.w) << ToString(c.align);
        EXPECT_EQ(r.height, c.h) << ToString(c.align);
    }

    // Spacing counts even without a glyph; the tallest text decides.
    AutoSizeInput bare;
    bare.captionHeight = 10;
    bare.subHeight = 14;
    // A default input has zero widths, so only the fixed 5 + 5 + 8 of spacing remains. The height
    // is the largest text height.
    const auto r = AutoSize(bare);
    EXPECT_EQ(r.width, 5 + 5 + 8);
    EXPECT_EQ(r.height, 14);
}

TEST(HeadLabelMath, NumGlyphsFromGlyphShape)
{
    struct Case {
        int w, h, want;
    } cases[] = {{64, 16, 4}, {48, 16, 3}, {32, 16, 2}, {16, 16, 1},
                 {20, 16, 1}, {15, 16, 1}, {0, 0, 1},   {16, 0, 1}};
    // Widths that are exact multiples of the height, from one to four times, give that many
    // frames. The other shapes listed, including zero sizes, give 1.
    for (const auto& c : cases)
        EXPECT_EQ(DeriveNumGlyphs(c.w, c.h), c.want) << c.w << "x" << c.h;
    // Five frames, 80 x 16, are rejected, and the message must name the dimensions.
    EXPECT_THROW(DeriveNumGlyphs(80, 16), RangeError);
    try {
        DeriveNumGlyphs(80, 16);
    } catch (const RangeError& e) {
        EXPECT_NE(std::string(e.what()).find("80 x 16"), std::string::npos) << e.what();
    }
    EXPECT_EQ(GlyphFrameWidth(64, 4), 16);
    EXPECT_EQ(GlyphFrameWidth(20, 1), 20);
}

TEST(HeadLabelMath, GlyphShrinksToTheLabel)
{
    struct Case {
        int fw, fh, lw, lh;
        PixelRect want;
    } cases[] = {
        {16, 16, 225, 33, {5, 8, 16, 16}}, // fits: centred, (33 - 16) div 2
        {16, 16, 225, 12, {5, 1, 15, 10}}, // lower: gh = 10, gw = 16 - (16 - 10) div 4
        {16, 40, 225, 10, {5, 1, 8, 8}},   // gw = 16 - (40 - 8) div 4
        {16, 16, 15, 33, {5, 14, 13, 4}},  // narrower: gw = 13, gh = 16 - 3 * 4
        {16, 16, 10, 33, {5, 24, 8, -16}}, // shrunk to nothing: not drawn
    };
    for (const auto& c : cases) {
        // The glyph is limited to the label size less 2. Each pixel lost in height takes a quarter
        // pixel off the width, and each pixel lost in width takes 4 pixels off the height. It is
        // then centred vertically, e.g. (33 - 4) div 2 = 14.
        const PixelRect r = PlaceGlyph(c.fw, c.fh, c.lw, c.lh, 5);
        EXPECT_EQ(r, c.want) << c.fw << "x" << c.fh << " in " << c.lw << "x" << c.lh;
    }
    // A negative size counts as empty, and the caller skips drawing it.
    EXPECT_TRUE(PlaceGlyph(16, 16, 10, 33, 5).Empty());
}

TEST(HeadLabelMath, GlyphHitTestIgnoresHeight)
{
    // Both edges are inclusive: x from 5 through 21 hits a 16-wide glyph at 5. With no glyph
    // nothing hits.
    EXPECT_TRUE(GlyphHit(true, 5, 5, 16));
    EXPECT_TRUE(GlyphHit(true, 21, 5, 16));
    EXPECT_FALSE(GlyphHit(true, 22, 5, 16));
    EXPECT_FALSE(GlyphHit(true, 4, 5, 16));
    EXPECT_FALSE(GlyphHit(false, 10, 5, 16));
}
