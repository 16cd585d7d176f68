/*
 * Supplies the drawn building blocks of the performance screens: wrapped text, shadows, the
 * illustration, cards, buttons, task icons, the RAM bar and the helper strip. Setters store a
 * value and ask for a repaint, and also for a new layout where the size depends on it; the paint
 * handlers then derive everything from the stored values and the current rectangle. Sizing and
 * painting repeat the same margins and line steps, so a change to one has to be made in the other.
 * Blurred shadows are shared through one static cache, which the card and the illustration both
 * use.
 */
#include "performance/ui/performance_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/kit/button_state.h"
#include "app/kit/animated_value.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/spinner.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "platform/qt/file_icons.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using kit::hexColor;
using kit::white;

QLabel* makeText(const std::string& text, double size, FontWeight weight, QColor color,
                 QWidget* parent, FontDesign design) {
    return shell::ui::makeLabel(kit::qtText(text), size, weight, color, parent, design);
}

PerformanceEdgeEffect::PerformanceEdgeEffect(Qt::Edge edge, QObject* parent)
    : QGraphicsEffect(parent), edge_(edge) {}

void PerformanceEdgeEffect::setProgress(double progress) {
    // An unchanged value stops here, so an animation that reports the same progress twice costs no
    // second redraw.
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

// Turns the current progress into a displacement towards the chosen edge. The distance handed to
// edgeInsertion is the source's width for the left and right edges and its height for the top and
// bottom ones, so the travel is measured along the direction of movement.
QPointF PerformanceEdgeEffect::shift() const {
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const bool across = edge_ == Qt::LeftEdge || edge_ == Qt::RightEdge;
    const auto motion =
        PerformanceMotion::edgeInsertion(progress_, across ? bounds.width() : bounds.height());
    switch (edge_) {
        case Qt::LeftEdge:
            // Qt's axes grow to the right and downwards, so leaving by the left or top edge
            // negates the offset, while right and bottom use it as it is.
            return {-motion.offset, 0};
        case Qt::RightEdge:
            return {motion.offset, 0};
        case Qt::TopEdge:
            return {0, -motion.offset};
        case Qt::BottomEdge:
            return {0, motion.offset};
    }
    // The four edges have all returned by now; this covers a value outside the enumeration.
    return {};
}

void PerformanceEdgeEffect::draw(QPainter* painter) {
    // Once the insertion is complete the source is painted directly, with no intermediate pixmap.
    // From 1 upwards neither the shift nor the opacity is applied.
    if (progress_ >= 1) {
        drawSource(painter);
        return;
    }
    // sourcePixmap fills this in with the place where the pixmap belongs. The shift is added to
    // it, since drawing at the shift alone would lose the source's own position.
    QPoint origin;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &origin);
    painter->save();
    // The extent is 0 because only the opacity of the result is read here; shift() asks again with
    // the real extent for the offset.
    painter->setOpacity(PerformanceMotion::edgeInsertion(progress_, 0).opacity);
    painter->drawPixmap(QPointF(origin) + shift(), picture);
    painter->restore();
}

// Lets a label take the width its row has left instead of asking for the width of its text.
// Ignored makes the layout disregard the horizontal size hint, and height-for-width then lets the
// row grow taller as the text wraps.
void wrapInRow(QLabel* label) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setWordWrap(true);
}

// Capped paragraphs.

namespace {

// The outcome of one text layout. The defaults, no lines and zero height, are also the answer for
// empty text or a width that is not positive.
struct CappedLines {
    QStringList lines;
    bool cut = false;
    // Left unrounded, gaps included; heightForWidth rounds it up once at the end, so fractions do
    // not add up line by line.
    double height = 0;
};

// Breaks text into lines no wider than `width` and keeps at most `maxLines` of them; a cap of zero
// or less means no cap. Painting, measuring and the tooltip test all go through here, so they
// agree on where lines break and whether anything was cut.
CappedLines capLines(const QString& text, const QFont& font, int width, int maxLines,
                     double spacing) {
    CappedLines result;
    if (text.isEmpty() || width <= 0)
        return result;
    QString flowing = text;
    // QTextLayout handles a single paragraph and does not break at a newline character, but it
    // does break at a line separator. The replacement is one character for one, so line positions
    // still index into `flowing`.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    // Breaks between words where it can and inside a word only when that word alone is too wide,
    // so a long path without spaces still stays within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    const QFontMetricsF metrics(font);
    const int count = layout.lineCount();
    // With five laid-out lines and a cap of three, count is 5 and kept is 3; with two lines and
    // the same cap, both are kept and nothing is cut.
    const int kept = maxLines > 0 ? std::min(count, maxLines) : count;
    for (int i = 0; i < kept; ++i) {
        const QTextLine line = layout.lineAt(i);
        QString piece = flowing.mid(line.textStart(), line.textLength());
        if (i == kept - 1 && kept < count) {
            // What is left runs on in the last line, cut at its end.
            piece = flowing.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            // Collapsing the white space comes before eliding, so the joined lines are measured as
            // they will be shown. A text of "a" and "b" on two lines, capped at one, becomes "a b"
            // and still counts as cut.
            piece = metrics.elidedText(piece.simplified(), Qt::ElideRight, width);
            result.cut = true;
        }
        result.lines << piece.replace(QChar::LineSeparator, QString()).trimmed();
        // The gap goes between lines, not before the first. Three lines of height 16 with a
        // spacing of 4 give 16 + 20 + 20 = 56.
        result.height += metrics.height() + (i > 0 ? spacing : 0);
    }
    return result;
}

}  // namespace

// The spacing is passed as 0 because it affects only the height, which is dropped here.
QStringList cappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    return capLines(text, font, width, maxLines, 0).lines;
}

PerformanceCappedParagraph::PerformanceCappedParagraph(const QFont& font, QColor color,
                                                       int maxLines, double lineSpacing,
                                                       QWidget* parent)
    : QWidget(parent), color_(color), maxLines_(maxLines), lineSpacing_(lineSpacing) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts call heightForWidth; without the flag they would keep the height of the size
    // hint even after narrowing the text onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PerformanceCappedParagraph::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // The full text is offered as a tooltip only when the current width cuts it. The same test is
    // repeated in resizeEvent, because a text that fits now may be cut once the widget is
    // narrower.
    setToolTip(isCut(width()) ? kit::plainToolTip(text_) : QString());
    updateGeometry();
    update();
}

// Alignment moves lines within the width but changes neither the breaks nor the height, so a
// repaint is enough.
void PerformanceCappedParagraph::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QStringList PerformanceCappedParagraph::lines(int width) const {
    return capLines(text_, font(), width, maxLines_, lineSpacing_).lines;
}

bool PerformanceCappedParagraph::isCut(int width) const {
    return capLines(text_, font(), width, maxLines_, lineSpacing_).cut;
}

// The width is raised to at least 1 because capLines reports no height at all for zero, which
// would make a paragraph with text vanish from the layout. Empty text still gives 0.
int PerformanceCappedParagraph::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(capLines(text_, font(), std::max(1, width), maxLines_, lineSpacing_).height));
}

QSize PerformanceCappedParagraph::sizeHint() const {
    // As wide as the text on one line; the layout narrows it and asks for the height.
    int widest = 0;
    // Explicit line breaks are honoured, so the hint is the widest single line, not the whole text
    // end to end. Rounding up matters: a width even a fraction too small would wrap that line.
    for (const QString& line : text_.split(QLatin1Char('\n')))
        widest = std::max(
            widest, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(line))));
    return {widest, heightForWidth(std::max(1, widest))};
}

// The width may shrink to nothing, but a paragraph with text keeps the height of one line; an
// empty one takes no room.
QSize PerformanceCappedParagraph::minimumSizeHint() const {
    return {0, text_.isEmpty() ? 0 : fontMetrics().height()};
}

void PerformanceCappedParagraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setToolTip(isCut(width()) ? kit::plainToolTip(text_) : QString());
}

void PerformanceCappedParagraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    double y = 0;
    // The text is wrapped again for the present width, and each result is drawn as a single line
    // so that the painter does not break it a second time.
    for (const QString& line : lines(width())) {
        painter.drawText(QRectF(0, y, width(), metrics.height()),
                         alignment_ | Qt::AlignTop | Qt::TextSingleLine, line);
        // The same step that capLines adds up, which keeps the last line inside the height
        // promised by heightForWidth.
        y += metrics.height() + lineSpacing_;
    }
}

// Soft shadows.

namespace {

// Shadows are blurred at a quarter of their size and drawn enlarged: they hold no detail
// a finer blur would show, and a large one costs a sixteenth as much to make.
constexpr double kShadowScale = 0.25;

struct ShadowKey {
    int tag;  // what is shadowed: 0 for a glass card, 1 for the illustration
    QSize size;
    QRgb color;
    // Four times the blur radius, so that quarter units survive the rounding: 4.5 is stored as 18
    // and stays distinct from 4.25, stored as 17.
    int radius;
    bool operator==(const ShadowKey&) const = default;
};

// Makes or finds the blurred shadow of a shape `size` large, with `margin` of room
// around it; `draw` paints the shape's silhouette into a painter scaled down already.
template <class Draw>
const QImage& softShadow(const ShadowKey& key, double radius, int margin, Draw&& draw) {
    // The returned reference points into this vector, so it holds only until the next call, which
    // may erase or move entries. Callers draw the shadow at once. There is no lock, so the cache
    // relies on all painting staying on one thread.
    static std::vector<std::pair<ShadowKey, QImage>> kept;
    // The margin and the exact radius are not compared. Both callers derive the margin from the
    // radius, and the tag keeps apart two silhouettes of equal size, colour and blur.
    auto found = std::find_if(kept.begin(), kept.end(),
                              [&](const auto& entry) { return entry.first == key; });
    if (found != kept.end())
        return found->second;
    const QSize full = key.size + QSize(2 * margin, 2 * margin);
    // Rounded up with two spare pixels. A 100 by 60 shape with a margin of 27 is 154 by 114 in
    // full; a quarter of that is 38.5 by 28.5, so the image becomes 41 by 31.
    QImage small(QSize(static_cast<int>(std::ceil(full.width() * kShadowScale)) + 2,
                       static_cast<int>(std::ceil(full.height() * kShadowScale)) + 2),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(kShadowScale, kShadowScale);
        // Applied after the scale, so the margin is given in full-size units and `draw` can paint
        // its shape from (0, 0) at its normal size.
        painter.translate(margin, margin);
        draw(painter);
        // SourceIn keeps the coverage already painted and replaces its colour, so the silhouette
        // may be drawn in any colour. The transform is reset first because the fill is measured in
        // the small image's own pixels.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.resetTransform();
        painter.fillRect(small.rect(), QColor::fromRgba(key.color));
    }
    // At most 16 shadows are held, and the one made earliest goes first; finding an entry does not
    // move it back. Resizing a card makes a new key for each size, which would otherwise let the
    // cache grow without end.
    if (kept.size() >= 16)
        kept.erase(kept.begin());
    // The radius shrinks with the image: a blur of 18 becomes 4.5 on the quarter-size picture and
    // looks like 18 again when enlarged.
    kept.emplace_back(key, kit::blurred(small, radius * kShadowScale));
    return kept.back().second;
}

// Draws a shadow made by softShadow for a shape whose bounds start at `origin`.
void drawSoftShadow(QPainter& painter, const QImage& shadow, QPointF origin, int margin) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Taken from the image rather than from the shape, so the rounding and spare pixels do not
    // stretch it: 41 by 31 is drawn as 164 by 124, and the shape inside keeps its true size.
    const QSizeF drawn(shadow.width() / kShadowScale, shadow.height() / kShadowScale);
    painter.drawImage(QRectF(origin - QPointF(margin, margin), drawn), shadow);
    painter.restore();
}

}  // namespace

// The illustration.

void paintPerformanceHero(QPainter& painter, const QRectF& frame, const QColor& shadow,
                          double radius, const QPointF& offset) {
    const QSize size = frame.size().toSize();
    const QPixmap picture = shell::ui::illustration("Settings_MaintenanceWindow", size);
    // A square picture in a 200 by 100 frame is fitted to 100 by 100 and starts 50 in from the
    // left.
    const QSizeF fitted = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF box(frame.center().x() - fitted.width() / 2,
                     frame.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    // The picture's own outline, tinted and blurred, twice the radius of room around it.
    const int margin = static_cast<int>(std::ceil(radius * 2));
    const QImage& image = softShadow(
        {1, fitted.toSize(), shadow.rgba(), static_cast<int>(std::lround(radius * 4))}, radius,
        margin, [&](QPainter& silhouette) {
            silhouette.drawPixmap(QRectF(QPointF(0, 0), fitted), picture, QRectF(picture.rect()));
        });
    drawSoftShadow(painter, image, box.topLeft() + offset, margin);
    painter.drawPixmap(box, picture, QRectF(picture.rect()));
}

// Glass card.

PerformanceGlassCard::PerformanceGlassCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PerformanceGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side, so a line one unit wide centred on this edge lies wholly within
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = kit::continuousRoundedRect(box, 18);
    constexpr double kBlur = 18;
    const int margin = static_cast<int>(std::ceil(kBlur * 1.5));
    // The key holds the radius times four, the same convention as the illustration's, and tag 0
    // keeps the card's entries separate from it.
    const QImage& shadow = softShadow(
        {0, box.size().toSize(), QColor(0, 0, 0, 56).rgba(), 18 * 4}, kBlur, margin,
        [&](QPainter& silhouette) {
            silhouette.fillPath(kit::continuousRoundedRect(QRectF(QPointF(0, 0), box.size()), 18),
                                Qt::black);
        });
    drawSoftShadow(painter, shadow, box.topLeft() + QPointF(0, 10), margin);
    // The order builds the glass up in layers: shadow, material, translucent tint, then the
    // outline, which would be tinted if it came before the gradient.
    kit::paintMaterial(painter, shape, Material::ultraThin);
    painter.fillPath(
        shape, kit::diagonalGradient(
                   box, {{0, white(0.18)}, {0.5, hexColor("FF6A2A", 0.18)}, {1, white(0.08)}}));
    kit::strokeContinuousOutline(painter, box, 18, white(0.16));
}

// Button styles.

PerformancePrimaryButtonStyle::PerformancePrimaryButtonStyle() {
    label = hexColor("4A1000");
    normal = white(0.92);
    pressed = white(0.72);
    pressedScale = 0.97;
}

PerformanceSecondaryButtonStyle::PerformanceSecondaryButtonStyle() {
    label = white(0.92);
    normal = white(0.14);
    pressed = white(0.10);
    border = white(0.13);
    pressedScale = 0.97;
}

PerformanceExecutionStopButtonStyle::PerformanceExecutionStopButtonStyle() {
    fontSize = 18;
    padX = 34;
    padY = 18;
    normal = white(0.26);
    pressed = white(0.18);
    radius = 15;
    border = white(0.18);
    pressedScale = 0.98;
}

PerformanceExecutionSecondaryButtonStyle::PerformanceExecutionSecondaryButtonStyle() {
    fontSize = 18;
    label = white(0.92);
    padX = 26;
    padY = 17;
    normal = white(0.18);
    pressed = white(0.12);
    radius = 15;
    border = white(0.14);
    pressedScale = 0.98;
}

PerformanceExecutionDoneButtonStyle::PerformanceExecutionDoneButtonStyle() {
    fontSize = 18;
    label = hexColor("441000");
    padX = 30;
    padY = 17;
    normal = white(0.96);
    pressed = white(0.78);
    radius = 15;
    pressedScale = 0.98;
}

PerformanceJunkPrimaryButtonStyle::PerformanceJunkPrimaryButtonStyle() {
    fontSize = 14;
    label = hexColor("4A1000");
    padX = 20;
    padY = 9;
    normal = white(0.94);
    pressed = white(0.74);
    // Setting a shadow also changes the size: marginOf then reserves 8 units on each side instead
    // of 1.
    shadow = QColor::fromRgbF(0, 0, 0, 0.18f);
    pressedShadow = QColor::fromRgbF(0, 0, 0, 0.10f);
}

PerformanceStyledButton::PerformanceStyledButton(PerformanceButtonStyle style, const QString& text,
                                                 QWidget* parent)
    : PerformanceButtonBase(parent), style_(std::move(style)) {
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    kit::showPointingHandWhileEnabled(this);
    // Set here rather than while painting, because sizeHint measures the label with the widget's
    // font. It reads style_, as the parameter has been moved from by now.
    setFont(kit::systemFont(style_.fontSize, FontWeight::bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// Room around the button for its shadow, or for the focus ring.
double marginOf(const PerformanceButtonStyle& style) {
    return style.shadow ? 8 : 1;
}

}  // namespace

// Text, padding and margin on both sides. A label 100 wide with a padX of 20 and a shadow margin
// of 8 asks for 100 + 40 + 16 = 156. The fixed size policy makes this the actual size in a layout.
QSize PerformanceStyledButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double margin = marginOf(style_);
    return QSize(static_cast<int>(
                     std::ceil(metrics.horizontalAdvance(text()) + 2 * style_.padX + 2 * margin)),
                 static_cast<int>(std::ceil(metrics.height() + 2 * style_.padY + 2 * margin)));
}

void PerformanceStyledButton::resizeEvent(QResizeEvent* event) {
    PerformanceButtonBase::resizeEvent(event);
    // The kit's ring follows the drawn button, inside the room kept for its shadow.
    const double margin = marginOf(style_);
    // The ring is given in widget coordinates, so it is set anew on each resize, with the same
    // inset that paintEvent uses for the button's box.
    kit::setFocusRingShape(this, QRectF(rect()).adjusted(margin, margin, -margin, -margin),
                           style_.radius);
}

void PerformanceStyledButton::paintEvent(QPaintEvent*) {
    const auto& look = style_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double margin = marginOf(look);
    QRectF box = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const bool pressed = isDown();
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Moving the centre to the origin, scaling and moving back shrinks the button about its
    // middle. At 0.97 a box 200 wide is drawn 194 wide, 3 in from each side, and the shadow,
    // border and text shrink along with it. The widget's own rectangle does not change.
    if (pressed && look.pressedScale != 1) {
        const QPointF centre = box.center();
        painter.translate(centre);
        painter.scale(look.pressedScale, look.pressedScale);
        painter.translate(-centre);
    }
    const QPainterPath shape = kit::continuousRoundedRect(box, look.radius);
    if (look.shadow) {
        kit::paintShadow(painter, shape,
                         pressed ? look.pressedShadow.value_or(*look.shadow) : *look.shadow, 6,
                         QPointF(0, 2));
    }
    painter.fillPath(shape, pressed ? look.pressed : look.normal);
    if (look.border)
        kit::strokeContinuousOutline(painter, box, look.radius, *look.border);
    painter.setFont(font());
    painter.setPen(look.label);
    painter.drawText(box, Qt::AlignCenter, text());
}

// Plain buttons.

PerformancePlainButton::PerformancePlainButton(std::string symbol, const QString& text, double size,
                                               QColor color, double spacing, QWidget* parent)
    : PerformanceButtonBase(parent),
      symbol_(std::move(symbol)),
      size_(size),
      color_(color),
      spacing_(spacing) {
    setText(text);
    setFont(kit::systemFont(size, FontWeight::semibold));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PerformancePlainButton::setColor(QColor color) {
    color_ = color;
    update();
}

// Gives the symbol a colour of its own. Until this is called the symbol follows the label's
// colour.
void PerformancePlainButton::setSymbolColor(QColor color) {
    symbolColor_ = color;
    update();
}

// Unlike the colours, the symbol's size enters sizeHint, so the layout has to be told as well.
void PerformancePlainButton::setSymbolSize(double size) {
    symbolSize_ = size;
    updateGeometry();
    update();
}

void PerformancePlainButton::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    update();
}

namespace {

// The room between a plain button's padding and its label, on one side: at least 2, and
// enough with the padding to keep the label clear of the focus ring.
double plainLabelInset(int padding) {
    // Padding plus inset thus comes to at least kRingClearance: thin padding is topped up to it,
    // and padding already close to it or beyond still gets 2 more.
    return std::max(2.0, PerformancePlainButton::kRingClearance - padding);
}

}  // namespace

QSize PerformancePlainButton::sizeHint() const {
    // The contents margins are padding around the label, and part of what takes a click.
    const QFontMetricsF metrics(font());
    const QMargins pad = contentsMargins();
    const double symbolSide = symbolSize();
    double width = symbol_.empty() ? 0 : symbolSide + 2;
    // The spacing counts only when both symbol and text are there. A symbol of 13 with spacing 5
    // and a text 40 wide gives 15 + 5 + 40 = 60 before the insets; without the symbol it is 40.
    if (!text().isEmpty())
        width += (symbol_.empty() ? 0 : spacing_) + metrics.horizontalAdvance(text());
    const double insetX = plainLabelInset(pad.left()) + plainLabelInset(pad.right());
    const double insetY = plainLabelInset(pad.top()) + plainLabelInset(pad.bottom());
    return QSize(static_cast<int>(std::ceil(width + insetX)) + pad.left() + pad.right(),
                 static_cast<int>(std::ceil(std::max(metrics.height(), symbolSide + 4) + insetY)) +
                     pad.top() + pad.bottom());
}

// The inverse of sizeHint: contentsRect removes the padding, and the insets are taken off after
// it, which leaves the room sizeHint reckoned for the label.
QRectF PerformancePlainButton::labelRect() const {
    const QMargins pad = contentsMargins();
    return QRectF(contentsRect())
        .adjusted(plainLabelInset(pad.left()), plainLabelInset(pad.top()),
                  -plainLabelInset(pad.right()), -plainLabelInset(pad.bottom()));
}

void PerformancePlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.6);
    QColor color = color_;
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.7);
    const QRectF inner = labelRect();
    double x = inner.left();
    const double h = inner.height();
    const double top = inner.top();
    if (!symbol_.empty()) {
        // Starts from the undimmed colour, so pressing dims the symbol once. A symbol at opacity
        // 0.78 is drawn at 0.546 while the button is down.
        QColor symbolColor = symbolColor_.value_or(color_);
        if (isDown())
            symbolColor.setAlphaF(symbolColor.alphaF() * 0.7);
        const double side = symbolSize();
        // The symbol's square is two units larger than the symbol, as in sizeHint, and is centred
        // in height; the text then begins after that square and the spacing.
        kit::paintSymbol(painter, symbol_, QRectF(x, top + (h - side - 2) / 2, side + 2, side + 2),
                         side, symbolColor);
        x += side + 2 + spacing_;
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(color);
        painter.drawText(QRectF(x, top, inner.right() - x, h), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}

// Task icons.

namespace {

// A tile's fill, from `top` down to `bottom`.
QLinearGradient tileFill(const char* top, const char* bottom) {
    // Laid out on the 44-unit grid that paintTaskIcon sets up. The gradient fits the tile only
    // while that transform is in force.
    QLinearGradient g(0, 0, 0, 44);
    g.setColorAt(0, hexColor(top));
    g.setColorAt(1, hexColor(bottom));
    return g;
}

const QLinearGradient& tileGradient() {
    static const QLinearGradient gradient = tileFill("FFB23A", "EF4A16");
    return gradient;
}

void paintGloss(QPainter& painter, const QPainterPath& clip, double startOpacity) {
    // The clip to the tile's rounded shape has to be undone afterwards, or it would also cut off
    // whatever is painted next.
    painter.save();
    painter.setClipPath(clip);
    QLinearGradient gloss(0, 0, 0, 22);
    gloss.setColorAt(0, white(startOpacity));
    gloss.setColorAt(1, white(0));
    painter.fillRect(QRectF(0, 0, 44, 22), gloss);
    painter.restore();
}

// The tile that carries a word rather than a symbol: the same orange, deeper, so that its
// small white text reads.
const QLinearGradient& textTileGradient() {
    static const QLinearGradient gradient = tileFill("C2410C", "9A3412");
    return gradient;
}

void paintTile(QPainter& painter, std::string_view symbol, double size,
               const QLinearGradient& gradient = tileGradient()) {
    const QPainterPath tile = kit::continuousRoundedRect(QRectF(0, 0, 44, 44), 9);
    kit::paintShadow(painter, tile, hexColor("FF8A12", 0.32), 6, QPointF(0, 2));
    painter.fillPath(tile, gradient);
    paintGloss(painter, tile, 0.32);
    // An empty symbol leaves the bare tile, which the text tile needs before its word is painted.
    if (!symbol.empty())
        kit::paintSymbol(painter, symbol, QRectF(0, 0, 44, 44), size, Qt::white);
}

void paintTileText(QPainter& painter, const QString& text, double size) {
    painter.setFont(kit::systemFont(size, FontWeight::black));
    // A faint dark copy goes one unit lower first, and the white text then covers all but its
    // lower edge.
    painter.setPen(hexColor("7C2100", 0.32));
    painter.drawText(QRectF(0, 1, 44, 44), Qt::AlignCenter, text);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 44, 44), Qt::AlignCenter, text);
}

}  // namespace

// Yields an icon only if the cache has a usable one; an empty path, no answer and a null icon all
// come back as nullopt, so callers need a single test before drawing their substitute.
std::optional<QIcon> performanceFileIcon(const std::string& path) {
    using platform::qt::IconRequest;
    if (path.empty())
        return std::nullopt;
    // Application bundles, with or without a trailing slash, and desktop entries are requested as
    // applications; any other path is requested as a file.
    const bool bundle =
        path.ends_with(".app") || path.ends_with(".app/") || path.ends_with(".desktop");
    auto icon = platform::qt::IconCache::shared().icon(bundle ? IconRequest::application(path)
                                                              : IconRequest::file(path));
    if (icon && icon->isNull())
        return std::nullopt;
    return icon;
}

void paintTaskIcon(QPainter& painter, const QRectF& frame, PerformanceTaskKind kind,
                   const std::string& iconPath) {
    using Kind = PerformanceTaskKind;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(frame.topLeft());
    // Everything below is drawn on a fixed grid of 44 by 44 and scaled to the frame; in a frame of
    // 22 each unit is half as large.
    painter.scale(frame.width() / 44.0, frame.height() / 44.0);
    const QPainterPath square = kit::continuousRoundedRect(QRectF(0, 0, 44, 44), 9);
    switch (kind) {
        case Kind::maintenance:
            paintTile(painter, "wrench.and.screwdriver.fill", 22);
            break;
        case Kind::repairDiskPermissions:
            paintTile(painter, "internaldrive.fill", 21);
            break;
        case Kind::speedUpMail:
            paintTile(painter, "envelope.fill", 20);
            break;
        case Kind::reindexSpotlight:
            paintTile(painter, "magnifyingglass", 22);
            break;
        case Kind::flushDNS:
            paintTile(painter, {}, 0, textTileGradient());
            paintTileText(painter, kit::qtText(platform::L("DNS", "DNS")), 11);
            break;
        case Kind::clearFontCaches: {
            kit::paintShadow(painter, square, hexColor("5B21B6", 0.35), 6, QPointF(0, 2));
            QLinearGradient violet(0, 0, 0, 44);
            violet.setColorAt(0, hexColor("9B7BFF"));
            violet.setColorAt(1, hexColor("6D28D9"));
            painter.fillPath(square, violet);
            paintGloss(painter, square, 0.30);
            painter.setFont(kit::systemFont(19, FontWeight::black, FontDesign::rounded));
            painter.setPen(Qt::white);
            painter.drawText(QRectF(0, 0, 44, 44), Qt::AlignCenter,
                             kit::qtText(platform::L("Aa", "Aa")));
            break;
        }
        case Kind::releaseRAM: {
            kit::paintShadow(painter, square, hexColor("FF8A12", 0.32), 6, QPointF(0, 2));
            QLinearGradient chip(0, 0, 0, 44);
            chip.setColorAt(0, hexColor("FFE082"));
            chip.setColorAt(1, hexColor("FF8A12"));
            painter.fillPath(square, chip);
            painter.setFont(kit::systemFont(12, FontWeight::black));
            painter.setPen(hexColor("6B1600"));
            painter.drawText(QRectF(0, 7, 44, 16), Qt::AlignHCenter | Qt::AlignTop,
                             kit::qtText(platform::L("RAM", "RAM")));
            // Six pins of 3.5 and five gaps of 2.5 make 33.5. The row starts at (44 - 33.5) / 2 =
            // 5.25 and each pin follows 6 after the last, so the sixth ends at 38.75, again 5.25
            // from the edge.
            const double rowWidth = 6 * 3.5 + 5 * 2.5;
            for (int i = 0; i < 6; ++i) {
                const QRectF pin((44 - rowWidth) / 2 + i * 6.0, 44 - 6 - 10, 3.5, 10);
                painter.fillPath(kit::continuousRoundedRect(pin, 1), hexColor("EF4A16"));
            }
            break;
        }
        case Kind::releasePurgeableSpace: {
            kit::paintShadow(painter, square, hexColor("FF8A12", 0.32), 6, QPointF(0, 2));
            // A nested save, so that the clip and the rotation below end with this case and the
            // outer restore still returns the caller's state.
            painter.save();
            painter.setClipPath(square);
            painter.fillRect(QRectF(0, 0, 44, 44), tileGradient());
            painter.fillPath(kit::continuousRoundedRect(QRectF(10, 20 - 14, 24, 4), 5),
                             white(0.30));
            // Moves the origin right of the centre before rotating, so the band tilts about its
            // own middle. At 64 long it reaches past the top and bottom of the tile, and the clip
            // trims its ends to the rounded shape.
            painter.translate(22 + 7, 22);
            painter.rotate(22);
            painter.fillRect(QRectF(-4.5, -32, 9, 64), white(0.32));
            painter.restore();
            break;
        }
        case Kind::loginItem:
        case Kind::backgroundItem: {
            const std::optional<QIcon> icon = performanceFileIcon(iconPath);
            if (icon) {
                // The icon is painted in the painter's plain coordinates instead of the scaled
                // grid. This drops any transform set by the caller too, so `frame` has to be given
                // in untransformed coordinates for these two kinds.
                painter.resetTransform();
                // A frame of 44 gets an icon of 42, one unit in from each side; other sizes keep
                // the same proportion.
                const double side = frame.width() * 42.0 / 44.0;
                const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side,
                                 side);
                icon->paint(&painter, box.toAlignedRect());
            } else {
                // Reached with the 44-unit transform still in place, since only the icon branch
                // resets it.
                paintTile(painter, kind == Kind::loginItem ? "person.fill" : "paperplane.fill", 20);
            }
            break;
        }
    }
    painter.restore();
}

PerformanceTaskIcon::PerformanceTaskIcon(PerformanceTaskKind kind, std::string iconPath,
                                         double size, QWidget* parent)
    : QWidget(parent), kind_(kind), iconPath_(std::move(iconPath)), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    // Runs after iconPath_ is set, because it decides by that path whether to listen at all.
    watchIcon();
}

void PerformanceTaskIcon::setTask(PerformanceTaskKind kind, std::string iconPath) {
    if (kind == kind_ && iconPath == iconPath_)
        return;
    kind_ = kind;
    iconPath_ = std::move(iconPath);
    watchIcon();
    update();
}

// Listens for icons arriving in the cache. Painting asks the cache each time and shows the
// substitute tile if there is none, so a repaint is all that is needed to swap in the real icon.
// The held connection is cleared first, which leaves none for an empty path.
void PerformanceTaskIcon::watchIcon() {
    iconReady_ = {};
    if (iconPath_.empty())
        return;
    iconReady_ = platform::qt::IconCache::shared().iconReady().connect(
        [self = QPointer<PerformanceTaskIcon>(this)](const std::string&) {
            if (self)
                self->update();
        });
}

QSize PerformanceTaskIcon::sizeHint() const {
    // A fractional size is rounded up, so 21.5 gives a widget of 22, while the icon itself is
    // painted at exactly 21.5.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void PerformanceTaskIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTaskIcon(painter, QRectF(0, 0, size_, size_), kind_, iconPath_);
}

// Symbols.

PerformanceSymbolView::PerformanceSymbolView(double box, double pixelSize, QWidget* parent)
    : QWidget(parent), pixelSize_(pixelSize) {
    const int side = static_cast<int>(std::ceil(box));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The box is fixed at construction, so a new symbol or colour never changes the layout.
void PerformanceSymbolView::set(std::string symbol, QColor color) {
    symbol_ = std::move(symbol);
    color_ = color;
    update();
}

void PerformanceSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSymbol(painter, symbol_, QRectF(rect()), pixelSize_, color_);
}

// RAM bar.

PerformanceRAMProgressBar::PerformanceRAMProgressBar(QWidget* parent)
    : QWidget(parent), value_(new kit::AnimatedValue(this, 0)) {
    setObjectName(QStringLiteral("ramProgressBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // QWidget::update has several overloads; qOverload picks the one without arguments so that the
    // signal can be connected to it.
    connect(value_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void PerformanceRAMProgressBar::setValue(double value) {
    value_->animateTo(ramBarFill(value), PerformanceMotion::ramBar());
}

// Maps the value as it stands in the middle of an animation. The target was already mapped in
// setValue, so ramBarFill has to leave its own results unchanged for the bar to come to rest where
// it was sent.
double PerformanceRAMProgressBar::fill() const {
    return ramBarFill(value_->value());
}

void PerformanceRAMProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    painter.fillPath(kit::continuousRoundedRect(track, radius), white(0.18));
    const double width = fill() * track.width();
    if (width <= 0)
        return;
    const QRectF bar(track.left(), track.top(), width, track.height());
    // A bar narrower than its height cannot hold the track's full corner radius. On a track 8
    // high, a bar 6 wide gets a radius of 3 instead of 4.
    const QPainterPath shape = kit::continuousRoundedRect(bar, std::min(radius, width / 2));
    kit::paintShadow(painter, shape, white(0.5), 6, QPointF(0, 0));
    // Spans the filled part, not the track, so the warm end colour sits at the bar's tip at any
    // length.
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, white(0.95));
    gradient.setColorAt(1, hexColor("FFD9B0"));
    painter.fillPath(shape, gradient);
}

// Helper strip.

namespace {}  // namespace

// Builds the row once: icon, texts, spinner and two buttons. Title, message and symbol stay empty
// until present() is called. Both callbacks are invoked without a check, so they must hold a
// function; an empty std::function throws when called.
PerformanceHelperMonitorStrip::PerformanceHelperMonitorStrip(std::function<void()> refresh,
                                                             std::function<void()> runDiagnostic,
                                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("performanceHelperStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    icon_ = new PerformanceSymbolView(24, 18, this);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = makeText("", 13, FontWeight::bold, white(0.92), this);
    message_ = makeText("", 11, FontWeight::medium, white(0.94), this);
    message_->setObjectName(QStringLiteral("helperStripMessage"));
    // The reason is read whole; the strip's height follows from its width.
    wrapInRow(message_);
    texts->addWidget(title_);
    texts->addWidget(message_);
    // The texts have the only stretch in the row, so they take all spare width and the buttons
    // stay at the right.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    spinner_ = new kit::Spinner(this);
    spinner_->setFixedSize(24, 24);
    row->addWidget(spinner_);
    refresh_ = new PerformancePlainButton("arrow.clockwise", {}, 13, white(0.78), 0, this);
    refresh_->setFixedSize(28, 28);
    refresh_->setToolTip(kit::plainToolTip(kit::qtText(
        platform::L("performance.helper.refresh_status.help", "Refresh helper status"))));
    // The callback is copied into the connection, and naming `this` as the context ends the
    // connection when the strip is destroyed.
    connect(refresh_, &QAbstractButton::clicked, this, [refresh] { refresh(); });
    diagnostic_ = new PerformancePlainButton("waveform.path.ecg", {}, 13, white(0.86), 0, this);
    diagnostic_->setFixedSize(28, 28);
    diagnostic_->setToolTip(kit::plainToolTip(kit::qtText(
        platform::L("performance.helper.run_diagnostic.help", "Run helper diagnostics"))));
    connect(diagnostic_, &QAbstractButton::clicked, this, [runDiagnostic] { runDiagnostic(); });
    row->addWidget(refresh_);
    row->addWidget(diagnostic_);
}

QString PerformanceHelperMonitorStrip::title() const {
    return title_->text();
}

void PerformanceHelperMonitorStrip::present(
    const PerformancePrivilegedHelperMonitorSnapshot& snapshot, bool isRunningDiagnostic) {
    const auto look = helperStripLook(snapshot.phase);
    // An empty colour stands for white; the opacity applies in both cases.
    icon_->set(look.icon.symbol, look.icon.colorHex.empty()
                                     ? white(look.icon.opacity)
                                     : hexColor(look.icon.colorHex, look.icon.opacity));
    // The title has to be set before showMessage, which reads it back from the label to build the
    // tooltip and the accessible description.
    title_->setText(kit::qtText(look.title));
    fullMessage_ = kit::qtText(snapshot.message);
    showMessage();
    spinner_->setVisible(isRunningDiagnostic);
    diagnostic_->setEnabled(!isRunningDiagnostic);
    // The disabled button also paints itself at 0.6, so its symbol ends up at 0.36 × 0.6 = 0.216
    // while a diagnostic runs. The refresh button stays available.
    diagnostic_->setColor(white(isRunningDiagnostic ? 0.36 : 0.86));
}

void PerformanceHelperMonitorStrip::showMessage() {
    message_->setText(fullMessage_);
    // Hiding the empty label takes it out of the layout, spacing included, so the title stands
    // alone in the column.
    message_->setVisible(!fullMessage_.isEmpty());
    // The strip's tooltip says it all again, title first, wherever the pointer rests on it.
    const QString whole =
        fullMessage_.isEmpty() ? title_->text() : title_->text() + QLatin1Char('\n') + fullMessage_;
    message_->setToolTip(kit::plainToolTip(fullMessage_));
    title_->setToolTip(kit::plainToolTip(whole));
    setToolTip(kit::plainToolTip(whole));
    setAccessibleDescription(whole);
    // A message of another length can wrap onto more or fewer lines, so the surrounding layout has
    // to ask for the height again.
    updateGeometry();
}

void PerformanceHelperMonitorStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A deep orange of its own rather than glass: on the page's bright orange, white text
    // on glass cannot be read.
    painter.fillPath(kit::continuousRoundedRect(box, 10), hexColor("C2410C"));
    kit::strokeContinuousOutline(painter, box, 10, white(0.12));
}

}  // namespace brivane::performance::ui
