#pragma once
// TAPHeadLabel: a caption control without a native window of its own. It
// paints a colour gradient over its whole area, optional one-pixel bound
// lines, an optional glyph at the left, a one-line caption cut with "..." when
// it does not fit, and an optional right-aligned sub-caption. It can serve as
// a handle for dragging its window, and it tells clicks on the glyph apart
// from clicks elsewhere; its click events fire on the press of the left
// button, not on the release.
//
// The arithmetic (palette, strips, fitting, sizing, glyph placement) lives in
// HeadLabelMath.h; this class measures text, paints and routes mouse
// input. Ownership: the label owns its TGradient and TSubCaption settings
// objects and its glyph image; they live exactly as long as the label.
// Setters that take a whole number outside the property's range throw
// velt::RangeError and leave the value unchanged.
#include "app/gui/widgets/HeadLabelMath.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QPalette;

namespace velt {

class TAPHeadLabel;

// A colour value as RGB: system colours are looked up in the palette (for
// example clWindowText as its WindowText, clBtnFace as its Button colour).
TColor ColorToRGB(TColor color, const QPalette& palette);
QColor ToQColor(TColor color, const QPalette& palette);

// The gradient settings of one label; every change repaints the label.
class TGradient {
  public:
    TGradient(const TGradient&) = delete;
    TGradient& operator=(const TGradient&) = delete;

    int ColorSteps() const { return colorSteps_; }
    void SetColorSteps(int value); // 1..255
    TColor EndColor() const { return endColor_; }
    void SetEndColor(TColor value);
    TColor StartColor() const { return startColor_; }
    void SetStartColor(TColor value);
    TGradientStyle Style() const { return style_; }
    void SetStyle(TGradientStyle value);

  private:
    friend class TAPHeadLabel;
    explicit TGradient(TAPHeadLabel& owner) : owner_(owner) {}

    TAPHeadLabel& owner_;
    int colorSteps_ = 64;
    TColor endColor_ = clSilver;
    TColor startColor_ = clGray;
    TGradientStyle style_ = gsLeft;
};

// The sub-caption of one label: right-aligned text in the caption's font
// name with its own colour, size and style.
class TSubCaption {
  public:
    TSubCaption(const TSubCaption&) = delete;
    TSubCaption& operator=(const TSubCaption&) = delete;

    const QString& Caption() const { return caption_; }
    // Always stores, sets the label's Alignment to taLeft and re-sizes, also
    // for an empty or unchanged caption.
    void SetCaption(const QString& value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool Ellipsis() const { return ellipsis_; }
    // Switching it on is refused (stays false) while Caption is empty.
    void SetEllipsis(bool value);
    int Size() const { return size_; } // points
    void SetSize(int value);           // 0..255
    int Margin() const { return margin_; }
    void SetMargin(int value); // 0..255 pixels
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);

  private:
    friend class TAPHeadLabel;
    explicit TSubCaption(TAPHeadLabel& owner) : owner_(owner) {}

    TAPHeadLabel& owner_;
    QString caption_;
    TColor color_ = clWindowText;
    bool ellipsis_ = false;
    int size_ = 8;
    int margin_ = 8;
    TFontStyles style_;
};

// A notification that passes the label.
using TNotifyEvent = std::function<void(TAPHeadLabel*)>;

class TAPHeadLabel : public QWidget {
    Q_OBJECT

  public:
    explicit TAPHeadLabel(QWidget* parent = nullptr);
    ~TAPHeadLabel() override;

    // Accepted only while SubCaption.Caption is empty or for taLeft.
    TTextAlignmt Alignment() const { return alignment_; }
    void SetAlignment(TTextAlignmt value);
    // alClient switches AutoBounds off. The label is placed in its parent's
    // contents rectangle; other aligned siblings are not taken into account.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    // Switching it on is refused while Align is alClient; on re-sizes at once.
    bool AutoBounds() const { return autoBounds_; }
    void SetAutoBounds(bool value);
    TBoundLines BoundLines() const { return boundLines_; }
    void SetBoundLines(TBoundLines value);
    TColor BoundColor() const { return boundColor_; }
    void SetBoundColor(TColor value);
    // Pressing the label drags its window.
    bool FormMove() const { return formMove_; }
    void SetFormMove(bool value);
    const QImage& Glyph() const { return glyph_; }
    // Copies the image, then derives NumGlyphs from its shape and re-sizes.
    // Throws velt::RangeError (after the copy, NumGlyphs unchanged, no
    // re-size) when the width is more than four times the height.
    void SetGlyph(const QImage& value);
    TGlyphMode GlyphMode() const { return glyphMode_; }
    void SetGlyphMode(TGlyphMode value);
    TGradient& Gradient() { return gradient_; }
    const TGradient& Gradient() const { return gradient_; }
    int Margin() const { return margin_; }
    void SetMargin(int value); // 0..255 pixels
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value); // 1..4; stores and repaints even when unchanged
    int Spacing() const { return spacing_; }
    void SetSpacing(int value); // 0..255 pixels
    TSubCaption& SubCaption() { return subCaption_; }
    const TSubCaption& SubCaption() const { return subCaption_; }
    // Clamped to 0..7.
    int RoundBit() const { return roundBit_; }
    void SetRoundBit(int value);

    // The caption; "&" marks the accelerator character, "&&" shows one "&".
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    // While ParentFont is true the label shows its parent's font (Arial 10
    // bold while it has no parent). SetFont pins a font and clears it.
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    void SetFont(const QFont& value);

    // The label's own events; they fire on the press of the left button.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnGlyphClick;
    TNotifyEvent OnGlyphDblClick;

    // Runs the automatic sizing (only while AutoBounds is on and Align is not
    // alClient).
    void AdjustBounds();
    // True when there is a glyph and the label x of pos lies within Margin to
    // Margin + the whole glyph's width.
    bool GlyphHitTest(QPoint labelPos) const;
    // The caption as the next paint draws it (accelerator marks kept).
    QString FittedCaption() const;
    // True when the next paint draws the sub-caption.
    bool SubCaptionShown() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class TGradient;
    friend class TSubCaption;

    // Where the caption starts and the glyph frame goes, for the current size.
    struct Layout {
        int textX = 0;
        PixelRect glyph;
        bool hasGlyph = false;
    };
    Layout ComputeLayout() const;
    QFont SubCaptionFont() const;
    void Paint(QPainter& p);
    void FireClick(QPoint labelPos);
    void ApplyAlign();
    void ApplyParentFont();
    void WatchParent();

    TGradient gradient_;
    TSubCaption subCaption_;
    QImage glyph_;
    QString caption_;
    TTextAlignmt alignment_ = taLeft;
    TAlign align_ = alNone;
    bool autoBounds_ = true;
    TBoundLines boundLines_;
    TColor boundColor_ = clGray;
    bool formMove_ = false;
    TGlyphMode glyphMode_ = gmNormal;
    int margin_ = 5;
    int numGlyphs_ = 1;
    int spacing_ = 5;
    int roundBit_ = 0;
    bool parentFont_ = true;
    QWidget* watchedParent_ = nullptr;

    // Fallback window drag where the platform cannot move windows itself.
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace velt
