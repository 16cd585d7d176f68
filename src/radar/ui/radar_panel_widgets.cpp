/*
 * Supplies the radar panel's labels, symbols, rows, buttons and failure list, largely painted by
 * hand. A setter stores the new content and asks for a repaint, and the paint events work out
 * fonts and boxes again from that content. Several size hints repeat the paddings the painting
 * uses, so the two have to be changed together. The buttons leave clicks, text and pressed state
 * to `QAbstractButton` and replace its look and focus ring. The failure list takes its rows from a
 * model and leaves their drawing to a delegate.
 */
#include "radar/ui/radar_panel_widgets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/symbols.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_controls.h"
#include "radar/ui/radar_palette.h"

namespace brivane::radar::ui {

namespace {

// Empty strip under the clean button's body. The size hint adds it, while painting and the focus
// ring take it off, so the three must use the same value.
constexpr double kButtonShadowMargin = 14;

// Name over reason, the reason after its warning symbol.
class FailureDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A row 34 high keeps 30 after the inset, so the name and the reason get 15 each.
        const QRectF row = QRectF(option.rect).adjusted(2, 2, -2, -2);
        const QString name = index.data(Qt::DisplayRole).toString();
        // The reason sits in another column of the same row; the list itself shows the column that
        // holds the name.
        const QString reason = index.siblingAtColumn(RadarTrashFailureList::reasonColumn)
                                   .data(Qt::DisplayRole)
                                   .toString();
        const QFont nameFont = kit::systemFont(11, FontWeight::semibold);
        const QFont reasonFont = kit::systemFont(10, FontWeight::medium);
        painter->setFont(nameFont);
        painter->setPen(kit::white(0.9));
        const QRectF nameBox(row.left() + 16, row.top(), row.width() - 16, row.height() / 2);
        // Cut in the middle, so both the start and the end of a long name stay readable; the
        // reason below is cut at its end.
        painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                          kit::elidedMiddle(name, nameFont, static_cast<int>(nameBox.width())));
        kit::paintSymbol(*painter, "exclamationmark.triangle.fill",
                         QRectF(row.left(), row.top(), 12, row.height() / 2), 11,
                         qColor(radarSystemOrange()));
        painter->setFont(reasonFont);
        painter->setPen(kit::toQColor(secondaryTextColor()));
        // Starts at the row's middle, where the name's half ends, and shares its left edge so the
        // two lines align.
        const QRectF reasonBox(nameBox.left(), row.center().y(), nameBox.width(), row.height() / 2);
        painter->drawText(
            reasonBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(reasonFont).elidedText(reason, Qt::ElideRight, reasonBox.width()));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height must be the list's own constant, because the list works out its height as
        // rows times that constant.
        return QSize(100, RadarFailureListView::kRowHeight);
    }
};

}  // namespace

QLabel* radarLabel(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // `palette()` gives a read-only reference, so a copy is changed and set back. Text on a
    // `QLabel` is drawn in the `WindowText` role.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

RadarSymbolView::RadarSymbolView(std::string symbol, double pixelSize, QColor color,
                                 QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RadarSymbolView::setSymbol(std::string symbol, QColor color) {
    symbol_ = std::move(symbol);
    color_ = color;
    // A repaint is enough: the size depends on `pixelSize_`, which stays as constructed.
    update();
}

QSize RadarSymbolView::sizeHint() const {
    // One unit of room on each side, rounded up: 11 gives 13, 11.5 gives 14.
    const int side = static_cast<int>(std::ceil(pixelSize_ + 2));
    return QSize(side, side);
}

void RadarSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSymbol(painter, symbol_, QRectF(rect()), pixelSize_, color_);
}

RadarSymbolLine::RadarSymbolLine(std::string symbol, QColor symbolColor, const QFont& font,
                                 QColor textColor, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The symbol is sized from the font, which therefore has to be set in pixels: `pixelSize()` is
    // -1 for a font set in points.
    symbol_ = new RadarSymbolView(std::move(symbol), font.pixelSize(), symbolColor, this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    text_ = new kit::ParagraphLabel(QString(), font, textColor, 1, this);
    // The stretch of 1 hands the text the width the symbol leaves, which is what it wraps to. It
    // is empty until `setText`.
    row->addWidget(text_, 1);
}

void RadarSymbolLine::setText(const QString& text) {
    text_->setText(text);
}

QString RadarSymbolLine::text() const {
    return text_->text();
}

RadarRecommendationRowsView::RadarRecommendationRowsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RadarRecommendationRowsView::setRows(std::vector<RadarRecommendationRow> rows) {
    // Setting equal rows again costs neither a layout nor a repaint.
    if (rows == rows_)
        return;
    // Compared before the move replaces the old rows. The height depends on the number of rows
    // alone, so changed labels or counts need no new layout.
    const bool resized = rows.size() != rows_.size();
    rows_ = std::move(rows);
    if (resized)
        updateGeometry();
    update();
}

QSize RadarRecommendationRowsView::sizeHint() const {
    const int n = static_cast<int>(rows_.size());
    // Rows of 16 with gaps of 6 between them: three rows take 48 + 12 = 60. Without the `max`, an
    // empty list would come to -6 rather than 0.
    return QSize(200, n * 16 + std::max(0, n - 1) * 6);
}

void RadarRecommendationRowsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = kit::systemFont(12, FontWeight::semibold);
    const QFont countFont = kit::systemFont(12, FontWeight::semibold, FontDesign::rounded);
    double y = 0;
    for (const RadarRecommendationRow& row : rows_) {
        const QRectF line(0, y, width(), 16);
        const QColor colour = qColor(recommendationColor(row.recommendation));
        // A bar 4 wide and 14 high, centred in the line of 16, which leaves 1 above and below.
        painter.fillPath(kit::continuousRoundedRect(QRectF(0, line.center().y() - 7, 4, 14), 2),
                         colour);
        painter.setFont(countFont);
        painter.setPen(kit::white(0.85));
        const QString count = kit::qtText(row.count);
        // The count is measured first and the label gets what is left: at width 200 with a count
        // 20 wide, the label runs from 12 to 172 and the count starts at 180.
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, count);
        painter.setFont(labelFont);
        painter.setPen(kit::white(0.92));
        painter.drawText(QRectF(12, y, width() - 12 - countWidth - 8, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, kit::qtText(row.label));
        // The same step `sizeHint` counts with.
        y += 16 + 6;
    }
}

RadarCleanButton::RadarCleanButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RadarCleanButton::setState(const RadarCleanButtonState& state) {
    // The title is kept as the button's own text, which `paintEvent` reads back through `text()`;
    // the base class has no place for the subtitle.
    setText(kit::qtText(state.title));
    subtitle_ = kit::qtText(state.subtitle);
    // A disabled button takes no clicks, and `paintEvent` draws it at half opacity.
    setEnabled(state.enabled);
    setToolTip(kit::plainToolTip(kit::qtText(state.toolTip)));
    update();
}

void RadarCleanButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring goes around the visible body, not the shadow strip below it. Its shape is given in
    // widget coordinates, so each resize has to set it again.
    kit::setFocusRingShape(this, QRectF(rect()).adjusted(0, 0, 0, -kButtonShadowMargin), 14);
}

QSize RadarCleanButton::sizeHint() const {
    const double title = QFontMetricsF(kit::systemFont(13, FontWeight::bold)).height();
    const double subtitle =
        QFontMetricsF(kit::systemFont(10, FontWeight::semibold, FontDesign::rounded)).height();
    // 24 is the padding of 12 above and below the text in `paintEvent`, and 1 the gap between the
    // lines. Line heights of 16 and 12 give 16 + 1 + 12 + 24 + 14 = 67.
    return QSize(272, static_cast<int>(std::ceil(title + 1 + subtitle + 24 + kButtonShadowMargin)));
}

void RadarCleanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    // The shadow falls 6 below; the margin under the button leaves it room.
    const QRectF body = QRectF(rect()).adjusted(0, 0, 0, -kButtonShadowMargin);
    const QPainterPath shape = kit::continuousRoundedRect(body, 14);
    // Painted before the fill, which then covers the part of the shadow under the body.
    kit::paintShadow(painter, shape, qColor(radarTeal(), 0.45), 14, QPointF(0, 6));
    QLinearGradient fill(body.topLeft(), body.topRight());
    fill.setColorAt(0, qColor(radarTeal()));
    fill.setColorAt(1, qColor(radarCyan()));
    // While pressed, one darker teal replaces the gradient.
    painter.fillPath(shape, isDown() ? QBrush(qColor(radarTeal()).darker(110)) : QBrush(fill));
    const QColor ink(0, 0, 0, static_cast<int>(0.88 * 255));
    const QRectF content = body.adjusted(14, 12, -14, -12);
    kit::paintSymbol(painter, "sparkles",
                     QRectF(content.left(), content.top(), 16, content.height()), 13, ink);
    kit::paintSymbol(painter, "arrow.right",
                     QRectF(content.right() - 14, content.top(), 14, content.height()), 12, ink);
    const QFont titleFont = kit::systemFont(13, FontWeight::bold);
    const QFont subtitleFont = kit::systemFont(10, FontWeight::semibold, FontDesign::rounded);
    // Past the sparkles and a gap. In a button 272 wide the content runs from 14 to 258, and the
    // text from 40 to 234, which leaves the arrow its 14 and a gap of 10.
    const double textLeft = content.left() + 16 + 10;
    const double textWidth = content.right() - 14 - 10 - textLeft;
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(textLeft, content.top(), textWidth, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    // Three quarters of the title's ink, 0.66 in all, so the subtitle reads as secondary.
    painter.setPen(QColor(0, 0, 0, static_cast<int>(0.88 * 0.75 * 255)));
    // The subtitle is centred in what the title leaves of the content's height.
    painter.drawText(QRectF(textLeft, content.top() + titleHeight + 1, textWidth,
                            content.bottom() - content.top() - titleHeight - 1),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
}

RadarActionPill::RadarActionPill(std::string symbol, const QString& title, bool destructive,
                                 QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), destructive_(destructive) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes the look alone; whether the pill takes clicks is still up to `setEnabled`.
void RadarActionPill::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void RadarActionPill::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // A radius of half the height gives the ring the capsule's round ends.
    kit::setFocusRingShape(this, QRectF(rect()), height() / 2.0);
}

QSize RadarActionPill::sizeHint() const {
    const QFont font = kit::systemFont(11, FontWeight::semibold);
    // Padding, symbol, gap, text, padding. A title 60 wide asks for 98; painting then has 98 - 1
    // for the inset - 34 = 63 for it, so at its hinted width the title is not cut.
    const double width = 10 + 12 + 6 + QFontMetricsF(font).horizontalAdvance(text()) + 10;
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(QFontMetricsF(font).height() + 14)));
}

void RadarActionPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QColor red = kit::hexColor("FF7676");
    const QColor ink = destructive_ ? red : kit::white(0.92);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    QColor fill = destructive_ ? kit::hexColor("FF7676", 0.10) : kit::white(0.08);
    if (isDown())
        fill.setAlphaF(std::min<float>(1.0f, fill.alphaF() * 2));
    painter.fillPath(kit::continuousRoundedRect(capsule, radius), fill);
    kit::strokeContinuousOutline(painter, capsule, radius,
                                 destructive_ ? kit::hexColor("FF7676", 0.35) : kit::white(0.14));
    kit::paintSymbol(painter, symbol_,
                     QRectF(capsule.left() + 10, capsule.top(), 12, capsule.height()), 11, ink);
    const QFont font = kit::systemFont(11, FontWeight::semibold);
    painter.setFont(font);
    painter.setPen(ink);
    // Reserves 6 at the right where the size hint counts 10, which leaves the text a little slack
    // against rounding.
    const QRectF textBox(capsule.left() + 10 + 12 + 6, capsule.top(),
                         capsule.width() - 10 - 12 - 6 - 6, capsule.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

RadarFailureListView::RadarFailureListView(kit::RowItemModel* model, QWidget* parent)
    : QListView(parent) {
    setModel(model);
    // `setItemDelegate` does not take ownership, so the view is made its parent and deletes it.
    setItemDelegate(new FailureDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    // The viewport is a widget of its own in front of the view and would otherwise paint its own
    // background.
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row for the whole list, which holds because the delegate returns
    // the same size for each.
    setUniformItemSizes(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With a fixed vertical policy the layout asks for the height again only when told, and that
    // height follows the number of rows. Changed text in a row does not alter it.
    const auto resize = [this] { updateGeometry(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, resize);
    connect(model, &QAbstractItemModel::rowsRemoved, this, resize);
    connect(model, &QAbstractItemModel::modelReset, this, resize);
}

QSize RadarFailureListView::sizeHint() const {
    // Two failures take 68, nine take 4 * 34 = 136 and scroll, and none takes no height.
    const int rows = std::min(model()->rowCount(), kVisibleRows);
    return QSize(200, rows * kRowHeight);
}

}  // namespace brivane::radar::ui
