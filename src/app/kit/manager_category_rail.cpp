/*
 * Builds a column of clickable rows from a list of categories and draws each row by hand. A row
 * measures its title through titleLines and subtitleWidth, and both its height and its painting
 * use those same results, so the text drawn fits the height reserved. The rail keeps its rows in
 * display order, passes a row's click on as its index, and changes the selection only when setRows
 * or setSelectedRow is called.
 */
#include "app/kit/manager_category_rail.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/kit/disk_text.h"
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
constexpr int kMaxTitleLines = 2;

}  // namespace

ManagerCategoryRailRow::ManagerCategoryRailRow(const ManagerStyle& style, ManagerCategoryRow row,
                                               QWidget* parent)
    : QAbstractButton(parent), style_(style), row_(std::move(row)) {
    // The text is for accessibility and tests; the row draws its title itself, and an "&"
    // in it must not become a shortcut.
    setText(actionText(QString::fromStdString(row_.title)));
    // The raw title, since the button text above has been through actionText.
    setAccessibleName(QString::fromStdString(row_.title));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Its height follows its width (one or two lines); the rail's trailing stretch takes
    // the rest, so a row never grows past what it needs.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A repaint is enough: line breaks and height are measured in the bold face in either state, so
// the layout stays valid.
void ManagerCategoryRailRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

// The whole strip the subtitle takes from the title, gap included. A subtitle that is present but
// empty still costs the gap of 8.
double ManagerCategoryRailRow::subtitleWidth() const {
    if (!row_.subtitle) {
        return 0;
    }
    return kLabelSpacing + QFontMetricsF(toQFont(style_.smallFont))
                               .horizontalAdvance(QString::fromStdString(*row_.subtitle));
}

QStringList ManagerCategoryRailRow::titleLines(int width) const {
    // For a width of 200 and a subtitle 22 wide, the room is 200 - 32 - 30 = 138. The floor of 1
    // keeps the line width positive in a very narrow row.
    const double room = std::max(1.0, width - 2 * kLabelHorizontalInset - subtitleWidth());
    // Laid out in the bold face, so selecting a row never makes it wrap differently.
    const QFont font = toQFont(style_.bodyFontBold);
    const QString title = QString::fromStdString(row_.title);
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line breaks, so it is set before the line's start and length
        // are read and before the next line is created.
        line.setLineWidth(room);
        // With a limit of 2 this holds once one line is stored. The text is then taken from this
        // line's start to the title's end, not to its own break, so the ellipsis shows when more
        // remains.
        if (lines.size() == kMaxTitleLines - 1) {
            // The last line takes the rest, cut to fit.
            lines << QFontMetricsF(font).elidedText(title.mid(line.textStart()).trimmed(),
                                                    Qt::ElideRight, room);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The size with the whole title on one line. A narrower row gets its real height from
// heightForWidth.
QSize ManagerCategoryRailRow::sizeHint() const {
    const QFontMetricsF title(toQFont(style_.bodyFontBold));
    const double width = title.horizontalAdvance(QString::fromStdString(row_.title)) +
                         2 * kLabelHorizontalInset + subtitleWidth();
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(title.height() + 2 * kLabelVerticalInset))};
}

int ManagerCategoryRailRow::heightForWidth(int width) const {
    const QFontMetricsF title(toQFont(style_.bodyFontBold));
    const auto lines = static_cast<double>(std::max<qsizetype>(1, titleLines(width).size()));
    // With a line height of 18, one line gives 18 + 20 = 38 and two give 36 + 20 = 56.
    return static_cast<int>(std::ceil(lines * title.height() + 2 * kLabelVerticalInset));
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
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(*row_.subtitle));
        // Takes the same strip off the right that titleLines allowed for, so the title's lines do
        // not run under the subtitle.
        label.setRight(label.right() - subtitleWidth());
    }
    const QFont font = toQFont(selected_ ? style_.bodyFontBold : style_.bodyFont);
    painter.setFont(font);
    painter.setPen(toQColor(selected_ ? style_.textPrimary : style_.textSecondary));
    const QStringList lines = titleLines(width());
    // The bold face sets the line pitch even when the regular one is drawn, so the lines keep
    // their places as the selection changes.
    const double lineHeight = QFontMetricsF(toQFont(style_.bodyFontBold)).height();
    // Centres the block of lines: in a row 56 high with two lines of 18, y starts at 28 - 18 = 10,
    // which is the vertical inset.
    double y = label.center().y() - lineHeight * static_cast<double>(lines.size()) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRectF(label.left(), y, label.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

ManagerCategoryRail::ManagerCategoryRail(const ManagerStyle& style, QWidget* parent)
    : QWidget(parent), style_(style), column_(new QVBoxLayout(this)) {
    setFixedWidth(static_cast<int>(style.categoryRailWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    column_->setContentsMargins(kRailInset, kRailInset, kRailInset, kRailInset);
    column_->setSpacing(kRowSpacing);
    // This stretch stays last, because setRows inserts each row at its own index, ahead of it.
    column_->addStretch(1);
}

// Replaces every row, so pointers obtained earlier from rowButton must not be kept across this
// call.
void ManagerCategoryRail::setRows(const std::vector<ManagerCategoryRow>& rows, int selectedRow) {
    for (auto* row : rows_) {
        column_->removeWidget(row);
        // Deletion waits for the event loop: a rowClicked handler may call setRows, and the
        // clicked row must outlive its own signal.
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

// Exactly one row lights up for an index in range. Any other index, not just -1, matches no row
// and clears the selection.
void ManagerCategoryRail::setSelectedRow(int selectedRow) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setSelected(static_cast<int>(i) == selectedRow);
    }
}

}  // namespace brivane::kit
