/*
 * Draws and lays out the small parts of the junk manager from fixed metrics that are kept the same
 * for sizing, painting and hit testing. The row delegate takes a node from its lookup function,
 * paints tile, check box and text, and turns a left release into one of two signals depending on
 * where it fell. The text half of a row is static and stateless, so painting and the tooltip work
 * from the same name box. Badge widgets are rendered into rows from a shared cache, which ties the
 * row code to the GUI thread. The confirmation card only forwards its three choices to the
 * callbacks it was given.
 */
#include "junk/ui/manager/junk_manager_widgets.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/painting.h"
#include "app/kit/symbols.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/viewmodel/junk_manager_rules.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::junk::ui {

using kit::qtText;
using kit::white;

namespace {

// Used by both sizeHint and paintEvent; a gap changed in just one of them would push the text out
// of its reserved width.
constexpr double kSymbolGap = 6;

QFont plainFont(double size) {
    return kit::systemFont(size, FontWeight::semibold);
}

}  // namespace

JunkHeaderButton::JunkHeaderButton(std::string symbol, const QString& text, double fontSize,
                                   QColor color, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), fontSize_(fontSize), color_(color) {
    setText(text);
    setAttribute(Qt::WA_TranslucentBackground);
    // Set outright, because QAbstractButton otherwise takes its focus policy from the style.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// The dot widens the size hint, so a real change has to reach the layout as well as the painting;
// an unchanged value costs neither.
void JunkHeaderButton::setDotted(bool dotted) {
    if (dotted != dotted_) {
        dotted_ = dotted;
        updateGeometry();
        update();
    }
}

// Adds up what paintEvent lays out from left to right: 10 on each side, the symbol as a square of
// the font size with its gap, and 12 for the dot. At size 14 with a symbol and a text 40 wide this
// gives 40 + 20 + 14 + 6 = 80, or 92 when dotted. Rounding up keeps a fractional text width from
// being clipped.
QSize JunkHeaderButton::sizeHint() const {
    const QFontMetricsF metrics(plainFont(fontSize_));
    double width = metrics.horizontalAdvance(text()) + 20;
    if (!symbol_.empty())
        width += fontSize_ + kSymbolGap;
    if (dotted_)
        width += 12;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 16};
}

void JunkHeaderButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void JunkHeaderButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void JunkHeaderButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The kit's ring follows the hover fill's corners.
    kit::setFocusRingShape(this, QRectF(rect()), 9);
}

void JunkHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRoundedRect(bounds, 9);
    // The material always, as under the sort menu beside it: the header lies straight on
    // the window's field, whose glow may be as light as the label.
    kit::paintMaterial(painter, shape, Material::ultraThin);
    // A press wins over hover, and it shows even when the pointer is not over the button, as with
    // a press from the keyboard.
    if (hovered_ || isDown())
        painter.fillPath(shape, white(isDown() ? 0.1 : 0.06));
    // x runs along the content: it starts at the left margin and moves past the symbol only when
    // there is one, so a button without a symbol has its text at 10.
    double x = 10;
    if (!symbol_.empty()) {
        kit::paintSymbol(painter, symbol_, QRectF(x, 0, fontSize_, bounds.height()), fontSize_,
                         QBrush(color_));
        x += fontSize_ + kSymbolGap;
    }
    painter.setFont(plainFont(fontSize_));
    painter.setPen(color_);
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (dotted_) {
        // The gap of 6 and the dot's own 6 are the 12 that sizeHint reserves. With no symbol and a
        // text 40 wide, the button is 72 wide, the dot spans 56 to 62, and the right margin of 10
        // remains.
        const double dotX = x + metrics.horizontalAdvance(text()) + 6;
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::hexColor("F5A623"));
        painter.drawEllipse(QRectF(dotX, bounds.center().y() - 3, 6, 6));
    }
}

QWidget* junkDivider(Qt::Orientation orientation, double opacity, QWidget* parent) {
    auto* line = new QWidget(parent);
    // A plain QWidget fills itself from its palette's Window role only with this on; without it
    // the line's colour would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(opacity));
    line->setPalette(palette);
    // Only the thickness is fixed; the length is left to the layout that holds the line.
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// ---- node rows ----

namespace {

QFont nodeNameFont(bool focused) {
    return kit::systemFont(14, focused ? FontWeight::bold : FontWeight::medium);
}
QFont nodeSizeFont() {
    return kit::systemFont(12, FontWeight::medium, FontDesign::rounded);
}
QFont pillFont() {
    return kit::systemFont(12, FontWeight::semibold, FontDesign::rounded);
}

// Each tier's badge as the shared widget draws it, kept for painting rows.
JunkSafetyBadge& badgeFor(JunkSafetyTier tier) {
    // One badge per tier, built on first use and kept for the rest of the run. The tier's value is
    // the index, so it must stay within 0 to 3; a further tier needs a larger array.
    static JunkSafetyBadge* badges[4] = {};
    auto& badge = badges[static_cast<int>(tier)];
    if (badge == nullptr) {
        badge = new JunkSafetyBadge(tier);
        // The badge is only rendered into rows and belongs to no layout, so it gets its size by
        // hand; rows read that size for their own geometry.
        badge->setAttribute(Qt::WA_DontShowOnScreen);
        badge->resize(badge->sizeHint());
    }
    return *badge;
}

// Enters both rowHeight (twice, top and bottom) and nameRect, which keeps the two text lines
// centred in the row.
double verticalPadding(JunkCleanupManagerCategory category) {
    return showsSafetyBadge(category) ? 10 : 8;
}

}  // namespace

bool isSelectOnlyClick(Qt::KeyboardModifiers modifiers) {
    return (modifiers & (Qt::AltModifier | Qt::ControlModifier)) != 0;
}

// The lookup may return null for an index; such a row is left unpainted and its clicks are not
// taken.
JunkNodeFilterRowDelegate::JunkNodeFilterRowDelegate(
    std::function<const ScanNode*(const QModelIndex&)> nodeAt, QObject* parent)
    : QStyledItemDelegate(parent), nodeAt_(std::move(nodeAt)) {}

int JunkNodeFilterRowDelegate::rowHeight(JunkCleanupManagerCategory category) {
    // Measured in the bold weight whatever the row's state, so moving the focus does not change a
    // row's height.
    const double name = QFontMetricsF(nodeNameFont(true)).height();
    const double size = QFontMetricsF(nodeSizeFont()).height();
    // The confirm badge stands for all tiers here. With a name 17 high, a size text of 15 and a
    // badge of 20, a badge category gives 17 + 3 + 20 + 2 * 10 = 60, another one 17 + 3 + 15 + 2 *
    // 8 = 51.
    const double line = showsSafetyBadge(category)
                            ? std::max<double>(size, badgeFor(JunkSafetyTier::confirm).height())
                            : size;
    return static_cast<int>(std::ceil(name + 3 + line + 2 * verticalPadding(category)));
}

// The tile's inset of 8 plus 14 inside it, centred vertically: a row at the origin and 60 high has
// its box from 22 to 44 across and 19 to 41 down. Painting and click testing both come here, so
// the visible box is the one that reacts.
QRectF JunkNodeFilterRowDelegate::checkboxRect(const QRectF& row) {
    return {row.left() + 8 + 14, row.center().y() - 11, 22, 22};
}

// The height depends on the category alone, so all rows are equally high. setCategory merely
// stores its value; the view must be made to lay its rows out again by other means.
QSize JunkNodeFilterRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    return {option.rect.width(), rowHeight(category_)};
}

void JunkNodeFilterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const ScanNode* node = nodeAt_(index);
    if (node == nullptr)
        return;
    const QRectF row(option.rect);
    const QRectF tile = tileRect(row);
    // Compared by address only; focused_ is never dereferenced in the delegate.
    const bool focused = node == focused_;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (focused)
        painter->fillPath(kit::continuousRoundedRect(tile, 10), white(0.08));
    // The current item of a view that has keyboard focus, which is a different thing from the node
    // in focus above; a row can have the outline, the tile fill, both or neither.
    if ((option.state & QStyle::State_HasFocus) && option.widget != nullptr &&
        option.widget->hasFocus()) {
        painter->setPen(QPen(white(0.45), 1.2));
        painter->drawPath(kit::continuousRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10));
    }
    paintAdaptiveJunkCheckbox(*painter, checkboxRect(row), node->selectionState());
    JunkNodeFilterRow::paint(*painter, textRect(row), *node, category_, focused);
    painter->restore();
}

// The row's tile, inset from the list's edges.
QRectF JunkNodeFilterRowDelegate::tileRect(const QRectF& row) {
    return row.adjusted(8, 0, -8, 0);
}

// Leaves 10 after the check box and 14 before the tile's right edge. A row 300 wide at the origin
// gets text from 54 to 278.
QRectF JunkNodeFilterRowDelegate::textRect(const QRectF& row) const {
    const double left = checkboxRect(row).right() + 10;
    const double right = tileRect(row).right() - 14;
    return {left, row.top(), right - left, row.height()};
}

bool JunkNodeFilterRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    const ScanNode* node = nodeAt_(index);
    // Anything but a tooltip request for a real node goes to the base class.
    if (event == nullptr || view == nullptr || node == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QRectF text = textRect(QRectF(option.rect));
    if (!JunkNodeFilterRow::nameIsCut(text, *node, category_, node == focused_)) {
        // Clears a tip still up from another row. Returning true marks the request as handled, so
        // the base class does not show a tip of its own.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), kit::plainToolTip(kit::nameText(node->name())), view,
                       option.rect);
    return true;
}

QRectF JunkNodeFilterRow::nameRect(const QRectF& rect, const ScanNode& node,
                                   JunkCleanupManagerCategory category, bool focused) {
    double right = rect.right();
    // Keeps room for the pill that paint draws: its text, 16 of padding and a gap of 8. In a box
    // 224 wide with a pill text of 40, the name gets 224 - 64 = 160. These numbers must match
    // those in paint, or the name would run under the pill and the tooltip would misjudge the cut.
    if (const std::int64_t selected = node.selectedSize(); selected >= 1) {
        const QFontMetricsF metrics(pillFont());
        right -= metrics.horizontalAdvance(qtText(formatByteCount(selected))) + 16 + 8;
    }
    return {rect.left(), rect.top() + verticalPadding(category), std::max(0.0, right - rect.left()),
            QFontMetricsF(nodeNameFont(focused)).height()};
}

bool JunkNodeFilterRow::nameIsCut(const QRectF& rect, const ScanNode& node,
                                  JunkCleanupManagerCategory category, bool focused) {
    const QString name = kit::nameText(node.name());
    // The weight matters: a name that fits in medium may be cut once its row is in focus and turns
    // bold.
    return QFontMetricsF(nodeNameFont(focused)).horizontalAdvance(name) >
           nameRect(rect, node, category, focused).width();
}

// The pill comes first because its left edge limits the size text below; the name finds the same
// limit through nameRect.
void JunkNodeFilterRow::paint(QPainter& painter, const QRectF& rect, const ScanNode& node,
                              JunkCleanupManagerCategory category, bool focused) {
    const double left = rect.left();
    double right = rect.right();
    const QRectF row = rect;
    const std::int64_t selected = node.selectedSize();
    if (selected >= 1) {
        const QString pill = qtText(formatByteCount(selected));
        const QFontMetricsF metrics(pillFont());
        const QRectF pillRect(right - metrics.horizontalAdvance(pill) - 16,
                              row.center().y() - (metrics.height() + 4) / 2,
                              metrics.horizontalAdvance(pill) + 16, metrics.height() + 4);
        painter.fillPath(kit::continuousRoundedRect(pillRect, pillRect.height() / 2), white(0.16));
        painter.setFont(pillFont());
        painter.setPen(white(0.95));
        painter.drawText(pillRect, Qt::AlignCenter, pill);
        right = pillRect.left() - 8;
    }
    const QFont nameFont = nodeNameFont(focused);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(white(focused ? 0.95 : 0.78));
    const QRectF nameRect = JunkNodeFilterRow::nameRect(rect, node, category, focused);
    painter.drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(kit::nameText(node.name()), Qt::ElideRight, nameRect.width()));
    double x = left;
    // The same 3 between the lines as in rowHeight.
    const double lineTop = nameRect.bottom() + 3;
    const QFontMetricsF sizeMetrics(nodeSizeFont());
    double lineHeight = sizeMetrics.height();
    if (showsSafetyBadge(category)) {
        JunkSafetyBadge& badge = badgeFor(safetyTierForNode(node.name(), category));
        lineHeight = std::max<double>(lineHeight, badge.height());
        painter.save();
        // Centres the badge in the second line: beside a size text 15 high, a badge of 12 moves
        // down by 1.5, while one of 20 sets the line's height itself.
        painter.translate(x, lineTop + (lineHeight - badge.height()) / 2);
        // Without DrawWindowBackground the badge's window background is left out, so the row's
        // tile shows around its shape.
        badge.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
        x += badge.width() + 8;
    }
    painter.setFont(nodeSizeFont());
    painter.setPen(white(0.66));
    painter.drawText(QRectF(x, lineTop, std::max(0.0, right - x), lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, qtText(formatByteCount(node.totalSize())));
}

bool JunkNodeFilterRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                            const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
    // Consumed so that the view does not go on to treat it as a request to edit. The release that
    // ends the double click still counts as a click of its own.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    // The cast holds because only a mouse release gets this far.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || nodeAt_(index) == nullptr)
        return false;
    if (checkboxRect(QRectF(option.rect)).contains(mouse->position())) {
        emit checkboxClicked(index, mouse->modifiers());
    } else {
        emit rowClicked(index);
    }
    return true;
}

// Wraps the badges for the width given here and does not wrap them again on a later resize.
XcodeSafetyLegend::XcodeSafetyLegend(int width, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("xcodeSafetyLegend"));
    auto* legend = new QGridLayout(this);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setHorizontalSpacing(6);
    legend->setVerticalSpacing(6);
    int x = 0;
    int line = 0;
    int position = 0;
    for (JunkSafetyTier tier : {JunkSafetyTier::recommended, JunkSafetyTier::rebuildable,
                                JunkSafetyTier::caution, JunkSafetyTier::confirm}) {
        auto* badge = new JunkSafetyBadge(tier, this);
        const int badgeWidth = badge->sizeHint().width();
        // x is where the next badge would start, spacing included. For a width of 200 and badges
        // of 80, the second ends at 166 and stays, while the third would end at 252 and opens a
        // new line. The test for x > 0 keeps a badge wider than the whole width from leaving an
        // empty line before it.
        if (x > 0 && x + badgeWidth > width) {
            ++line;
            x = 0;
            position = 0;
        }
        legend->addWidget(badge, line, position++, Qt::AlignLeft);
        x += badgeWidth + 6;
    }
    // Badges use columns 0 to 3 at most, so the column after them takes the spare width and keeps
    // them together at the left.
    legend->setColumnStretch(4, 1);
}

// ---- risky select-all ----

JunkRiskySelectionCard::JunkRiskySelectionCard(std::function<void()> onCancel,
                                               std::function<void()> onSelectAll,
                                               std::function<void()> onSelectSafe, QWidget* parent)
    : JunkCardContent(520, parent) {
    setObjectName(QStringLiteral("junkRiskySelectionCard"));
    QBoxLayout* column = card::column(this, 18, 24);
    auto* badge = new card::Badge("exclamationmark.triangle.fill", kit::hexColor("FFD27A"),
                                  kit::hexColor("FF9F0A"), 26, this);
    column->addWidget(card::header(
        badge, platform::L("junk.cleanup.bulk_confirm.title", "Select all of these?"),
        platform::L("junk.cleanup.bulk_confirm.body",
                    "Some items here aren\u2019t in the recommended defaults and need your own "
                    "judgment before cleaning \u2014 they can\u2019t be recovered after deletion. "
                    "You can select only the recommended safe items instead."),
        this));
    dismiss_ = new JunkButton(qtText(platform::L("common.cancel", "Cancel")),
                              JunkSecondaryButtonStyle{}, this);
    selectAll_ =
        new JunkButton(qtText(platform::L("junk.cleanup.bulk_confirm.full", "Select All Anyway")),
                       JunkSecondaryButtonStyle{}, this);
    action_ =
        new JunkButton(qtText(platform::L("junk.cleanup.bulk_confirm.safe", "Select Safe Only")),
                       JunkPrimaryButtonStyle{}, this);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    // The stretch sets Cancel apart at the left from the two selecting buttons at the right.
    row->addWidget(dismiss_);
    row->addStretch(1);
    row->addWidget(selectAll_);
    row->addWidget(action_);
    column->addLayout(row);
    // The callbacks are copied into the handlers and called without a check, so all three must be
    // set; an empty std::function throws when called.
    connect(dismiss_, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    connect(selectAll_, &QAbstractButton::clicked, this, [onSelectAll] { onSelectAll(); });
    connect(action_, &QAbstractButton::clicked, this, [onSelectSafe] { onSelectSafe(); });
    // The pair for Escape and Return. Select All Anyway is left out on purpose of safety: it takes
    // its own button to include the items that need judgment.
    actions_ = {onCancel, onSelectSafe};
}

}  // namespace brivane::junk::ui
