/*
 * Draws a heading label in Qt: a gradient background, bound lines, one frame of a glyph strip, a
 * caption fitted to the width and a right-aligned sub-caption. The sizing, fitting and placing
 * rules come from free helpers (AutoSize, FitCaption, PlanGradient, PlaceGlyph and others), which
 * this file feeds with Qt font metrics. The TGradient and TSubCaption setters check ranges, which
 * throws RangeError, and skip unchanged values; they then repaint the owning label and re-size it
 * where the size depends on them. The label filters its parent's events, so docking follows the
 * parent's resizes, and it takes the parent's font again when reparented. A left press can move
 * the window, and clicks go to the glyph or caption callbacks by hit test.
 */
#include "app/gui/widgets/APHeadLabel.h"

#include "support/Error.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QWindow>

#include <string>

namespace velt {

namespace {

// Bounds are inclusive. SetNumGlyphs(5), for example, throws "TAPHeadLabel.NumGlyphs: 5 is outside
// 1 to 4". The value is returned so the check can sit inside an assignment.
int CheckRange(int value, int lo, int hi, const char* what)
{
    if (value < lo || value > hi)
        throw RangeError(std::string("TAPHeadLabel.") + what + ": " + std::to_string(value) + " is outside " +
                         std::to_string(lo) + " to " + std::to_string(hi));
    return value;
}

QColor FromRgb(TColor c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// The caption helpers work on code points, so Qt's UTF-16 text is converted both ways around each
// call.
std::u32string ToU32(const QString& s)
{
    return s.toStdU32String();
}
QString FromU32(std::u32string_view s)
{
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// The platform's label font, used while the label has no parent to take one from.
QFont DefaultLabelFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    f.setBold(true);
    return f;
}

// The leftmost frame of the glyph as ARGB, with every pixel of the colour of
// its bottom-left pixel made transparent.
QImage TransparentFrame(const QImage& glyph, int frameWidth)
{
    // `copy` clips to the image, so a frame width past the glyph's width yields at most the
    // glyph's width.
    QImage frame = glyph.copy(0, 0, frameWidth, glyph.height()).convertToFormat(QImage::Format_ARGB32);
    if (frame.isNull() || frame.height() == 0 || frame.width() == 0)
        return frame;
    // The alpha byte is masked off, so only RGB is compared; matching pixels become 0, which is
    // fully transparent.
    const QRgb key = frame.pixel(0, frame.height() - 1) & 0x00FFFFFFu;
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == key)
                line[x] = 0;
    }
    return frame;
}

} // namespace

// A colour that is not a system colour comes back with its top byte cleared. A system colour is
// looked up in the palette by index, in the Active group unless a case says otherwise; any index
// without a case gives WindowText.
TColor ColorToRGB(TColor color, const QPalette& palette)
{
    if (!IsSystemColor(color))
        return color & 0x00FFFFFFu;
    QPalette::ColorGroup group = QPalette::Active;
    QPalette::ColorRole role = QPalette::WindowText;
    switch (SystemColorIndex(color)) {
    case 0:
        role = QPalette::Button;
        break; // scroll bar
    case 1:
        role = QPalette::Dark;
        break; // desktop
    case 2:
    case 13:
    case 27:
    case 29:
        role = QPalette::Highlight;
        break; // active caption, highlight
    case 3:
    case 28:
        group = QPalette::Inactive;
        role = QPalette::Highlight;
        break; // inactive caption
    case 4:
    case 15:
    case 30:
        role = QPalette::Button;
        break; // menu, button face
    case 5:
        role = QPalette::Base;
        break; // window background
    case 6:
        role = QPalette::Shadow;
        break; // window frame
    case 7:
    case 8:
        role = QPalette::WindowText;
        break; // menu text, window text
    case 9:
    case 14:
        role = QPalette::HighlightedText;
        break; // caption text, highlight text
    case 10:
    case 11:
        role = QPalette::Mid;
        break; // borders
    case 12:
        role = QPalette::Dark;
        break; // MDI work space
    case 16:
        role = QPalette::Dark;
        break; // button shadow
    case 17:
        group = QPalette::Disabled;
        role = QPalette::WindowText;
        break; // grey text
    case 18:
        role = QPalette::ButtonText;
        break;
    case 19:
        group = QPalette::Inactive;
        role = QPalette::HighlightedText;
        break;
    case 20:
        role = QPalette::Light;
        break; // button highlight
    case 21:
        role = QPalette::Shadow;
        break; // 3D dark shadow
    case 22:
        role = QPalette::Midlight;
        break; // 3D light
    case 23:
        role = QPalette::ToolTipText;
        break;
    case 24:
        role = QPalette::ToolTipBase;
        break;
    case 26:
        role = QPalette::Link;
        break; // hot light
    default:
        role = QPalette::WindowText;
        break;
    }
    // The palette's alpha is dropped; only RGB goes into the TColor.
    const QColor c = palette.color(group, role);
    return MakeRgb(c.red(), c.green(), c.blue());
}

QColor ToQColor(TColor color, const QPalette& palette)
{
    return FromRgb(ColorToRGB(color, palette));
}

// ------------------------------------------------------------ TGradient

void TGradient::SetColorSteps(int value)
{
    // The range is checked before the equality test, so an out-of-range value throws even when
    // nothing would change.
    CheckRange(value, 1, 255, "Gradient.ColorSteps");
    if (value == colorSteps_)
        return;
    colorSteps_ = value;
    owner_.update();
}

void TGradient::SetEndColor(TColor value)
{
    if (value == endColor_)
        return;
    endColor_ = value;
    owner_.update();
}

void TGradient::SetStartColor(TColor value)
{
    if (value == startColor_)
        return;
    startColor_ = value;
    owner_.update();
}

void TGradient::SetStyle(TGradientStyle value)
{
    if (value == style_)
        return;
    style_ = value;
    owner_.update();
}

// ---------------------------------------------------------- TSubCaption

void TSubCaption::SetCaption(const QString& value)
{
    // There is no equality test. Setting the caption always forces left alignment and re-sizes the
    // label. Once it is non-empty, later SetAlignment calls other than taLeft are refused.
    caption_ = value;
    owner_.SetAlignment(taLeft);
    owner_.AdjustBounds();
}

void TSubCaption::SetColor(TColor value)
{
    if (value == color_)
        return;
    color_ = value;
    owner_.update();
}

void TSubCaption::SetEllipsis(bool value)
{
    if (value == ellipsis_)
        return;
    // Ellipsis cannot be switched on while the sub-caption is empty; switching it off is always
    // allowed.
    if (value && caption_.isEmpty())
        return;
    ellipsis_ = value;
    owner_.update();
    owner_.AdjustBounds();
}

void TSubCaption::SetSize(int value)
{
    // A size of 0 keeps the caption's point size; SubCaptionFont applies only a positive size.
    CheckRange(value, 0, 255, "SubCaption.Size");
    if (value == size_)
        return;
    size_ = value;
    owner_.update();
}

void TSubCaption::SetMargin(int value)
{
    CheckRange(value, 0, 255, "SubCaption.Margin");
    if (value == margin_)
        return;
    margin_ = value;
    owner_.update();
    owner_.AdjustBounds();
}

void TSubCaption::SetStyle(TFontStyles value)
{
    if (value == style_)
        return;
    style_ = value;
    owner_.update();
}

// --------------------------------------------------------- TAPHeadLabel

TAPHeadLabel::TAPHeadLabel(QWidget* parent) : QWidget(parent), gradient_(*this), subCaption_(*this)
{
    // The label paints every pixel of its area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Installs the resize filter on the parent given at construction, if there is one.
    WatchParent();
    ApplyParentFont();
}

TAPHeadLabel::~TAPHeadLabel()
{
    // Removes the filter so the parent no longer calls into a destroyed label.
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
}

void TAPHeadLabel::SetAlignment(TTextAlignmt value)
{
    // A label with a sub-caption stays left-aligned.
    if (!subCaption_.caption_.isEmpty() && value != taLeft)
        return;
    alignment_ = value;
    update();
}

void TAPHeadLabel::SetAlign(TAlign value)
{
    if (value == align_)
        return;
    align_ = value;
    // A client-aligned label takes its size from the parent, so automatic sizing is switched off.
    if (value == alClient && autoBounds_)
        autoBounds_ = false;
    ApplyAlign();
}

void TAPHeadLabel::SetAutoBounds(bool value)
{
    if (value == autoBounds_)
        return;
    // Automatic sizing cannot be switched on while the label fills its parent.
    if (value && align_ == alClient)
        return;
    autoBounds_ = value;
    if (value)
        AdjustBounds();
}

void TAPHeadLabel::SetBoundLines(TBoundLines value)
{
    if (value == boundLines_)
        return;
    boundLines_ = value;
    update();
}

void TAPHeadLabel::SetBoundColor(TColor value)
{
    if (value == boundColor_)
        return;
    boundColor_ = value;
    update();
}

void TAPHeadLabel::SetFormMove(bool value)
{
    // Read only when a press arrives; no repaint is needed.
    formMove_ = value;
}

void TAPHeadLabel::SetGlyph(const QImage& value)
{
    // Guards only against the same object; an equal but distinct image still repaints and
    // re-sizes.
    if (&value == &glyph_)
        return;
    glyph_ = value;
    update();
    const int n =
        DeriveNumGlyphs(glyph_.isNull() ? 0 : glyph_.width(), glyph_.isNull() ? 0 : glyph_.height());
    // The glyph count comes from the image's dimensions, and a null image passes 0 × 0. It is set
    // before AdjustBounds, which measures the new glyph.
    SetNumGlyphs(n);
    AdjustBounds();
}

void TAPHeadLabel::SetGlyphMode(TGlyphMode value)
{
    if (value == glyphMode_)
        return;
    glyphMode_ = value;
    update();
}

void TAPHeadLabel::SetMargin(int value)
{
    CheckRange(value, 0, 255, "Margin");
    if (value == margin_)
        return;
    margin_ = value;
    update();
    AdjustBounds();
}

void TAPHeadLabel::SetNumGlyphs(int value)
{
    // There is no equality test; each call repaints.
    numGlyphs_ = CheckRange(value, 1, 4, "NumGlyphs");
    update();
}

void TAPHeadLabel::SetSpacing(int value)
{
    CheckRange(value, 0, 255, "Spacing");
    if (value == spacing_)
        return;
    spacing_ = value;
    update();
    AdjustBounds();
}

void TAPHeadLabel::SetRoundBit(int value)
{
    roundBit_ = ClampRoundBit(value);
    update();
}

void TAPHeadLabel::SetCaption(const QString& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    update();
    AdjustBounds();
}

void TAPHeadLabel::SetParentFont(bool value)
{
    parentFont_ = value;
    if (value) {
        ApplyParentFont();
    } else {
        // Marking every property as resolved pins the current font, so later changes to the
        // parent's font no longer reach the label.
        QFont pinned = font();
        pinned.setResolveMask(QFont::AllPropertiesResolved);
        QWidget::setFont(pinned);
    }
}

void TAPHeadLabel::SetFont(const QFont& value)
{
    // An explicit font also ends following the parent, as SetParentFont(false) does.
    parentFont_ = false;
    QFont pinned = value;
    pinned.setResolveMask(QFont::AllPropertiesResolved);
    QWidget::setFont(pinned);
}

void TAPHeadLabel::ApplyParentFont()
{
    if (!parentFont_)
        return;
    // An empty resolve mask makes Qt take every font property from the parent.
    QWidget::setFont(parentWidget() ? QFont() : DefaultLabelFont());
}

void TAPHeadLabel::WatchParent()
{
    // Moves the filter from the old parent to the new one, and does nothing while the parent is
    // unchanged.
    QWidget* p = parentWidget();
    if (p == watchedParent_)
        return;
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = p;
    if (watchedParent_)
        watchedParent_->installEventFilter(this);
}

// Docks inside the parent's contents rect and keeps the label's own size across the docked side.
// For alBottom with r.top()=0, r.height()=100 and height()=20, r.bottom() is 99, so y is
// 99+1−20=80.
void TAPHeadLabel::ApplyAlign()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QRect r = p->contentsRect();
    switch (align_) {
    case alTop:
        setGeometry(r.left(), r.top(), r.width(), height());
        break;
    case alBottom:
        setGeometry(r.left(), r.bottom() + 1 - height(), r.width(), height());
        break;
    case alLeft:
        setGeometry(r.left(), r.top(), width(), r.height());
        break;
    case alRight:
        setGeometry(r.right() + 1 - width(), r.top(), width(), r.height());
        break;
    case alClient:
        setGeometry(r);
        break;
    case alNone:
    case alCustom:
        break;
    }
}

QFont TAPHeadLabel::SubCaptionFont() const
{
    // Starts from the caption font. The four style flags are set whether present or not, so a bold
    // caption gives a non-bold sub-caption unless fsBold is in its style.
    QFont f = font();
    if (subCaption_.size_ > 0)
        f.setPointSize(subCaption_.size_);
    f.setBold(subCaption_.style_.Contains(fsBold));
    f.setItalic(subCaption_.style_.Contains(fsItalic));
    f.setUnderline(subCaption_.style_.Contains(fsUnderline));
    f.setStrikeOut(subCaption_.style_.Contains(fsStrikeOut));
    return f;
}

void TAPHeadLabel::AdjustBounds()
{
    if (!autoBounds_ || align_ == alClient)
        return;
    // Widths are taken in the caption font, the same measure the fitting of
    // the caption uses, so an automatically sized label never cuts its own
    // caption; each text's height is taken in its own font.
    const QFontMetrics fm(font(), this);
    const QFontMetrics fms(SubCaptionFont(), this);
    const std::u32string sub = SubCaptionText(ToU32(subCaption_.caption_), subCaption_.ellipsis_);

    AutoSizeInput in;
    in.captionWidth = fm.horizontalAdvance(FromU32(DrawnText(ToU32(caption_))));
    in.captionHeight = fm.height();
    // A sub-caption that is empty adds nothing to width or height.
    in.subWidth = sub.empty() ? 0 : fm.horizontalAdvance(FromU32(DrawnText(sub)));
    in.subHeight = sub.empty() ? 0 : fms.height();
    if (!glyph_.isNull()) {
        in.glyphWidth = glyph_.width();
        in.glyphHeight = glyph_.height();
    }
    in.margin = margin_;
    in.spacing = spacing_;
    in.subMargin = subCaption_.margin_;
    // Measured in the caption font, as the ellipsis with its space is added to the caption's width
    // when the label is sized.
    in.ellipsisSpaceWidth = fm.horizontalAdvance(QStringLiteral("... "));
    in.boundLines = boundLines_;
    in.align = align_;
    const AutoSizeResult r = AutoSize(in);
    // AutoSize can leave a side open; that side keeps the label's current size.
    resize(r.width.value_or(width()), r.height.value_or(height()));
    // Re-docks so the new size is placed against the parent again.
    ApplyAlign();
}

QSize TAPHeadLabel::sizeHint() const
{
    // The hint is the current size, so layouts keep the size that AdjustBounds or the docking
    // gave.
    return size();
}

TAPHeadLabel::Layout TAPHeadLabel::ComputeLayout() const
{
    Layout l;
    l.textX = margin_;
    // Without a usable glyph the text starts at the margin.
    if (glyph_.isNull() || glyph_.width() == 0 || glyph_.height() == 0)
        return l;
    l.hasGlyph = true;
    l.glyph =
        PlaceGlyph(GlyphFrameWidth(glyph_.width(), numGlyphs_), glyph_.height(), width(), height(), margin_);
    // Only gmNormal moves the text past the glyph plus spacing; in any other mode the text still
    // starts at the margin.
    if (glyphMode_ == gmNormal)
        l.textX += l.glyph.w + spacing_;
    return l;
}

QString TAPHeadLabel::FittedCaption() const
{
    const QFontMetrics fm(font(), this);
    // Uses the same font and metrics as Paint, so the fitted text is the text that gets drawn.
    const TextWidthFn measure = [&fm](std::u32string_view s) { return fm.horizontalAdvance(FromU32(s)); };
    const std::u32string sub = SubCaptionText(ToU32(subCaption_.caption_), subCaption_.ellipsis_);
    return FromU32(
        FitCaption(ToU32(caption_), sub, ComputeLayout().textX, width(), subCaption_.margin_, measure));
}

bool TAPHeadLabel::SubCaptionShown() const
{
    if (subCaption_.caption_.isEmpty())
        return false;
    const QFontMetrics fms(SubCaptionFont(), this);
    const std::u32string sub = SubCaptionText(ToU32(subCaption_.caption_), subCaption_.ellipsis_);
    // The same fit test Paint uses before it draws the sub-caption.
    return SubCaptionFits(fms.horizontalAdvance(FromU32(DrawnText(sub))), width());
}

void TAPHeadLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TAPHeadLabel::Paint(QPainter& p)
{
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();

    // Background: one fill per strip, recomputed at every paint.
    for (const GradientFill& f :
         PlanGradient(gradient_.style_, ColorToRGB(gradient_.startColor_, pal),
                      ColorToRGB(gradient_.endColor_, pal), gradient_.colorSteps_, roundBit_, w, h)) {
        if (!f.rect.Empty())
            p.fillRect(QRect(f.rect.x, f.rect.y, f.rect.w, f.rect.h), FromRgb(f.color));
    }

    const QColor bound = ToQColor(boundColor_, pal);
    for (const PixelRect& r : BoundLineRects(w, h, boundLines_))
        if (!r.Empty())
            p.fillRect(QRect(r.x, r.y, r.w, r.h), bound);

    const Layout l = ComputeLayout();
    if (l.hasGlyph && !l.glyph.Empty()) {
        // The transparent frame is built again at every paint from the glyph's leftmost frame.
        const QImage frame = TransparentFrame(glyph_, GlyphFrameWidth(glyph_.width(), numGlyphs_));
        p.drawImage(QRect(l.glyph.x, l.glyph.y, l.glyph.w, l.glyph.h), frame);
    }

    // Text: transparent background, the gradient shows behind the letters.
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(font());
    // The caption always uses the Active WindowText colour, whatever the window's state.
    p.setPen(pal.color(QPalette::Active, QPalette::WindowText));
    Qt::Alignment h_align = Qt::AlignLeft;
    if (alignment_ == taCenter)
        h_align = Qt::AlignHCenter;
    else if (alignment_ == taRight)
        h_align = Qt::AlignRight;
    // With TextShowMnemonic, an '&' underlines the following character and is not drawn itself.
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter | h_align;
    const QString fitted = FittedCaption();
    if (!fitted.isEmpty())
        p.drawText(QRect(l.textX, 0, w - l.textX, h), flags, fitted);

    if (!subCaption_.caption_.isEmpty()) {
        const QFont subFont = SubCaptionFont();
        p.setFont(subFont);
        p.setPen(ToQColor(subCaption_.color_, pal));
        const QString sub = FromU32(SubCaptionText(ToU32(subCaption_.caption_), subCaption_.ellipsis_));
        const QFontMetrics fms(subFont, this);
        // The sub-caption is drawn only when it fits. It is right-aligned within the width less
        // its margin and may overlap the caption's rect.
        if (SubCaptionFits(fms.horizontalAdvance(FromU32(DrawnText(ToU32(sub)))), w))
            p.drawText(QRect(0, 0, w - subCaption_.margin_, h),
                       Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter | Qt::AlignRight, sub);
    }
}

bool TAPHeadLabel::GlyphHitTest(QPoint labelPos) const
{
    const bool has = !glyph_.isNull() && glyph_.width() > 0 && glyph_.height() > 0;
    // Only the x position is tested, so the full height of the glyph's column counts as a hit.
    return GlyphHit(has, labelPos.x(), margin_, has ? glyph_.width() : 0);
}

void TAPHeadLabel::FireClick(QPoint labelPos)
{
    // The glyph callback wins only when it is set; otherwise a press on the glyph fires OnClick.
    if (GlyphHitTest(labelPos) && OnGlyphClick)
        OnGlyphClick(this);
    else if (OnClick)
        OnClick(this);
}

void TAPHeadLabel::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to QWidget's default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (formMove_) {
        QWidget* win = window();
        QWindow* handle = win->windowHandle();
        // startSystemMove is false where the window system cannot start a move; the label then
        // moves the window itself.
        if (!handle || !handle->startSystemMove()) {
            // No system move here: drag the window by hand, and fire the click
            // once the button is released, as after a system move.
            dragging_ = true;
            // The offset between the cursor and the window's origin keeps the grabbed point under
            // the cursor while dragging.
            dragOffset_ = event->globalPosition().toPoint() - win->pos();
            return;
        }
        // The window system now runs the move on its own and does not block
        // until the button is released, so the click follows at once.
    }
    FireClick(pos);
}

void TAPHeadLabel::mouseMoveEvent(QMouseEvent* event)
{
    // The window follows only while the left button is held during a hand drag.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TAPHeadLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        // After a hand drag the click fires at the release position, not the press position.
        FireClick(event->position().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TAPHeadLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Routed like a single click: the glyph callback when it is set and the glyph is hit,
    // otherwise OnDblClick.
    if (GlyphHitTest(event->position().toPoint()) && OnGlyphDblClick)
        OnGlyphDblClick(this);
    else if (OnDblClick)
        OnDblClick(this);
}

void TAPHeadLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // A new parent gets the filter, gives its font (or the default when there is none) and
        // re-docks the label.
        WatchParent();
        ApplyParentFont();
        ApplyAlign();
        break;
    case QEvent::FontChange:
        // A font change only repaints; the bounds are not re-sized here.
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool TAPHeadLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedParent_ && event->type() == QEvent::Resize)
        ApplyAlign();
    // Only the parent's resizes are acted on; the base result is returned, so no event is
    // swallowed.
    return QWidget::eventFilter(watched, event);
}

} // namespace velt
