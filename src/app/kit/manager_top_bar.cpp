/*
 * Lays out and paints the bar from the measures, fonts and colours of a ManagerStyle that the bar
 * and its Back button each keep as a copy. The bar's constructor builds one row, with stretches on
 * both sides of the title, and sends the title through setTitle so that an empty one is hidden
 * from the start. A click on the button comes out as the bar's own backClicked signal.
 */
#include "app/kit/manager_top_bar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/symbols.h"
#include "platform/text/localization.h"

namespace brivane::kit {

namespace {

// sizeHint and paintEvent add up the same constants, so the label fits the hinted size. For a
// label 30 wide the hint is 14 + 4 + 30 + 2 * 10 = 68; the text starts at 10 + 14 + 4 = 28 and
// ends at 58, which leaves the inset of 10.
constexpr double kChevronSize = 14;
constexpr double kBackSpacing = 4;
constexpr double kBackHorizontalInset = 10;
constexpr double kBackVerticalInset = 8;

QString backText() {
    // Navigation button that returns to the previous screen. Keep short.
    return QString::fromStdString(platform::L("common.back", "Back"));
}

}  // namespace

ManagerBackButton::ManagerBackButton(const ManagerStyle& style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(backText());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click on it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

QSize ManagerBackButton::sizeHint() const {
    const QFontMetricsF metrics(toQFont(style_.titleFont));
    const double width = kChevronSize + kBackSpacing + metrics.horizontalAdvance(text());
    const double height = std::max(kChevronSize, metrics.height());
    return {static_cast<int>(std::ceil(width + 2 * kBackHorizontalInset)),
            static_cast<int>(std::ceil(height + 2 * kBackVerticalInset))};
}

void ManagerBackButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = toQColor(style_.textPrimary);
    const double y = (height() - kChevronSize) / 2.0;
    paintSymbol(painter, "chevron.left",
                QRectF(kBackHorizontalInset, y, kChevronSize, kChevronSize), kChevronSize, ink);
    painter.setFont(toQFont(style_.titleFont));
    painter.setPen(ink);
    const double x = kBackHorizontalInset + kChevronSize + kBackSpacing;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

ManagerTopBar::ManagerTopBar(const ManagerStyle& style, const QString& title, QWidget* rightSlot,
                             QWidget* parent)
    : QWidget(parent),
      style_(style),
      back_(new ManagerBackButton(style, this)),
      title_(new QLabel(this)) {
    setFixedHeight(static_cast<int>(style.topBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    const int padding = static_cast<int>(style.contentPadding);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(0);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    // The two equal stretches centre the title between its neighbours, not in the bar: in a row of
    // 600 with a button of 70, a title of 100 and a slot of 130, each stretch gets 150 and the
    // title's centre is at 270, not 300.
    row->addStretch(1);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(toQFont(style.titleFont));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, toQColor(style.textPrimary));
    title_->setPalette(palette);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (rightSlot != nullptr) {
        // The layout makes the bar the slot's parent, so the slot is deleted with it.
        row->addWidget(rightSlot, 0, Qt::AlignVCenter);
    }
    setTitle(title);
    connect(back_, &QAbstractButton::clicked, this, &ManagerTopBar::backClicked);
}

void ManagerTopBar::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

QString ManagerTopBar::title() const {
    return title_->text();
}

void ManagerTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), toQColor(style_.divider));
}

}  // namespace brivane::kit
