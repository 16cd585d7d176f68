/*
 * Lays out and draws the cleaning log: a glass card centred in the overlay, with a picture, a
 * divider and a column holding the title, the rows and a Done button. The constructor first reads
 * the log entries into one row list, which the item model and the row delegate then both work
 * from. The delegate measures and paints a row from the same layout function, so the height it
 * asks for fits what it draws. Resizing sets the card's place and the picture's width, and the
 * layouts share out the rest. A finished icon only repaints the rows.
 */
#include "smartcare/ui/smart_care_log_overlay.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/theme_color.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/layer_images.h"
#include "app/kit/painting.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/shadow_caster.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "platform/qt/file_icons.h"
#include "platform/text/localization.h"
#include "smartcare/ui/smart_care_card_parts.h"
#include "smartcare/ui/smart_care_log_layout.h"

namespace brivane::smartcare::ui {

namespace {

using kit::white;

constexpr double kCardRadius = 24;
constexpr double kIllustrationSide = 260;
// Taken off twice by rowWidth and used as the row's left edge in paint, so those two must agree.
// It equals the side margins of the title and the footer, which keeps their edges in line with the
// rows.
constexpr int kRowInset = 32;
constexpr int kRowSpacing = 14;
constexpr const char* kIllustration = "SmartCare_IntroAppearance";

QColor toneColor(LogBadgeTone tone) {
    switch (tone) {
        case LogBadgeTone::white:
            return white(0.85);
        case LogBadgeTone::secondary:
            return kit::toQColor(secondaryTextColor());
        case LogBadgeTone::tertiary:
            return kit::toQColor(tertiaryTextColor());
        case LogBadgeTone::orange:
            return QColor(255, 149, 0);
    }
    return white(0.85);
}

// One entry: the item's icon in its module's colour, the name cut in the middle, the
// detail when there is one, and the outcome's badge at the trailing edge; a long badge
// text wraps and the row grows to hold it.
class SmartCareLogEntryRowDelegate final : public QStyledItemDelegate {
  public:
    SmartCareLogEntryRowDelegate(const CleaningLogRowList& rows, const kit::RowItemModel& model,
                                 QObject* parent)
        : QStyledItemDelegate(parent), rows_(rows), model_(model) {}

    // An index that maps to the root row has no entry to look up: it gets the plain height of 36 +
    // 12 = 48, and paint draws nothing for it. The width of 1 is only a filler, since paint takes
    // the row's width from the viewport.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const platform::RowId id = model_.rowId(index);
        if (id == platform::kRootRow) {
            return {1, static_cast<int>(logRowHeight(0, 0))};
        }
        const Layout layout = layOut(rows_.value(id), rowWidth(option));
        // Rounded up, because a height cut to whole points could clip the last line of a wrapped
        // badge.
        return {1, static_cast<int>(std::ceil(layout.height))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const platform::RowId id = model_.rowId(index);
        if (id == platform::kRootRow) {
            return;
        }
        const CleaningLogRow& row = rows_.value(id);
        const double width = rowWidth(option);
        const Layout layout = layOut(row, width);
        // The left edge is counted from the viewport, not from option.rect, which the list's
        // spacing moves inwards. With the width from rowWidth this leaves 32 points free on both
        // sides.
        const QRectF frame(kRowInset, option.rect.top(), width, layout.height);
        const QRectF content = frame.adjusted(0, 6, 0, -6);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const QRectF icon(content.left(), content.center().y() - 18, 36, 36);
        cleaningItemIcon(*painter, row.entry.iconHint, themeQColor(row.themeColor), icon,
                         CleaningIconVariant::logRow);

        const LogOutcomeBadge badge = outcomeBadge(row.entry.outcome);
        const QRectF symbol(content.right() - 18, content.center().y() - 9, 18, 18);
        kit::paintSymbol(*painter, badge.symbol, symbol, 14, toneColor(badge.symbolTone));
        // From here on badgeLeft is the left edge of whatever stands at the trailing end. Without
        // a badge text it stays at the symbol, and the name gets the room.
        double badgeLeft = symbol.left();
        if (layout.badgeWidth > 0) {
            badgeLeft = symbol.left() - 6 - layout.badgeWidth;
            QColor tone = toneColor(badge.textTone);
            // Only the text is made a little fainter; the symbol was already painted in the full
            // orange.
            if (badge.textTone == LogBadgeTone::orange) {
                tone.setAlphaF(0.9f);
            }
            painter->setFont(badgeFont());
            painter->setPen(tone);
            // The font, the width and the wrapping must stay those layOut measured with. Otherwise
            // the text could break into more lines than the row has height for.
            painter->drawText(QRectF(badgeLeft, content.center().y() - layout.badgeHeight / 2,
                                     layout.badgeWidth, layout.badgeHeight),
                              Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                              kit::qtText(badge.text));
        }

        const double textLeft = icon.right() + 14;
        // With content from 32 to 432 and a badge 100 wide, badgeLeft is 414 - 6 - 100 = 308 and
        // textLeft is 32 + 36 + 14 = 82, so 308 - 14 - 82 = 212 is left for the name. A very
        // narrow list gives 0 instead of a negative width.
        const int textWidth = std::max(0, static_cast<int>(badgeLeft - 14 - textLeft));
        const QFont name = nameFont();
        const QFont detailFont = kit::systemFont(12, FontWeight::medium);
        const double nameHeight = QFontMetricsF(name).height();
        const QString detail = kit::nameText(row.entry.detail);
        // The 2 is the gap between name and detail. layOut adds the same gap, so a change here has
        // to be made there too.
        const double detailHeight = detail.isEmpty() ? 0 : QFontMetricsF(detailFont).height() + 2;
        // Name and detail are centred as one block, so a name without a detail sits in the middle
        // of the row beside the icon.
        const double top = content.center().y() - (nameHeight + detailHeight) / 2;
        painter->setFont(name);
        painter->setPen(kit::toQColor(primaryTextColor()));
        painter->drawText(QRectF(textLeft, top, textWidth, nameHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          kit::elidedMiddle(kit::nameText(row.entry.name), name, textWidth));
        if (!detail.isEmpty()) {
            painter->setFont(detailFont);
            painter->setPen(kit::toQColor(secondaryTextColor()));
            painter->drawText(
                QRectF(textLeft, top + nameHeight + 2, textWidth, detailHeight - 2),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(detailFont).elidedText(detail, Qt::ElideRight, textWidth));
        }
        painter->restore();
    }

  private:
    struct Layout {
        double height = 0;
        double badgeWidth = 0;
        double badgeHeight = 0;
    };
    static QFont badgeFont() { return kit::systemFont(11, FontWeight::medium); }
    static QFont nameFont() { return kit::systemFont(15, FontWeight::semibold); }

    // Measuring and painting must get the same width, or a badge would wrap differently in each.
    // The viewport gives one answer for both; option.rect serves only when the option names no
    // list view. A viewport of 500 gives 500 - 64 = 436.
    static double rowWidth(const QStyleOptionViewItem& option) {
        const auto* view = qobject_cast<const QListView*>(option.widget);
        const double width = view != nullptr ? view->viewport()->width() : option.rect.width();
        return std::max(0.0, width - 2 * kRowInset);
    }

    // Works out the badge's wrapped size first, then the row's height from it. Both sizeHint and
    // paint call this, so anything that changes a row's height belongs here. Without a badge text,
    // its width and height stay 0.
    static Layout layOut(const CleaningLogRow& row, double width) {
        Layout layout;
        const LogOutcomeBadge badge = outcomeBadge(row.entry.outcome);
        const QString text = kit::qtText(badge.text);
        if (!text.isEmpty()) {
            const QFontMetricsF metrics(badgeFont());
            // Rounded up so that a text which just fits is not wrapped for a fraction of a point.
            // In a row 436 wide the limit is 174.4: a text of 300 gets 175, and one of 119.3 gets
            // 120.
            layout.badgeWidth =
                std::ceil(logBadgeTextWidth(width, metrics.horizontalAdvance(text)));
            // The great height lets the text wrap over as many lines as it needs, and the width of
            // at least 1 keeps the rectangle from being empty in a list with no room.
            layout.badgeHeight =
                metrics
                    .boundingRect(QRectF(0, 0, std::max(1.0, layout.badgeWidth), 100000),
                                  Qt::AlignRight | Qt::TextWordWrap, text)
                    .height();
        }
        const double detail =
            row.entry.detail.empty()
                ? 0
                : QFontMetricsF(kit::systemFont(12, FontWeight::medium)).height() + 2;
        // With a name 18 high and a detail of 15 + 2, the 36-point icon is still the tallest part
        // and the row is 48. A badge wrapped to 56 makes it 68.
        layout.height =
            logRowHeight(QFontMetricsF(nameFont()).height() + detail, layout.badgeHeight);
        return layout;
    }

    // Both are references and are read again on each measuring and painting, so they must exist
    // for as long as the list shows rows.
    const CleaningLogRowList& rows_;
    const kit::RowItemModel& model_;
};

// The Smart Care picture fitted into at most 260 × 260, with a magenta glow below it.
class LogIllustration final : public QWidget {
  public:
    explicit LogIllustration(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The glow is cast by a circle 30 points inside the picture's box, not by the picture's
        // own outline: a box of 260 casts from a circle of 200, moved down by 24. It uses fitted
        // too, so the glow follows the picture when the column changes size.
        new kit::ShadowCaster(
            this,
            [](const QRectF& r) {
                QPainterPath path;
                path.addEllipse(fitted(r).adjusted(30, 30, -30, -30));
                return path;
            },
            kit::toQColor(accentMagentaColor().withOpacity(0.5)), 50, QPointF(0, 24));
    }

    // Inside padding of 8 across and 24 down, the square picture's box.
    static QRectF fitted(const QRectF& r) {
        const QRectF room = r.adjusted(8, 24, -8, -24);
        // The smallest of the three wins. A column of 340 × 540 leaves 324 × 492, so the side is
        // 260; a column 249 wide leaves 233, and the picture shrinks to that. Less room than the
        // padding gives 0, and paintEvent then draws nothing.
        const double side =
            std::max(0.0, std::min({kIllustrationSide, room.width(), room.height()}));
        return {room.center().x() - side / 2, room.center().y() - side / 2, side, side};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF box = fitted(rect());
        if (box.isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is asked for in device pixels, so it stays sharp on a dense screen: 260
        // points at a ratio of 2 ask for 520 pixels. It is then drawn into the box in points.
        const QSize pixels = (box.size() * kit::paintedRatio(*this)).toSize();
        painter.drawPixmap(box, shell::ui::illustration(kIllustration, pixels), QRectF());
    }
};

class LogDivider final : public QWidget {
  public:
    // logIllustrationWidth takes this one point off the card before halving it, so the two have to
    // change together.
    explicit LogDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.1)); }
};

// The glass card; a click on it stays with it instead of reaching the dim layer.
class LogCard final : public QWidget {
  public:
    explicit LogCard(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        new kit::ShadowCaster(
            this, [](const QRectF& r) { return kit::continuousRoundedRect(r, kCardRadius); },
            QColor(0, 0, 0, 115), 50, QPointF(0, 24));
    }

  protected:
    // Painted from the back to the front: the material, the colour wash over it, and the outline
    // last so the wash does not tint it. The first two fill the same rounded shape, which leaves
    // the corners clear.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QPainterPath shape = kit::continuousRoundedRect(bounds, kCardRadius);
        // Without a blur, a thin tint leaves the cards behind readable through the log.
        kit::paintMaterial(painter, shape, Material::thick, 1);
        painter.fillPath(
            shape, kit::diagonalGradient(bounds,
                                         {{0, white(0.08)},
                                          {0.5, kit::toQColor(deepPurpleColor().withOpacity(0.18))},
                                          {1, QColor(0, 0, 0, 0)}}));
        kit::strokeContinuousOutline(painter, bounds, kCardRadius, white(0.16));
    }
    // Qt hands a mouse event that a widget ignores on to its parent, so both the press and the
    // release are accepted here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The text is set as plain text, so characters that look like markup appear as written. The colour
// goes into the palette's WindowText role, which a label draws its text with.
QLabel* plainLabel(const std::string& text, double size, FontWeight weight, const QColor& color,
                   QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(kit::qtText(text));
    label->setFont(kit::systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The layout comes back without an owner: the caller has to add it to another layout, which then
// takes it over.
QLayout* padded(QWidget* widget, const QMargins& margins) {
    auto* box = new QVBoxLayout();
    box->setContentsMargins(margins);
    box->addWidget(widget);
    return box;
}

}  // namespace

// The row cuts a long detail at its end, so the tool tip carries the whole of it.
platform::RowCell CleaningLogRowList::describe(const CleaningLogRow& row, int) const {
    return {.text = row.entry.name, .toolTip = row.entry.detail};
}

SmartCareLogOverlay::SmartCareLogOverlay(const std::vector<AnyScannerModulePtr>& modules,
                                         std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)), card_(new LogCard(this)) {
    setObjectName(QStringLiteral("smartCareLogOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The overlay fills the dim layer; the card sits centred in it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Filled before the item model is made over it and before the check for an empty log further
    // down, which decides what is laid out.
    rows_.assign(cleaningLogRows(modules));

    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    illustration_ = new LogIllustration(card_);
    // No stretch is given here: the picture's width is fixed by resizeEvent, and the text column,
    // added with a stretch of 1, takes what remains.
    row->addWidget(illustration_);
    row->addWidget(new LogDivider(card_));

    auto* column = new QWidget(card_);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* title = plainLabel(platform::L("smart_care.view.log_overlay.title", "Smart Care Log"), 28,
                             FontWeight::semibold, kit::toQColor(primaryTextColor()), column);
    stack->addLayout(padded(title, QMargins(32, 32, 32, 0)));

    list_ = new QListView(column);
    list_->setObjectName(QStringLiteral("smartCareLogList"));
    itemModel_ = new kit::RowItemModel(rows_, list_);
    list_->setModel(itemModel_);
    list_->setItemDelegate(new SmartCareLogEntryRowDelegate(rows_, *itemModel_, list_));
    // Rows are as tall as their badge's text needs at the list's width.
    list_->setUniformItemSizes(false);
    // A new width can wrap the badges differently, so the rows must be laid out again on each
    // resize for their heights to stay right.
    list_->setResizeMode(QListView::Adjust);
    list_->setSpacing(kRowSpacing / 2);
    // The spacing already puts 7 points before the first row, so the top margin gives them up: 13
    // + 7 = 20.
    list_->setContentsMargins(0, 20 - kRowSpacing / 2, 0, 8 - kRowSpacing / 2);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height and can be tall, so scrolling row by row would jump unevenly.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // The viewport's own fill and the style's background are both turned off, so the card's glass
    // shows behind the rows.
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    kit::useDarkScrollBars(list_);
    stack->addWidget(list_, 1);

    empty_ = plainLabel(platform::L("smart_care.view.log_overlay.empty", "No tasks were run"), 13,
                        FontWeight::medium, kit::toQColor(tertiaryTextColor()), column);
    empty_->setAlignment(Qt::AlignCenter);
    // The rows are read once, so the list or the empty text is laid out, never both.
    const bool none = rows_.size() == 0;
    list_->setVisible(!none);
    empty_->setVisible(none);
    // The hidden list takes no room in the column, and its stretch goes with it. The added stretch
    // takes its place and keeps the footer at the bottom. When there are rows, the empty text
    // stays hidden and out of the layout.
    if (none) {
        stack->addLayout(padded(empty_, QMargins(32, 20 + 40, 32, 8 + 40)));
        stack->addStretch(1);
    }

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(32, 0, 32, 24);
    footer->addStretch(1);
    SmartCareCapsuleButton::Style style;
    style.fontSize = 13;
    style.bold = true;
    style.textColor = Qt::white;
    style.fill = white(0.13);
    style.stroke = white(0.18);
    style.minWidth = 96;
    style.minHeight = 36;
    style.horizontalPadding = 14;
    auto* done = new SmartCareCapsuleButton({}, kit::qtText(platform::L("common.done", "Done")),
                                            style, column);
    done->setObjectName(QStringLiteral("smartCareLogDone"));
    done_ = done;
    connect(done_, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, and a click then does nothing.
        if (onDismiss_) {
            onDismiss_();
        }
    });
    footer->addWidget(done_);
    stack->addLayout(footer);
    row->addWidget(column, 1);

    // The icon's name is ignored and all visible rows are repainted. No new layout is needed,
    // since an icon has a fixed box of 36 points. The connection is kept with the overlay because
    // the handler uses its list.
    connections_.emplace_back(platform::qt::IconCache::shared().iconReady().connect(
        [this](const std::string&) { list_->viewport()->update(); }));
}

SmartCareLogOverlay::~SmartCareLogOverlay() = default;

// 960 × 620, the smallest overlay in which the card reaches its full 880 × 540 with the margin
// round it.
QSize SmartCareLogOverlay::sizeHint() const {
    return QSize(static_cast<int>(kLogCardMaxWidth + 2 * kLogCardMargin),
                 static_cast<int>(kLogCardMaxHeight + 2 * kLogCardMargin));
}

// An overlay of 1000 × 700 puts a card of 880 × 540 at 60, 80, with a picture column of 340 and
// 539 left for the text. The picture's width is set before the card's geometry, so the layout that
// follows already counts with it.
void SmartCareLogOverlay::resizeEvent(QResizeEvent*) {
    const LogCardSize size = cleaningLogCardSize(width(), height());
    illustration_->setFixedWidth(static_cast<int>(logIllustrationWidth(size.width)));
    card_->setGeometry(
        QRectF((width() - size.width) / 2, (height() - size.height) / 2, size.width, size.height)
            .toRect());
}

}  // namespace brivane::smartcare::ui
