/*
 * Provides small widgets and helpers for the junk pages' cards, sheets and empty states. The
 * composite widgets assemble symbol views and labels in their constructors and leave the rest to
 * their layouts. JunkFittingLabel and JunkSafetyBadge paint their own text and report sizes
 * measured with the font they start from, so measuring and painting have to change together. The
 * fitting label does the most work: it first shrinks its text towards a smallest size and then
 * elides what still does not fit.
 */
#include "junk/ui/junk_shared_widgets.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/modal_card_frame.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"

namespace brivane::junk::ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using shell::ui::makeLabel;

QColor junkModalBackdropColor() {
    return QColor::fromRgbF(0, 0, 0, 0.42f);
}

// The frame is returned without a parent, so the caller has to give it one or delete it. The
// layout makes the content a child of the frame, and it is deleted along with it.
QWidget* junkModalCard(QWidget* content) {
    auto* frame = new kit::ModalCardFrame();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return frame;
}

JunkSymbolView::JunkSymbolView(std::string symbol, double pixelSize, QColor color, double boxWidth,
                               QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = static_cast<int>(std::ceil(pixelSize));
    // A box width of 0 or less means a square of the symbol's own size. A larger width lets
    // symbols of different shapes hold one column: size 13 with box 18 gives 18 by 13. Fractions
    // round up so the symbol is not clipped.
    setFixedSize(boxWidth > 0 ? static_cast<int>(std::ceil(boxWidth)) : side, side);
}

// The pixel size stays as constructed, so the widget keeps its dimensions and a repaint is enough.
void JunkSymbolView::setSymbol(std::string symbol, QColor color) {
    symbol_ = std::move(symbol);
    color_ = color;
    update();
}

void JunkSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSymbol(painter, symbol_, QRectF(rect()), pixelSize_, QBrush(color_));
}

JunkFittingLabel::JunkFittingLabel(const QString& text, QFont font, QColor color,
                                   double minimumScale, QWidget* parent, Qt::TextElideMode elide)
    : QWidget(parent),
      text_(text),
      font_(std::move(font)),
      color_(color),
      minimumScale_(minimumScale),
      elide_(elide) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Horizontally the layout may give any width regardless of the hint, which is what makes the
    // text shrink instead of pushing its neighbours. The height stays that of the full-size font.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void JunkFittingLabel::setText(const QString& text) {
    // An unchanged text stops here, which spares the layout pass and the repaint when the same
    // value is set again.
    if (text == text_) {
        return;
    }
    text_ = text;
    // The width hint is measured from the text, so the layout has to be told that it changed;
    // update alone would only repaint.
    updateGeometry();
    update();
}

// Scales the font by available over natural width, but not below the minimum. With size 15 and
// scale 0.72 the minimum is floor(10.8 + 0.5) = 11: text 120 wide in 100 gives 12, while in 60 the
// computed 7 is raised to 11. The font must be set in pixels, because pixelSize() is -1 for one
// set in points.
double JunkFittingLabel::drawnPixelSize() const {
    const double natural = QFontMetricsF(font_).horizontalAdvance(text_);
    const double size = font_.pixelSize();
    // An empty text has no natural width; returning here also avoids dividing by zero.
    if (natural <= width() || natural <= 0) {
        return size;
    }
    return std::max(std::floor(size * minimumScale_ + 0.5), std::floor(size * width() / natural));
}

// Elision is measured at the reduced size, so characters are dropped only when shrinking to the
// minimum was not enough. paintEvent must draw with that same size, or the cut would not match the
// width.
QString JunkFittingLabel::drawnText() const {
    QFont font = font_;
    font.setPixelSize(static_cast<int>(drawnPixelSize()));
    return QFontMetricsF(font).elidedText(text_, elide_, width());
}

QSize JunkFittingLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(metrics.height()))};
}

// A minimum width of 0 allows the label to be squeezed as far as the layout needs, while its
// height is held.
QSize JunkFittingLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void JunkFittingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = font_;
    font.setPixelSize(static_cast<int>(drawnPixelSize()));
    painter.setFont(font);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, drawnText());
}

JunkRemovalMetric::JunkRemovalMetric(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(makeLabel(title, 11, FontWeight::semibold, white(0.48), this));
    // A long value shrinks from 15 down to 11 pixels before it is cut, so tiles in a row can share
    // a narrow width.
    value_ = new JunkFittingLabel(value, kit::systemFont(15, FontWeight::bold, FontDesign::rounded),
                                  white(0.94), 0.72, this);
    column->addWidget(value_);
}

void JunkRemovalMetric::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRoundedRect(QRectF(rect()), 10), white(0.07));
}

UniversalBinarySafetyLine::UniversalBinarySafetyLine(const std::string& icon, const QString& text,
                                                     QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    // The 18 wide box and the gap of 9 start the text at 27 whatever the icon's shape. Top
    // alignment holds the icon at the first line when the text wraps.
    row->addWidget(new JunkSymbolView(icon, 13, hexColor("B7FF8A"), 18, this), 0, Qt::AlignTop);
    auto* label = makeLabel(text, 12, FontWeight::medium, white(0.68), this);
    label->setWordWrap(true);
    row->addWidget(label, 1, Qt::AlignTop);
}

JunkEmptyDetailView::JunkEmptyDetailView(const QString& message, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // This stretch and the equal one at the end centre the symbol and the message in whatever
    // height the view gets.
    column->addStretch(1);
    column->addWidget(new JunkSymbolView("checkmark.seal", 48, white(0.4), 0, this), 0,
                      Qt::AlignHCenter);
    auto* label = makeLabel(message, 14, FontWeight::medium, white(0.6), this);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addStretch(1);
}

JunkInlineEmptyView::JunkInlineEmptyView(const QString& message, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    // Fixed margins stand in for stretches here, so the view's height follows from its content
    // plus 84 and it can sit among other rows.
    column->setContentsMargins(0, 42, 0, 42);
    column->setSpacing(8);
    column->addWidget(new JunkSymbolView("magnifyingglass", 22, white(0.34), 0, this), 0,
                      Qt::AlignHCenter);
    auto* label = makeLabel(message, 13, FontWeight::medium, white(0.54), this);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    column->addWidget(label);
}

namespace {

// One source for the font that sizeHint measures and paintEvent draws; if they differed, the text
// would no longer fit its capsule.
QFont badgeFont() {
    return kit::systemFont(11, FontWeight::bold);
}

}  // namespace

JunkSafetyBadge::JunkSafetyBadge(JunkSafetyTier tier, QWidget* parent)
    : QWidget(parent), text_(qtText(title(tier))), color_(hexColor(colorHex(tier))) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves 8 on each side of the text and 3 above and below it. A text 40.2 wide gives 56.2, rounded
// up to 57.
QSize JunkSafetyBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 16)),
            static_cast<int>(std::ceil(metrics.height() + 6))};
}

void JunkSafetyBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Half the height as the radius turns the ends into a capsule at any size.
    const double radius = bounds.height() / 2;
    // The fill and the outline are faded copies, so color_ keeps its own opacity for the text.
    QColor fill = color_;
    fill.setAlphaF(0.13f);
    QColor stroke = color_;
    stroke.setAlphaF(0.28f);
    painter.fillPath(kit::continuousRoundedRect(bounds, radius), fill);
    kit::strokeContinuousOutline(painter, bounds, radius, stroke);
    painter.setFont(badgeFont());
    painter.setPen(color_);
    painter.drawText(bounds, Qt::AlignCenter, text_);
}

}  // namespace brivane::junk::ui
