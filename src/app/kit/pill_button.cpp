/*
 * Measures and paints a button made of one symbol followed by its text. The size hint and the
 * paint event work out the content's width from the same font and constants, so a button given its
 * hint keeps at least the insets round its content. Clicks, focus and the text itself are left to
 * QAbstractButton.
 */
#include "app/kit/pill_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/kit/button_state.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"

namespace brivane::kit {

namespace {

constexpr double kFontSize = 13;
constexpr double kSpacing = 7;
constexpr double kHorizontalInset = 14;
constexpr double kVerticalInset = 9;
constexpr double kCornerRadius = 12;

QFont labelFont() {
    return systemFont(kFontSize, FontWeight::bold);
}

}  // namespace

PillButton::PillButton(std::string symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(text);
    showPointingHandWhileEnabled(this);
    // Tab reaches the button, while a click on it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

QSize PillButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double width = kFontSize + kSpacing + metrics.horizontalAdvance(text());
    const double height = std::max(kFontSize, metrics.height());
    // Rounded up, so that a fraction of a pixel does not cut the text: an advance of 60.4 makes 13
    // + 7 + 60.4 + 28 = 108.4, hence 109.
    return {static_cast<int>(std::ceil(width + 2 * kHorizontalInset)),
            static_cast<int>(std::ceil(height + 2 * kVerticalInset))};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = continuousRoundedRect(bounds, kCornerRadius);
    painter.fillPath(shape, toQColor(glassFillColor()));
    strokeContinuousOutline(painter, bounds, kCornerRadius, toQColor(glassStrokeColor()));

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double contentWidth = kFontSize + kSpacing + metrics.horizontalAdvance(text());
    // Symbol and text are centred as one block: 80 of content in a width of 108 starts at 14, the
    // inset.
    double x = (bounds.width() - contentWidth) / 2;
    const QColor ink = toQColor(primaryTextColor());
    paintSymbol(painter, symbol_,
                QRectF(x, (bounds.height() - kFontSize) / 2, kFontSize, kFontSize), kFontSize, ink);
    x += kFontSize + kSpacing;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace brivane::kit
