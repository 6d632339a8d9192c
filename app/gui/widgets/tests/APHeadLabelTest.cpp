// The gradient caption label on the offscreen platform: pixels of rendered
// labels, the setter rules, glyphs, click routing and window dragging.
#include "app/gui/widgets/APHeadLabel.h"
#include "app/gui/widgets/TickIcon.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace velt {
namespace {

// The application object lives only while these tests run, so that other
// suites of the same program can make their own.
class HeadLabelTest : public ::testing::Test {
  protected:
    // Creates the QApplication only when none exists yet. If another suite already made one,
    // ownApp_ stays null, and the teardown's delete of a null pointer does nothing.
    static void SetUpTestSuite()
    {
        if (QApplication::instance())
            return;
        // argc and argv are static because QApplication keeps references to them for its whole
        // life, so they must outlive this function.
        static int argc = 1;
        static char name[] = "support_qt_tests";
        static char* argv[] = {name, nullptr};
        // The offscreen platform is chosen only when the environment names none, so a run can
        // still pick a real display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        ownApp_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        // Deleting the application at the end of the suite lets a later suite in the same program
        // construct its own.
        delete ownApp_;
        ownApp_ = nullptr;
    }

    // The expected widths in the tests come from QFontMetrics on this same font, so every label
    // under test must be given it for the numbers to line up.
    static QFont TestFont()
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(10);
        f.setBold(true);
        return f;
    }

    static QImage Render(QWidget& w)
    {
        // The odd fill colour (1, 2, 3) marks any pixel the widget leaves unpainted, so such a
        // pixel cannot pass for the white or a grey the tests expect.
        QImage img(w.size(), QImage::Format_RGB32);
        img.fill(qRgb(1, 2, 3));
        w.render(&img);
        return img;
    }

    // A label with a plain white background, the test font and fixed bounds.
    static std::unique_ptr<TAPHeadLabel> PlainLabel(int w, int h, QWidget* parent = nullptr)
    {
        auto l = std::make_unique<TAPHeadLabel>(parent);
        // AutoBounds goes off first, so neither the font nor a later caption re-sizes the label
        // away from w x h.
        l->SetAutoBounds(false);
        l->SetFont(TestFont());
        // gsNone fills the whole label with StartColor, here white. Any non-white pixel is
        // therefore text, a bound line or a glyph.
        l->Gradient().SetStyle(gsNone);
        l->Gradient().SetStartColor(clWhite);
        l->resize(w, h);
        return l;
    }

    static bool AllPixels(const QImage& img, QRgb c, int x0 = 0, int x1 = -1)
    {
        // A negative x1 means the full width. The check covers columns x0 to x1 - 1 in every row.
        if (x1 < 0)
            x1 = img.width();
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (img.pixel(x, y) != c)
                    return false;
        return true;
    }

    static QRgb Gray(int v) { return qRgb(v, v, v); }

  private:
    static inline QApplication* ownApp_ = nullptr;
};

// A label with the designed settings of the main window's instance (the
// window's own instance is checked by the window's tests).
std::unique_ptr<TAPHeadLabel> MainWindowInstance(QWidget* Panel1)
{
    // With gsTop the 64 strips run from white at the top down to the default EndColor, silver
    // (192). The empty sets clear the bound lines and the sub-caption style.
    auto APHeadLabel1 = std::make_unique<TAPHeadLabel>(Panel1);
    APHeadLabel1->setObjectName(QStringLiteral("APHeadLabel1"));
    APHeadLabel1->SetAutoBounds(false);
    APHeadLabel1->setGeometry(204, 146, 225, 33);
    APHeadLabel1->SetBoundLines({});
    APHeadLabel1->Gradient().SetStartColor(clWhite);
    APHeadLabel1->Gradient().SetStyle(gsTop);
    APHeadLabel1->SubCaption().SetEllipsis(false);
    APHeadLabel1->SubCaption().SetStyle({});
    return APHeadLabel1;
}

TEST_F(HeadLabelTest, ConstructionDefaults)
{
    TAPHeadLabel l;
    EXPECT_EQ(l.Alignment(), taLeft);
    EXPECT_EQ(l.Align(), alNone);
    EXPECT_TRUE(l.AutoBounds());
    EXPECT_TRUE(l.BoundLines().Empty());
    EXPECT_EQ(l.BoundColor(), clGray);
    EXPECT_FALSE(l.FormMove());
    EXPECT_TRUE(l.Glyph().isNull());
    EXPECT_EQ(l.GlyphMode(), gmNormal);
    EXPECT_EQ(l.Margin(), 5);
    EXPECT_EQ(l.NumGlyphs(), 1);
    EXPECT_EQ(l.Spacing(), 5);
    EXPECT_EQ(l.RoundBit(), 0);
    EXPECT_EQ(l.Gradient().ColorSteps(), 64);
    EXPECT_EQ(l.Gradient().EndColor(), clSilver);
    EXPECT_EQ(l.Gradient().StartColor(), clGray);
    EXPECT_EQ(l.Gradient().Style(), gsLeft);
    EXPECT_TRUE(l.SubCaption().Caption().isEmpty());
    EXPECT_EQ(l.SubCaption().Color(), clWindowText);
    EXPECT_FALSE(l.SubCaption().Ellipsis());
    EXPECT_EQ(l.SubCaption().Size(), 8);
    EXPECT_EQ(l.SubCaption().Margin(), 8);
    EXPECT_TRUE(l.SubCaption().Style().Empty());
    EXPECT_TRUE(l.Caption().isEmpty());
    EXPECT_TRUE(l.ParentFont());
    // The label is created without a native window handle of its own.
    EXPECT_FALSE(l.testAttribute(Qt::WA_NativeWindow));
    // Without a parent the label keeps the platform's label font.
    EXPECT_EQ(l.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(l.font().pointSize(), 10);
    EXPECT_TRUE(l.font().bold());
}

TEST_F(HeadLabelTest, TakesParentFontUntilAFontIsSet)
{
    QWidget parent;
    QFont pf(QStringLiteral("DejaVu Serif"));
    pf.setPointSize(13);
    parent.setFont(pf);
    // ParentFont is on by default, so the new child takes the parent's 13-point serif font at
    // construction.
    TAPHeadLabel l(&parent);
    EXPECT_EQ(l.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(l.font().pointSize(), 13);

    // SetFont clears ParentFont, so the parent's later change to 20 points must leave the label at
    // its own 10 points.
    l.SetFont(TestFont());
    EXPECT_FALSE(l.ParentFont());
    pf.setPointSize(20);
    parent.setFont(pf);
    EXPECT_EQ(l.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(l.font().pointSize(), 10);

    // Turning ParentFont back on adopts the parent's current font at once, now 20 points.
    l.SetParentFont(true);
    EXPECT_EQ(l.font().pointSize(), 20);

    // The label is a windowless child: it has no native window of its own.
    parent.resize(100, 50);
    parent.show();
    // internalWinId stays 0 even after the parent is shown, because no native window is ever
    // created for the label.
    EXPECT_EQ(l.internalWinId(), WId(0));
}

TEST_F(HeadLabelTest, AllDefaultsPaintVerticalStripsGrayToSilver)
{
    TAPHeadLabel l;
    // 128 pixels over the default 64 steps give strip i the columns MulDiv(i, 128, 64) = 2i up to
    // 2i + 2, two columns each.
    l.resize(128, 20);
    const QImage img = Render(l);
    for (int x = 0; x < 128; ++x) {
        // Column x lies in strip index x / 2, coloured 128 + (x / 2) * (192 - 128) / 64 = 128 + x
        // / 2. For example x = 127 is strip index 63, grey 191, one step short of silver.
        const QRgb want = Gray(128 + x / 2);
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(HeadLabelTest, MainWindowInstanceRows)
{
    QWidget Panel1;
    Panel1.resize(439, 201);
    auto label = MainWindowInstance(&Panel1);
    EXPECT_EQ(label->geometry(), QRect(204, 146, 225, 33));
    EXPECT_TRUE(label->Caption().isEmpty());
    EXPECT_FALSE(label->AutoBounds());

    // Row edges are MulDiv(i, 33, 64). Strip 1 covers row 0 alone, strip 2 runs from MulDiv(1, 33,
    // 64) = 1 to MulDiv(2, 33, 64) = 1, and strip 3 covers 1 to 2. Strip 3 is ramp element 2: 255
    // - 2 * 63 / 64 ≈ 253.03, truncated to 253.
    const QImage img = Render(*label);
    ASSERT_EQ(img.size(), QSize(225, 33));
    EXPECT_EQ(img.pixel(0, 0), Gray(255));
    EXPECT_EQ(img.pixel(100, 1), Gray(253)); // strip 2 paints nothing, row 1 is strip 3
    // Row 32 is strip 64, from MulDiv(63, 33, 64) = 32 to 33. Its colour is 255 - 63 * 63 / 64 ≈
    // 192.98, truncated to 192.
    EXPECT_EQ(img.pixel(224, 32), Gray(192));
    // No lines and no text: every row is one colour, falling from top to bottom.
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 225; ++x)
            ASSERT_EQ(img.pixel(x, y), img.pixel(0, y)) << x << "," << y;
        // Some strips are empty, but each of the 33 rows still lands on a later strip than the row
        // above. The grey value therefore falls strictly from row to row.
        if (y > 0) {
            EXPECT_LT(qRed(img.pixel(0, y)), qRed(img.pixel(0, y - 1))) << y;
        }
    }

    // Painted in its place on the panel.
    const QImage panel = Render(Panel1);
    // Panel pixel (254, 147) is label pixel (50, 1), which lies in the row of strip 3.
    EXPECT_EQ(panel.pixel(204 + 50, 146 + 1), Gray(253));
    EXPECT_EQ(panel.pixel(204 + 224, 146 + 32), Gray(192));
}

TEST_F(HeadLabelTest, RoundBitClearsLowBitsOfEveryChannel)
{
    QWidget Panel1;
    auto exact = MainWindowInstance(&Panel1);
    auto rounded = MainWindowInstance(&Panel1);
    // RoundBit 3 clears the low three bits of each channel: 255 becomes 248 at the top, while 192
    // stays 192 at the bottom.
    rounded->SetRoundBit(3);
    EXPECT_EQ(rounded->RoundBit(), 3);
    const QImage a = Render(*exact);
    const QImage b = Render(*rounded);
    EXPECT_EQ(b.pixel(0, 0), Gray(248));
    EXPECT_EQ(b.pixel(0, 32), Gray(192));
    // Every row of the rounded label must equal the same row of the exact label with bits 0 to 2
    // masked off.
    for (int y = 0; y < 33; ++y)
        EXPECT_EQ(qRed(b.pixel(10, y)), qRed(a.pixel(10, y)) & ~7) << y;

    // Values outside 0..7 are clamped rather than refused: 9 gives 7 and -2 gives 0.
    rounded->SetRoundBit(9);
    EXPECT_EQ(rounded->RoundBit(), 7);
    rounded->SetRoundBit(-2);
    EXPECT_EQ(rounded->RoundBit(), 0);
}

TEST_F(HeadLabelTest, BoundStyleMirrorsRows)
{
    TAPHeadLabel l;
    // MulDiv(i, 64, 64) = i, so row k shows exactly palette entry k + 1.
    l.resize(50, 64); // one row per strip
    l.Gradient().SetStyle(dsBound);
    // clNavy holds blue 128 in its top byte. The bound ramp therefore runs from white (255, 255,
    // 255) to (0, 0, 128) over 64 div 2 = 32 steps and is then mirrored.
    l.Gradient().SetStartColor(clNavy);
    l.Gradient().SetEndColor(clWhite);
    const QImage img = Render(l);
    // Both edge rows show ramp element 0, the end colour. The step count is even, so no odd-count
    // fix-up applies.
    EXPECT_EQ(img.pixel(5, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(5, 63), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(5, 31), img.pixel(5, 32));
    // Ramp element 31 has red and green 255 - 31 * 255 / 32 ≈ 7.97, truncated to 7, and blue 255 -
    // 31 * 127 / 32 ≈ 131.97, truncated to 131. Rows 31 and 32 both show it because the ramp is
    // mirrored about the middle.
    EXPECT_EQ(img.pixel(5, 31), qRgb(7, 7, 131));
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(img.pixel(5, k), img.pixel(5, 63 - k)) << k;
}

TEST_F(HeadLabelTest, PlainFillRightwardRampAndSystemColours)
{
    TAPHeadLabel l;
    // 64 pixels over 64 steps give one column per strip.
    l.resize(64, 10);
    l.Gradient().SetStyle(gsRight);
    QImage img = Render(l);
    EXPECT_EQ(img.pixel(0, 5), Gray(192));  // EndColor at the left
    // gsRight starts from EndColor at the left. Column 63 is 192 + 63 * (128 - 192) / 64 = 129,
    // never reaching StartColor.
    EXPECT_EQ(img.pixel(63, 5), Gray(129)); // one step short of StartColor

    l.Gradient().SetStyle(gsNone);
    // A system colour used as StartColor is resolved through the label's palette before filling.
    // clWindowText maps to the active WindowText role.
    l.Gradient().SetStartColor(clWindowText);
    img = Render(l);
    const QColor text = l.palette().color(QPalette::Active, QPalette::WindowText);
    EXPECT_TRUE(AllPixels(img, qRgb(text.red(), text.green(), text.blue())));
    // clBtnFace resolves to the palette's Button colour, packed red lowest. A plain RGB value such
    // as clNavy passes through unchanged.
    EXPECT_EQ(ColorToRGB(clBtnFace, l.palette()),
              MakeRgb(l.palette().color(QPalette::Button).red(), l.palette().color(QPalette::Button).green(),
                      l.palette().color(QPalette::Button).blue()));
    EXPECT_EQ(ColorToRGB(clNavy, l.palette()), clNavy);
}

TEST_F(HeadLabelTest, BoundLinesLeaveTheBottomRightPixel)
{
    auto l = PlainLabel(20, 10);
    l->SetBoundColor(clRed);
    // On this 20 x 10 label the left line is x = 0 for y 0..8, the top line is y = 0 for x 0..18,
    // the right line is x = 19 for y 0..8, and the bottom line is y = 9 for x 0..18.
    l->SetBoundLines({blLeft, blTop, blRight, blBottom});
    const QImage img = Render(*l);
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(img.pixel(0, 0), red);
    EXPECT_EQ(img.pixel(0, 9), red); // drawn by the bottom line
    EXPECT_EQ(img.pixel(19, 0), red);
    EXPECT_EQ(img.pixel(19, 8), red);
    EXPECT_EQ(img.pixel(18, 9), red);
    EXPECT_EQ(img.pixel(19, 9), white); // the end point of two lines
    EXPECT_EQ(img.pixel(10, 5), white);

    // Drawn alone, the top line still stops at x = 18, and no other line appears.
    l->SetBoundLines({blTop});
    const QImage top = Render(*l);
    EXPECT_EQ(top.pixel(18, 0), red);
    EXPECT_EQ(top.pixel(19, 0), white);
    EXPECT_EQ(top.pixel(0, 1), white);
}

TEST_F(HeadLabelTest, CaptionIsCutToFitWithDots)
{
    const QFontMetrics fm(TestFont());
    const QString caption = QStringLiteral("ABCDEFGH");
    // The caption starts at Margin 5. The fit also reserves SubCaption.Margin 8 and the width of
    // "... ", even though no sub-caption is set.
    const int fixed =
        5 + 8 + fm.horizontalAdvance(QStringLiteral("... ")); // Margin, SubCaption.Margin, "... "

    auto l = PlainLabel(400, 30);
    l->SetCaption(caption);
    EXPECT_EQ(l->FittedCaption(), caption);

    // Each case width is built from the same font metrics. The exact width keeps the whole
    // caption, one pixel less drops "H" and adds "...", and one pixel short of fitting "A" leaves
    // an empty result, with no dots after an empty rest.
    struct Case {
        int width;
        QString want;
    } cases[] = {
        {fixed + fm.horizontalAdvance(caption), caption},
        {fixed + fm.horizontalAdvance(caption) - 1, QStringLiteral("ABCDEFG...")},
        {fixed + fm.horizontalAdvance(QStringLiteral("ABCD")), QStringLiteral("ABCD...")},
        {fixed + fm.horizontalAdvance(QStringLiteral("A")), QStringLiteral("A...")},
        {fixed + fm.horizontalAdvance(QStringLiteral("A")) - 1, QString()},
        {3, QString()},
    };
    for (const auto& c : cases) {
        l->resize(c.width, 30);
        EXPECT_EQ(l->FittedCaption(), c.want) << c.width;
    }

    // The cut label shows what an uncut label with the fitted text shows.
    const int w = fixed + fm.horizontalAdvance(QStringLiteral("ABCD"));
    // The cut label at width w is compared with a 400-pixel label whose caption already reads
    // "ABCD...", over the w columns they share. Equal pixels show that the appended dots are drawn
    // like ordinary caption text.
    l->resize(w, 30);
    auto ref = PlainLabel(400, 30);
    ref->SetCaption(QStringLiteral("ABCD..."));
    const QImage cut = Render(*l);
    const QImage whole = Render(*ref);
    // This guard keeps the comparison from passing on two blank images.
    EXPECT_FALSE(AllPixels(cut, qRgb(255, 255, 255)));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(cut.pixel(x, y), whole.pixel(x, y)) << x << "," << y;

    // When not even one character fits, nothing is drawn.
    l->resize(fixed + fm.horizontalAdvance(QStringLiteral("A")) - 1, 30);
    EXPECT_TRUE(AllPixels(Render(*l), qRgb(255, 255, 255)));
}

TEST_F(HeadLabelTest, AcceleratorIsUnderlinedAndCostsNoWidth)
{
    const QFontMetrics fm(TestFont());
    auto marked = PlainLabel(200, 30);
    marked->SetCaption(QStringLiteral("&File"));
    auto plain = PlainLabel(200, 30);
    plain->SetCaption(QStringLiteral("File"));
    EXPECT_EQ(marked->FittedCaption(), QStringLiteral("&File"));

    // Only the underline of "F" tells the two apart.
    const QImage a = Render(*marked), b = Render(*plain);
    // Every differing pixel must lie within the first character's advance plus one pixel, where
    // the underline of "F" is drawn.
    int diffs = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++diffs;
                EXPECT_LE(x, 5 + fm.horizontalAdvance(QLatin1Char('F')) + 1) << x << "," << y;
            }
    EXPECT_GT(diffs, 0);

    // Fitting measures "&File" as "File".
    const int fit =
        5 + 8 + fm.horizontalAdvance(QStringLiteral("... ")) + fm.horizontalAdvance(QStringLiteral("File"));
    marked->resize(fit, 30);
    EXPECT_EQ(marked->FittedCaption(), QStringLiteral("&File"));
    marked->resize(fit - 1, 30);
    EXPECT_EQ(marked->FittedCaption(), QStringLiteral("&Fil..."));
}

TEST_F(HeadLabelTest, DisabledLabelPaintsTheSame)
{
    QWidget parent;
    auto l = PlainLabel(200, 30, &parent);
    l->SetCaption(QStringLiteral("Caption"));
    l->SubCaption().SetCaption(QStringLiteral("sub"));
    const QImage enabled = Render(*l);
    // Disabling the parent disables the child. The rendered image must still equal the enabled
    // one, so the label has no greyed-out look.
    parent.setEnabled(false);
    ASSERT_FALSE(l->isEnabled());
    EXPECT_EQ(Render(*l), enabled);
}

TEST_F(HeadLabelTest, SubCaptionWidthRuleAndReserve)
{
    auto l = PlainLabel(300, 30);
    l->SubCaption().SetColor(clBlack);
    l->SubCaption().SetCaption(QStringLiteral("Sub"));
    // The sub-caption is drawn in the caption's family at SubCaption.Size 8, not bold because
    // SubCaption.Style is empty. subWidth is measured with those metrics.
    QFont subFont = TestFont();
    subFont.setPointSize(8);
    subFont.setBold(false);
    const int subWidth = QFontMetrics(subFont).horizontalAdvance(QStringLiteral("Sub"));

    // SubCaptionFits needs subWidth + 8 < width. subWidth + 9 passes; subWidth + 8 fails, and then
    // nothing at all is painted.
    l->resize(subWidth + 9, 30);
    EXPECT_TRUE(l->SubCaptionShown());
    EXPECT_FALSE(AllPixels(Render(*l), qRgb(255, 255, 255)));
    l->resize(subWidth + 8, 30);
    EXPECT_FALSE(l->SubCaptionShown());
    EXPECT_TRUE(AllPixels(Render(*l), qRgb(255, 255, 255)));

    // Right-aligned, SubCaption.Margin in from the right edge.
    l->resize(200, 30);
    // On a 200-pixel label the last 8 columns stay blank and the ink lies in the subWidth columns
    // just before them. Left of that, after a two-pixel slack, the label is blank.
    const QImage img = Render(*l);
    EXPECT_TRUE(AllPixels(img, qRgb(255, 255, 255), 200 - 8, 200));
    EXPECT_FALSE(AllPixels(img, qRgb(255, 255, 255), 200 - 8 - subWidth, 200 - 8));
    EXPECT_TRUE(AllPixels(img, qRgb(255, 255, 255), 0, 200 - 8 - subWidth - 2));

    // The caption leaves room for the sub-caption, measured in the caption font.
    l->SubCaption().SetEllipsis(true);
    const QFontMetrics fm(TestFont());
    l->SetCaption(QStringLiteral("ABCDEFGH"));
    // The width is 5 + adv("Sub...") + 8 + adv("... ") + adv("ABCD"), which leaves room for
    // exactly "ABCD" before the dots.
    l->resize(5 + fm.horizontalAdvance(QStringLiteral("Sub...")) + 8 +
                  fm.horizontalAdvance(QStringLiteral("... ")) + fm.horizontalAdvance(QStringLiteral("ABCD")),
              30);
    EXPECT_EQ(l->FittedCaption(), QStringLiteral("ABCD..."));
}

TEST_F(HeadLabelTest, AutomaticSizingFitsCaptionSubCaptionAndGlyph)
{
    QWidget parent;
    parent.resize(600, 200);
    TAPHeadLabel l(&parent);
    l.SetFont(TestFont());
    const QFontMetrics fm(TestFont());
    QFont subFont = TestFont();
    subFont.setPointSize(8);
    subFont.setBold(false);
    const QFontMetrics fms(subFont);

    l.SetCaption(QStringLiteral("Caption"));
    // AutoBounds is on by default, so the width is the caption plus Margin 5, Spacing 5,
    // SubCaption.Margin 8 and "... ". Spacing counts even without a glyph.
    const int bare = fm.horizontalAdvance(QStringLiteral("Caption")) + 5 + 5 + 8 +
                     fm.horizontalAdvance(QStringLiteral("... "));
    EXPECT_EQ(l.width(), bare);
    EXPECT_EQ(l.height(), fm.height());

    l.SubCaption().SetCaption(QStringLiteral("Sub"));
    l.SubCaption().SetEllipsis(true);
    // The sub text with its dots adds its caption-font width. The height becomes the larger of the
    // two fonts' line heights.
    const int withSub = bare + fm.horizontalAdvance(QStringLiteral("Sub..."));
    EXPECT_EQ(l.width(), withSub);
    EXPECT_EQ(l.height(), std::max(fm.height(), fms.height()));
    EXPECT_EQ(l.FittedCaption(), QStringLiteral("Caption")); // a sized label never cuts its own caption
    EXPECT_TRUE(l.SubCaptionShown());

    // 32 is no multiple of 40, so NumGlyphs stays 1. The width grows by the whole bitmap's 32
    // pixels, and the height becomes the bitmap's 40.
    QImage glyph(32, 40, QImage::Format_RGB32);
    glyph.fill(Qt::red);
    l.SetGlyph(glyph);
    EXPECT_EQ(l.width(), withSub + 32);
    EXPECT_EQ(l.height(), 40);
    EXPECT_EQ(l.FittedCaption(), QStringLiteral("Caption"));

    l.SetBoundLines({blLeft, blTop, blRight, blBottom});
    // SetBoundLines alone keeps the size. The explicit AdjustBounds then counts one pixel per
    // line: 2 across and 2 down.
    l.AdjustBounds(); // bound lines only repaint; the next re-size counts them
    EXPECT_EQ(l.width(), withSub + 32 + 2);
    EXPECT_EQ(l.height(), 42);

    // alTop: the width follows the parent, only the height is sized.
    parent.show();
    // alTop moves the label to the parent's top-left and gives it the parent's width, 600. Only
    // the height, 42, comes from sizing.
    l.SetAlign(alTop);
    EXPECT_EQ(l.geometry(), QRect(0, 0, 600, 42));
    parent.resize(500, 200);
    // processEvents delivers the parent's resize, so the label's width follows it to 500.
    QCoreApplication::processEvents();
    EXPECT_EQ(l.width(), 500);
}

TEST_F(HeadLabelTest, SetterRules)
{
    QWidget parent;
    parent.resize(400, 300);
    TAPHeadLabel l(&parent);
    l.SetFont(TestFont());
    l.resize(10, 10);
    parent.show();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> holds;
    };
    // The steps run in order on one label, and each builds on the state the earlier steps left.
    // Reordering them changes what they test.
    const Step steps[] = {
        {"Alignment accepted without sub-caption", [&] { l.SetAlignment(taCenter); },
         [&] { return l.Alignment() == taCenter; }},
        {"SubCaption.Caption sets taLeft and re-sizes",
         [&] { l.SubCaption().SetCaption(QStringLiteral("x")); },
         [&] { return l.Alignment() == taLeft && l.width() > 10; }},
        {"taRight ignored with a sub-caption", [&] { l.SetAlignment(taRight); },
         [&] { return l.Alignment() == taLeft; }},
        {"taCenter ignored with a sub-caption", [&] { l.SetAlignment(taCenter); },
         [&] { return l.Alignment() == taLeft; }},
        {"Ellipsis on with a sub-caption", [&] { l.SubCaption().SetEllipsis(true); },
         [&] { return l.SubCaption().Ellipsis(); }},
        {"Ellipsis off", [&] { l.SubCaption().SetEllipsis(false); },
         [&] { return !l.SubCaption().Ellipsis(); }},
        {"empty SubCaption.Caption still sets taLeft",
         [&] {
             // The first empty caption clears the sub-caption, so taRight is accepted. Setting the
             // empty caption again forces taLeft once more.
             l.SubCaption().SetCaption(QString());
             l.SetAlignment(taRight);
             l.SubCaption().SetCaption(QString());
         },
         [&] { return l.Alignment() == taLeft; }},
        {"Ellipsis refused while SubCaption.Caption is empty", [&] { l.SubCaption().SetEllipsis(true); },
         [&] { return !l.SubCaption().Ellipsis(); }},
        {"Caption change re-sizes",
         [&] {
             // The label is shrunk before each re-sizing step, so a width above 10 proves the
             // setter re-sized it.
             l.resize(10, 10);
             l.SetCaption(QStringLiteral("Title"));
         },
         [&] { return l.width() > 10 && l.height() > 10; }},
        {"Font change does not re-size",
         [&] {
             l.resize(10, 10);
             QFont big = TestFont();
             big.setPointSize(30);
             l.SetFont(big);
         },
         [&] { return l.size() == QSize(10, 10); }},
        {"Margin re-sizes", [&] { l.SetMargin(20); }, [&] { return l.width() > 10 && l.Margin() == 20; }},
        {"SubCaption.Margin re-sizes",
         [&] {
             l.resize(10, 10);
             l.SubCaption().SetMargin(30);
         },
         [&] { return l.width() > 10 && l.SubCaption().Margin() == 30; }},
        {"AutoBounds off: Caption change keeps the size",
         [&] {
             // AutoBounds goes off before the resize, so the new caption cannot change the 10 x 10
             // size.
             l.SetAutoBounds(false);
             l.resize(10, 10);
             l.SetCaption(QStringLiteral("Another title"));
         },
         [&] { return l.size() == QSize(10, 10); }},
        {"switching AutoBounds on re-sizes at once", [&] { l.SetAutoBounds(true); },
         [&] { return l.width() > 10; }},
        {"alClient switches AutoBounds off and fills the parent", [&] { l.SetAlign(alClient); },
         [&] { return !l.AutoBounds() && l.geometry() == parent.contentsRect(); }},
        {"AutoBounds refused under alClient", [&] { l.SetAutoBounds(true); },
         [&] { return !l.AutoBounds(); }},
        {"alClient follows the parent",
         [&] {
             // Under alClient the label's geometry follows the parent once the resize event has
             // been processed.
             parent.resize(300, 200);
             QCoreApplication::processEvents();
         },
         [&] { return l.geometry() == QRect(0, 0, 300, 200); }},
        {"alNone lets AutoBounds on again",
         [&] {
             l.SetAlign(alNone);
             l.SetAutoBounds(true);
         },
         [&] { return l.AutoBounds() && l.height() < 200; }},
        {"NumGlyphs stores", [&] { l.SetNumGlyphs(3); }, [&] { return l.NumGlyphs() == 3; }},
        {"FormMove stores", [&] { l.SetFormMove(true); }, [&] { return l.FormMove(); }},
        {"GlyphMode stores", [&] { l.SetGlyphMode(gmOverlayed); },
         [&] { return l.GlyphMode() == gmOverlayed; }},
    };
    // Each holds check runs immediately after its act, against the state built so far.
    for (const Step& s : steps) {
        s.act();
        EXPECT_TRUE(s.holds()) << s.what;
    }

    // Whole numbers outside a property's range are refused with a range error.
    EXPECT_THROW(l.Gradient().SetColorSteps(0), RangeError);
    EXPECT_THROW(l.Gradient().SetColorSteps(256), RangeError);
    EXPECT_EQ(l.Gradient().ColorSteps(), 64);
    EXPECT_THROW(l.SetNumGlyphs(5), RangeError);
    EXPECT_THROW(l.SetNumGlyphs(0), RangeError);
    EXPECT_EQ(l.NumGlyphs(), 3);
    // A Margin of 256 is refused, so Margin keeps the 20 set by an earlier step. A SubCaption.Size
    // of -1 is refused too, keeping 8.
    EXPECT_THROW(l.SetMargin(256), RangeError);
    EXPECT_THROW(l.SubCaption().SetSize(-1), RangeError);
    EXPECT_EQ(l.Margin(), 20);
    EXPECT_EQ(l.SubCaption().Size(), 8);
}

TEST_F(HeadLabelTest, GlyphShapeGivesNumGlyphs)
{
    TAPHeadLabel l;
    l.SetFont(TestFont());
    struct Case {
        int w, h, want;
    } cases[] = {{64, 16, 4}, {48, 16, 3}, {20, 16, 1}, {32, 16, 2}};
    for (const auto& c : cases) {
        QImage g(c.w, c.h, QImage::Format_RGB32);
        g.fill(Qt::green);
        l.SetGlyph(g);
        EXPECT_EQ(l.NumGlyphs(), c.want) << c.w << "x" << c.h;
    }
    QImage g48(48, 16, QImage::Format_RGB32);
    g48.fill(Qt::green);
    l.SetGlyph(g48);
    const QSize before = l.size();

    QImage g80(80, 16, QImage::Format_RGB32);
    g80.fill(Qt::green);
    // 80 / 16 = 5 exceeds 4, so SetGlyph throws RangeError. The bitmap is already stored by then,
    // but NumGlyphs and the size remain untouched.
    EXPECT_THROW(l.SetGlyph(g80), RangeError);
    EXPECT_EQ(l.NumGlyphs(), 3);      // keeps the old value
    EXPECT_EQ(l.Glyph().width(), 80); // the bitmap was copied
    EXPECT_EQ(l.size(), before);      // and no re-size happened

    // An empty image resets NumGlyphs to 1.
    l.SetGlyph(QImage());
    EXPECT_EQ(l.NumGlyphs(), 1);
    l.SetNumGlyphs(2);
    // Assigning the same bitmap again skips the derivation, so the hand-set 2 survives.
    l.SetGlyph(l.Glyph()); // the very same bitmap: nothing happens
    EXPECT_EQ(l.NumGlyphs(), 2);
}

TEST_F(HeadLabelTest, GlyphDrawsLeftmostFrameWithTransparentColour)
{
    // Frame 1 red with a white bottom-left pixel (the transparent colour),
    // frame 2 blue.
    QImage g(32, 16, QImage::Format_RGB32);
    g.fill(Qt::blue);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            g.setPixel(x, y, qRgb(255, 0, 0));
    // The bottom-left pixel's colour, white, is treated as transparent wherever it occurs in the
    // frame. That is why (8, 8) also shows the yellow background.
    g.setPixel(0, 15, qRgb(255, 255, 255));
    g.setPixel(8, 8, qRgb(255, 255, 255));

    // With a yellow background and no caption, any white pixel in the render could only be a
    // transparent pixel drawn by mistake.
    auto l = PlainLabel(200, 33);
    l->Gradient().SetStartColor(clYellow);
    l->SetGlyph(g);
    ASSERT_EQ(l->NumGlyphs(), 2);
    QImage img = Render(*l);
    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0);
    auto redBox = [&](const QImage& im) {
        QRect box;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                EXPECT_NE(im.pixel(x, y), qRgb(0, 0, 255)) << "second frame drawn at " << x << "," << y;
                EXPECT_NE(im.pixel(x, y), qRgb(255, 255, 255))
                    << "transparent colour drawn at " << x << "," << y;
                if (im.pixel(x, y) == red)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    // The frame sits at x = Margin 5 and y = (33 - 16) div 2 = 8, 16 x 16 in size. Blue never
    // appears, because only frame 1 is drawn.
    EXPECT_EQ(redBox(img), QRect(5, 8, 16, 16)); // left Margin, (33 - 16) div 2
    EXPECT_EQ(img.pixel(5, 8 + 15), yellow);
    EXPECT_EQ(img.pixel(5 + 8, 8 + 8), yellow);

    // A lower label shrinks the frame: gh = 10 - 2, gw = 16 - (16 - 8) div 4.
    l->resize(200, 10);
    img = Render(*l);
    // The shrunk 14 x 8 frame sits at y = (10 - 8) div 2 = 1 and stays at x = Margin 5.
    EXPECT_EQ(redBox(img), QRect(5, 1, 14, 8));
}

TEST_F(HeadLabelTest, GlyphModeDecidesWhereTheCaptionStarts)
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(Qt::white); // wholly transparent: only the caption shows
    auto l = PlainLabel(200, 30);
    l->SetCaption(QStringLiteral("W"));
    l->SetGlyph(g);
    auto firstInk = [](const QImage& im) {
        for (int x = 0; x < im.width(); ++x)
            for (int y = 0; y < im.height(); ++y)
                if (im.pixel(x, y) != qRgb(255, 255, 255))
                    return x;
        return -1;
    };
    const int normal = firstInk(Render(*l));
    l->SetGlyphMode(gmOverlayed);
    const int overlaid = firstInk(Render(*l));
    // gmNormal starts the caption at Margin + frame width + Spacing = 26. EXPECT_GE allows for ink
    // that begins after the text origin.
    EXPECT_GE(normal, 5 + 16 + 5);
    EXPECT_GE(overlaid, 5);
    EXPECT_LT(overlaid, 5 + 16);
    // The same letter is drawn in both modes, so the ink moves by exactly the frame width plus
    // Spacing, 16 + 5.
    EXPECT_EQ(normal - overlaid, 16 + 5);
}

TEST_F(HeadLabelTest, ClicksFireOnPressAndRouteByGlyph)
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(Qt::red);
    // The glyph hit test uses x alone and takes 5 <= x <= 5 + 16 = 21, both edges included.
    // Without an OnGlyphClick handler, a press on the glyph goes to OnClick.
    struct Case {
        bool glyphHandler;
        int x;
        int wantGlyph, wantClick;
    } cases[] = {
        {true, 10, 1, 0}, {false, 10, 0, 1}, {true, 40, 0, 1},
        {true, 5, 1, 0},  {true, 21, 1, 0}, // Margin + the glyph's width still counts
        {true, 22, 0, 1}, {true, 4, 0, 1},
    };
    for (const auto& c : cases) {
        auto l = PlainLabel(200, 30);
        l->SetGlyph(g);
        int glyph = 0, click = 0;
        TAPHeadLabel* seen = nullptr;
        l->OnClick = [&](TAPHeadLabel* s) {
            ++click;
            seen = s;
        };
        if (c.glyphHandler)
            l->OnGlyphClick = [&](TAPHeadLabel* s) {
                ++glyph;
                seen = s;
            };
        // y = 25 lies below the glyph, which is drawn at rows 7..22 of the 30-high label, yet the
        // hit still counts.
        QTest::mousePress(l.get(), Qt::LeftButton, {}, QPoint(c.x, 25)); // height plays no part
        EXPECT_EQ(glyph, c.wantGlyph) << c.x;
        EXPECT_EQ(click, c.wantClick) << c.x;
        EXPECT_EQ(seen, l.get());
        QTest::mouseRelease(l.get(), Qt::LeftButton, {}, QPoint(c.x, 25));
        EXPECT_EQ(glyph + click, 1) << "the release fires nothing";
        QTest::mousePress(l.get(), Qt::RightButton, {}, QPoint(c.x, 25));
        EXPECT_EQ(glyph + click, 1) << "the right button fires nothing";
    }

    // Without a glyph every press is a plain click.
    auto bare = PlainLabel(200, 30);
    int click = 0, glyph = 0;
    bare->OnClick = [&](TAPHeadLabel*) { ++click; };
    bare->OnGlyphClick = [&](TAPHeadLabel*) { ++glyph; };
    QTest::mousePress(bare.get(), Qt::LeftButton, {}, QPoint(8, 5));
    EXPECT_EQ(click, 1);
    EXPECT_EQ(glyph, 0);
}

TEST_F(HeadLabelTest, DoubleClicksRouteByGlyph)
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(Qt::red);
    auto l = PlainLabel(200, 30);
    l->SetGlyph(g);
    int dbl = 0, glyphDbl = 0;
    l->OnDblClick = [&](TAPHeadLabel*) { ++dbl; };
    l->OnGlyphDblClick = [&](TAPHeadLabel*) { ++glyphDbl; };
    QTest::mouseDClick(l.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(glyphDbl, 1);
    EXPECT_EQ(dbl, 0);
    QTest::mouseDClick(l.get(), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(dbl, 1);
    // With OnGlyphDblClick cleared, double clicks on the glyph fall back to OnDblClick.
    l->OnGlyphDblClick = nullptr;
    QTest::mouseDClick(l.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dbl, 2);
    EXPECT_EQ(glyphDbl, 1);
}

TEST_F(HeadLabelTest, FormMoveDragsTheWindowThenClicks)
{
    QWidget win;
    win.setGeometry(100, 100, 300, 100);
    auto l = PlainLabel(200, 30, &win);
    l->move(10, 10);
    l->SetFormMove(true);
    int click = 0;
    l->OnClick = [&](TAPHeadLabel*) { ++click; };
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    const QPoint start = win.pos();

    // With FormMove on, the press only starts a drag, and OnClick waits for the release.
    QTest::mousePress(l.get(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(click, 0) << "the click follows the drag";
    const QPoint local(50, 10);
    // The move carries a global position 30, 20 beyond the press point while the left button is
    // held. The window must move by exactly that offset.
    const QPoint global = l->mapToGlobal(local) + QPoint(30, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(l.get(), &move);
    EXPECT_EQ(win.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(l.get(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(click, 1);

    // Without FormMove the window stays put.
    l->SetFormMove(false);
    const QPoint moved = win.pos();
    QTest::mousePress(l.get(), Qt::LeftButton, {}, QPoint(50, 10));
    QApplication::sendEvent(l.get(), &move);
    QTest::mouseRelease(l.get(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(win.pos(), moved);
    EXPECT_EQ(click, 2);
}

TEST_F(HeadLabelTest, TickIconHasGreenAndGreyTwins)
{
    const QImage on = MakeTickImage(true);
    const QImage off = MakeTickImage(false);
    ASSERT_EQ(on.size(), QSize(16, 16));
    ASSERT_EQ(off.size(), QSize(16, 16));
    int ink = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = on.pixel(x, y);
            // Transparent pixels are skipped. Each opaque enabled pixel must be the green, and the
            // disabled image must show grey at the same spot, because its grey pass is painted
            // over the shifted white highlight.
            if (qAlpha(p) == 0)
                continue;
            ++ink;
            EXPECT_EQ(p, qRgb(0, 128, 0)) << x << "," << y;
            EXPECT_EQ(off.pixel(x, y), qRgb(128, 128, 128)) << x << "," << y; // same shape in grey
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(qAlpha(on.pixel(0, 0)), 0); // see-through background

    const QIcon icon = MakeTickIcon();
    // Both pixmaps are converted to ARGB32, since the pixmap round trip may hand back a different
    // image format.
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32),
              on.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32),
              off.convertToFormat(QImage::Format_ARGB32));
}

} // namespace
} // namespace velt
