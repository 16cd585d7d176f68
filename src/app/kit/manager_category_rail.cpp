#include "app/kit/manager_category_rail.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"

namespace brivane::kit {

namespace {

constexpr int kRowSpacing = 6;
constexpr int kRailInset = 12;
constexpr double kLabelHorizontalInset = 16;
constexpr double kLabelVerticalInset = 10;
constexpr double kLabelSpacing = 8;

}  // namespace

ManagerCategoryRailRow::ManagerCategoryRailRow(const ManagerStyle& style, ManagerCategoryRow row,
                                               QWidget* parent)
    : QAbstractButton(parent), style_(style), row_(std::move(row)) {
    setText(QString::fromStdString(row_.title));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ManagerCategoryRailRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize ManagerCategoryRailRow::sizeHint() const {
    const QFontMetricsF title(toQFont(style_.bodyFontBold));
    const QFontMetricsF subtitle(toQFont(style_.smallFont));
    double width = title.horizontalAdvance(text()) + 2 * kLabelHorizontalInset;
    if (row_.subtitle) {
        width += kLabelSpacing + subtitle.horizontalAdvance(QString::fromStdString(*row_.subtitle));
    }
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(title.height() + 2 * kLabelVerticalInset))};
}

void ManagerCategoryRailRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.fillPath(continuousRoundedRect(QRectF(rect()), style_.pillCornerRadius),
                         toQColor(style_.selectedPillBackground));
    }
    QRectF label = QRectF(rect()).adjusted(kLabelHorizontalInset, 0, -kLabelHorizontalInset, 0);
    if (row_.subtitle) {
        const QFont small = toQFont(style_.smallFont);
        painter.setFont(small);
        painter.setPen(toQColor(style_.textMuted));
        const QString subtitle = QString::fromStdString(*row_.subtitle);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, subtitle);
        label.setRight(label.right() - QFontMetricsF(small).horizontalAdvance(subtitle) -
                       kLabelSpacing);
    }
    const QFont font = toQFont(selected_ ? style_.bodyFontBold : style_.bodyFont);
    painter.setFont(font);
    painter.setPen(toQColor(selected_ ? style_.textPrimary : style_.textSecondary));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width()));
}

ManagerCategoryRail::ManagerCategoryRail(const ManagerStyle& style, QWidget* parent)
    : QWidget(parent), style_(style), column_(new QVBoxLayout(this)) {
    setFixedWidth(static_cast<int>(style.categoryRailWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    column_->setContentsMargins(kRailInset, kRailInset, kRailInset, kRailInset);
    column_->setSpacing(kRowSpacing);
    column_->addStretch(1);
}

void ManagerCategoryRail::setRows(const std::vector<ManagerCategoryRow>& rows, int selectedRow) {
    for (auto* row : rows_) {
        column_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = new ManagerCategoryRailRow(style_, rows[i], this);
        connect(row, &QAbstractButton::clicked, this,
                [this, index = static_cast<int>(i)] { emit rowClicked(index); });
        column_->insertWidget(static_cast<int>(i), row);
        rows_.push_back(row);
    }
    setSelectedRow(selectedRow);
}

void ManagerCategoryRail::setSelectedRow(int selectedRow) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setSelected(static_cast<int>(i) == selectedRow);
    }
}

}  // namespace brivane::kit
