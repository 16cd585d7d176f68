/*
 * Shows one module's scan tree in three panes, groups, categories and files, and lets the user
 * change what is selected. The navigation holds the chosen group and category ids, and the sync
 * methods look these up in the module's current tree and bring each pane in line, from left to
 * right. Selection lives in the tree's nodes, not in the widgets: a change to it comes back as a
 * posted notification, which repaints the panes and refreshes the totals. The screen also listens
 * to the module, and rebuilds the panes only when the tree itself has been replaced.
 */
#include "smartcare/ui/scan_detail_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/core/manager_style.h"
#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/long_list_tree_view.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "junk/ui/file_detail_row.h"
#include "junk/viewmodel/junk_manager_rules.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "smartcare/ui/smart_care_card_parts.h"

namespace brivane::smartcare::ui {

namespace {

using kit::qtText;
using kit::white;
using platform::L;

// For the highlight that fades in on the group or card just chosen and out on the one left.
const Animation kChoiceAnimation = Animation::easeInOut(0.2);
// The platform's default curve for a row's children coming in.
const Animation kExpansionAnimation = Animation::easeInOut(0.35);

QColor primaryText() {
    return kit::toQColor(primaryTextColor());
}
QColor secondaryText() {
    return kit::toQColor(secondaryTextColor());
}

QColor tintColor(ScanDetailTint tint) {
    switch (tint) {
        case ScanDetailTint::blue:
            return QColor(10, 132, 255);
        case ScanDetailTint::green:
            return QColor(48, 209, 88);
        case ScanDetailTint::cyan:
            return QColor(100, 210, 255);
        case ScanDetailTint::orange:
            return QColor(255, 159, 10);
        case ScanDetailTint::purple:
            return QColor(191, 90, 242);
        case ScanDetailTint::yellow:
            return QColor(255, 214, 10);
        case ScanDetailTint::gray:
            return QColor(152, 152, 157);
    }
    // Reached only by a value outside the enum, which is then drawn in the same green as above.
    return QColor(48, 209, 88);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color,
                   QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and a name that looks like markup would be rendered as
    // rich text. The setting stays for texts set later, such as group and category names.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A 1-pixel line of white at 0.1.
class Divider : public QWidget {
  public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr) : QWidget(parent) {
        // Only the thickness is fixed; the length is left to the layout the line stands in.
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.1)); }
};

// A pane filled with white at a faint opacity.
class TintedPane : public QWidget {
  public:
    TintedPane(double opacity, QWidget* parent = nullptr) : QWidget(parent), opacity_(opacity) {}

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(opacity_)); }

  private:
    double opacity_;
};

// The white capsule "Done" of the bottom bar.
class DoneButton : public QAbstractButton {
  public:
    explicit DoneButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(qtText(L("common.done", "Done")));
        setFont(kit::systemFont(14, FontWeight::bold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // The ring's capsule is 2 pixels larger on each side than the one painted below, whose
        // insets are 8, 6, 8 and 10. Change the two together, or the ring no longer fits the
        // button.
        const QRectF capsule = QRectF(rect()).adjusted(6, 4, -6, -8);
        kit::setFocusRingShape(this, capsule, capsule.height() / 2);
    }
    QSize sizeHint() const override {
        // The 16 added to each dimension is the paint insets, 8 + 8 across and 6 + 10 down; 52 and
        // 22 are the padding inside the capsule. A text 40 wide gives a widget 108 wide and a
        // capsule of 92.
        const QFontMetricsF metrics(font());
        return QSize(static_cast<int>(metrics.horizontalAdvance(text()) + 52 + 16),
                     static_cast<int>(metrics.height() + 22 + 16));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The insets leave room for the shadow, which a widget cannot paint outside its own
        // rectangle; the bottom one is larger because the shadow is shifted 2 pixels down.
        const QRectF capsule = QRectF(rect()).adjusted(8, 6, -8, -10);
        const QPainterPath shape = kit::continuousRoundedRect(capsule, capsule.height() / 2);
        kit::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.16f), 8, QPointF(0, 2));
        painter.fillPath(shape, white(0.94));
        painter.setFont(font());
        painter.setPen(kit::hexColor("1F1138"));
        painter.drawText(capsule, Qt::AlignCenter, text());
    }
};

// A scroll area that shows its column on the window's background.
QScrollArea* clearScrollArea(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // The column follows the viewport's width, so with the horizontal bar off its contents have to
    // wrap or elide rather than run out of sight.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // setWidget turns the content's background on; both stay unpainted.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(area);
    return area;
}

}  // namespace

// The file list's rows; the children of the row just expanded come in on the frame clock.
class ScanDetailFileDelegate : public junk::ui::FileDetailRowDelegate {
  public:
    using FileDetailRowDelegate::FileDetailRowDelegate;
    // Remembers a single row: a second expansion takes over from the first, whose children are
    // then painted at full opacity at once. The progress value is used, not owned.
    void reveal(platform::RowId row, kit::AnimatedValue* progress) {
        revealing_ = row;
        progress_ = progress;
    }
    platform::RowId revealing() const { return revealing_; }
    // Must be set before an expansion is animated, since paint calls it then and calling an empty
    // std::function throws.
    std::function<platform::RowId(const QModelIndex&)> rowOf;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The order of the tests matters: the progress pointer is null until the first expansion,
        // and rowOf is asked only for a child row while the fade is running. Only direct children
        // of the expanded row match.
        const bool fading = progress_ != nullptr && progress_->isAnimating() &&
                            index.parent().isValid() && rowOf(index.parent()) == revealing_;
        // The view paints its rows with one painter, so without save and restore the opacity would
        // carry over to the rows painted next.
        painter->save();
        if (fading)
            painter->setOpacity(progress_->value());
        FileDetailRowDelegate::paint(painter, option, index);
        painter->restore();
    }

  private:
    platform::RowId revealing_ = platform::kRootRow;
    kit::AnimatedValue* progress_ = nullptr;
};

// ---- group items and category cards -------------------------------------------------------

ScanDetailChoiceButton::ScanDetailChoiceButton(ScanNodePtr node, QWidget* parent)
    : QAbstractButton(parent),
      node_(std::move(node)),
      label_(kit::nameText(node_->name())),
      highlight_(new kit::AnimatedValue(this)) {
    // The two items below paint label(), so this text does not show; Qt still reads it for
    // accessibility and treats an ampersand in it as a shortcut mark.
    setText(kit::actionText(label_));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each step of the highlight repaints the button, as the paint methods read its current value.
    connect(highlight_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void ScanDetailChoiceButton::setChosen(bool chosen, bool animated) {
    // The flag flips at once while the highlight may take its time, so font weight and text color
    // change immediately and only the background fades.
    chosen_ = chosen;
    highlight_->animateTo(chosen ? 1 : 0,
                          animated ? std::optional(kChoiceAnimation) : std::nullopt);
    // Covers what depends on the flag alone, whatever the highlight does.
    update();
}

double ScanDetailChoiceButton::highlight() const {
    return highlight_->value();
}

QSize GroupNavItem::sizeHint() const {
    // Measured in bold even for an item that is drawn in medium, so that choosing it does not
    // change its height. The width of 136 is the pane's 160 less its margins of 12 on both sides.
    const QFontMetricsF metrics(kit::systemFont(13, FontWeight::bold));
    return QSize(136, static_cast<int>(metrics.height() + 24));
}

void GroupNavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QPainterPath shape = kit::continuousRoundedRect(box, 8);
    // An item not chosen ends with an opacity of 0, so it has no background.
    painter.fillPath(shape, kit::toQColor(accentMagentaColor().withOpacity(0.15 * highlight())));
    const QFont font = kit::systemFont(13, isChosen() ? FontWeight::bold : FontWeight::medium);
    painter.setFont(font);
    painter.setPen(isChosen() ? primaryText() : secondaryText());
    const QRectF textBox = box.adjusted(16, 0, -16, 0);
    // At a width of 136 the name gets 104 pixels and is cut at its end with an ellipsis. Elision
    // uses the same font as the drawing, or the cut would fall in the wrong place.
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(label(), Qt::ElideRight, textBox.width()));
}

QString CategoryCardItem::pillText() const {
    const std::int64_t selected = node()->selectedSize();
    // No selected bytes gives an empty text, and the paint method then draws no pill and lets the
    // name use its space.
    return selected >= 1 ? qtText(formatByteCount(selected)) : QString();
}

QSize CategoryCardItem::sizeHint() const {
    // The width is the pane's 300 less margins of 12 on both sides; the height is the 44-pixel
    // icon tile with 14 above and below.
    return QSize(276, 44 + 28);
}

void CategoryCardItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = highlight();
    const QRectF box = rect();
    const QPainterPath shape = kit::continuousRoundedRect(box, 12);
    // Goes from 0.03 for a card at rest to 0.10 at full highlight, in step with the outline below.
    painter.fillPath(shape, white(0.03 + 0.07 * t));
    // The half-pixel inset keeps the outer half of the line inside the widget, where it would
    // otherwise be clipped.
    if (t > 0)
        kit::strokeContinuousOutline(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), 12,
                                     QBrush(white(0.15 * t)));

    const QRectF tile(16, (box.height() - 44) / 2, 44, 44);
    painter.fillPath(kit::continuousRoundedRect(tile, 14), white(isChosen() ? 0.18 : 0.12));
    kit::strokeContinuousOutline(painter, tile, 14, QBrush(white(0.12)));
    const std::string symbol = categoryIconName(node()->name());
    // The category's tint appears only as a glow around the symbol. It is painted first, so the
    // white symbol lies on top of it.
    QColor glow = tintColor(categoryTint(node()->name()));
    glow.setAlphaF(0.42f);
    kit::paintShadow(painter, kit::symbolPath(symbol, 20, tile), glow, 8, QPointF(0, 2));
    kit::paintSymbol(painter, symbol, tile, 20, QBrush(white(0.94)));

    // The right limit for the texts, moved left when a pill is drawn. On a card 276 wide it starts
    // at 260 and the texts at 72, leaving 188 pixels; a pill 70 wide starts at 190, moves the
    // limit to 178 and leaves 106.
    double right = box.right() - 16;
    const QString pill = pillText();
    if (!pill.isEmpty()) {
        const QFont pillFont = kit::systemFont(12, FontWeight::bold);
        const QFontMetricsF metrics(pillFont);
        const QSizeF size(metrics.horizontalAdvance(pill) + 20, metrics.height() + 8);
        const QRectF pillBox(right - size.width(), box.center().y() - size.height() / 2,
                             size.width(), size.height());
        painter.fillPath(kit::continuousRoundedRect(pillBox, pillBox.height() / 2), white(0.18));
        kit::strokeContinuousOutline(painter, pillBox, pillBox.height() / 2, QBrush(white(0.12)));
        painter.setFont(pillFont);
        painter.setPen(Qt::white);
        painter.drawText(pillBox, Qt::AlignCenter, pill);
        right = pillBox.left() - 12;
    }
    const double textLeft = tile.right() + 12;
    // On a narrow card or with a wide pill the limit can fall left of the texts' start; the width
    // is then held at 0 instead of going negative.
    const QRectF texts(textLeft, tile.top(), std::max(0.0, right - textLeft), tile.height());
    const QFont nameFont = kit::systemFont(14, FontWeight::bold);
    const QFont sizeFont = kit::systemFont(12, FontWeight::regular);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(sizeFont);
    // Centers the two lines and their gap of 4 as one block. With line heights of 17 and 15 the
    // block is 36 high and starts at 18 in a card of 72.
    const double top = texts.center().y() - (nameMetrics.height() + 4 + sizeMetrics.height()) / 2;
    painter.setFont(nameFont);
    painter.setPen(primaryText());
    painter.drawText(QRectF(texts.left(), top, texts.width(), nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(label(), Qt::ElideRight, texts.width()));
    painter.setFont(sizeFont);
    painter.setPen(secondaryText());
    painter.drawText(
        QRectF(texts.left(), top + nameMetrics.height() + 4, texts.width(), sizeMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, qtText(formatByteCount(node()->totalSize())));
}

// ---- the screen ---------------------------------------------------------------------------

ScanDetailView::ScanDetailView(AnyScannerModulePtr module, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent), module_(std::move(module)), close_(std::move(close)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The view takes no focus itself; its key handler gets the keys that a focused child leaves
    // unhandled, which Qt passes up to the parent.
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The build methods create the widgets that the sync methods fill, so all of them must run
    // before the first sync and before the connections below, whose handlers touch labels, cards
    // and rows.
    column->addWidget(buildToolbar());
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->addWidget(buildGroupPane());
    panes->addWidget(new Divider(Qt::Vertical, this));
    panes->addWidget(buildCategoryPane());
    panes->addWidget(new Divider(Qt::Vertical, this));
    // Takes the width that is left, as the two panes before it are fixed at 160 and 300.
    panes->addWidget(buildFilePane(), 1);
    column->addLayout(panes, 1);
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(buildBottomBar());

    connections_.emplace_back(platform::NotificationCenter::defaultCenter().addObserver(
        kScanNodeSelectionChangedNotification, [this](const auto&) {
            // The handler touches widgets, which Qt allows on the main thread only. A post from
            // another thread is dropped here, not queued, so the screen waits for the next one.
            if (platform::isMainThread())
                onSelectionPosted();
        }));
    // A summary refresh publishes too: only a new tree re-arranges the panes.
    connections_.emplace_back(module_->objectDidChange().connect([this] {
        // Tested before any sync, because syncGroups overwrites shownRoots_. The navigation keeps
        // its ids and looks them up in the new tree; where an id finds nothing, the pane shows its
        // empty page.
        if (shownRoots_ != roots()) {
            syncGroups(false);
            syncCards(false);
            syncFiles();
        }
        syncTotals();
    }));

    // Must come before the syncs, which read the chosen ids from it.
    navigation_ = navigation_.appearing(roots());
    syncGroups(false);
    syncCards(false);
    syncFiles();
    syncTotals();
    // Last, once the panes are filled: if the refresh publishes a change, the handler above finds
    // the same tree and updates only the total.
    module_->refreshResultSummary();
}

ScanDetailView::~ScanDetailView() {
    // The handlers go first so that none can run on a view being taken apart. The model is
    // detached because the member rows_ is destroyed before the QWidget base deletes its children,
    // and the list would be left with a model over rows that are gone.
    connections_.clear();
    list_->setModel(nullptr);
}

const ScanNodeList& ScanDetailView::roots() const {
    // Lets the method return a reference even when the module has no result. Otherwise the
    // reference leads into the module's current result, so copy what must outlast it, as
    // shownRoots_ does.
    static const ScanNodeList kNone;
    return module_->scanResult() ? module_->scanResult()->rootNodes : kNone;
}

QWidget* ScanDetailView::buildToolbar() {
    const SmartCareColor& theme = module_->themeColor();
    ManagerStyle style(Color{theme.red, theme.green, theme.blue, 1});
    style.topBarHeight = 54;
    style.contentPadding = 24;
    style.divider = paletteWhite(0.1);
    style.textPrimary = primaryTextColor();
    style.titleFont = {14, FontWeight::medium};
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    search_ = new kit::ManagerSearchField(style, {}, trailing);
    connect(search_, &kit::ManagerSearchField::textEdited, this,
            [this](const QString& text) { setSearchText(text); });
    sortItems_ = new QMenu(trailing);
    kit::ManagerMenuLabelSpec spec;
    spec.title = qtText(L("scan.detail.sort.title", "Sort:"));
    spec.value = qtText(localizedLabel(sortOrder_));
    spec.titleColor = secondaryText();
    spec.valueColor = primaryText();
    spec.fontSize = 13;
    spec.cornerRadius = 9;
    // The button has no background of its own until the pointer is over it.
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    sortMenu_ = new kit::ManagerMenuButton(spec, sortItems_, trailing);
    row->addWidget(search_);
    row->addWidget(sortMenu_);
    auto* bar = new kit::ManagerTopBar(style, {}, trailing, this);
    back_ = bar->backButton();
    connect(bar, &kit::ManagerTopBar::backClicked, this, [this] { closeDetail(); });
    // Needs both the menu and its button in place, as it refills the one and sets the value shown
    // on the other.
    syncSortMenu();
    return bar;
}

QWidget* ScanDetailView::buildGroupPane() {
    auto* content = new QWidget;
    groupColumn_ = new QVBoxLayout(content);
    groupColumn_->setContentsMargins(12, 16, 12, 16);
    groupColumn_->setSpacing(4);
    // Stays the last entry of the column: syncGroups inserts items by index ahead of it, which
    // keeps them at the top. An item appended after it would be pushed to the bottom.
    groupColumn_->addStretch(1);
    auto* area = clearScrollArea(content, this);
    area->setFixedWidth(160);
    return area;
}

QWidget* ScanDetailView::buildCategoryPane() {
    auto* pane = new TintedPane(0.02, this);
    pane->setFixedWidth(300);
    categoryStack_ = new QStackedLayout(pane);

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    categoryEmpty_ =
        plainLabel(qtText(L("scan.detail.empty.select_group", "Select a category on the left")),
                   kit::systemFont(13), secondaryText());
    categoryEmpty_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(categoryEmpty_);
    emptyColumn->addStretch(1);
    // Pages are chosen by index, so the order in which they are added counts: 0 is the hint, 1 the
    // group's title and cards. The file pane's two stacks also keep their content and empty pages
    // at fixed places.
    categoryStack_->addWidget(empty);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(16);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(8);
    groupTitle_ = plainLabel({}, kit::systemFont(18, FontWeight::bold), primaryText());
    groupDescription_ =
        new kit::ParagraphLabel({}, kit::systemFont(12), secondaryText(), 4, content);
    header->addWidget(groupTitle_);
    header->addWidget(groupDescription_);
    column->addLayout(header);
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setContentsMargins(12, 0, 12, 0);
    cardColumn_->setSpacing(8);
    column->addLayout(cardColumn_);
    // The cards have a column of their own above this stretch, so syncCards can simply append to
    // it.
    column->addStretch(1);
    categoryStack_->addWidget(clearScrollArea(content, pane));
    return pane;
}

QWidget* ScanDetailView::buildFilePane() {
    auto* pane = new QWidget(this);
    fileStack_ = new QStackedLayout(pane);
    fileEmpty_ = plainLabel(qtText(L("scan.detail.empty.no_item_selected", "No item selected")),
                            kit::systemFont(13), secondaryText());
    fileEmpty_->setAlignment(Qt::AlignCenter);
    // Page 0, for no chosen category; the header and list added at the end of this method are page
    // 1.
    fileStack_->addWidget(fileEmpty_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(24, 0, 24, 16);
    header->setSpacing(12);
    categoryTitle_ = plainLabel({}, kit::systemFont(18, FontWeight::bold), primaryText());
    categoryDescription_ =
        new kit::ParagraphLabel({}, kit::systemFont(13), secondaryText(), 4, content);
    selectionItems_ = new QMenu(content);
    const auto act = [this](const std::string& text, std::function<void(ScanNode&)> edit) {
        // The menu is built once while the chosen category changes, so the category is looked up
        // when an entry is picked; with none chosen the entry does nothing. No refresh is made
        // here: the panes follow in onSelectionPosted once the change is posted.
        selectionItems_->addAction(qtText(text), this, [this, edit] {
            if (const ScanNodePtr category = navigation_.category(roots()))
                edit(*category);
        });
    };
    const std::string smart = L("scan.detail.selection.smart", "Smart");
    act(smart, [](ScanNode& node) { restoreRecommendedSelection(node); });
    // The edits are given the category node, not the listed rows, so a search text in the toolbar
    // does not limit what they select or unselect.
    act(L("common.select_all", "Select All"),
        [](ScanNode& node) { setSelectionInScope(node, true); });
    act(L("common.deselect_all", "Deselect All"),
        [](ScanNode& node) { setSelectionInScope(node, false); });
    kit::ManagerMenuLabelSpec spec;
    spec.title = qtText(L("scan.detail.selection.title", "Selection:"));
    spec.value = qtText(smart);
    spec.titleColor = primaryText();
    spec.valueColor = primaryText();
    spec.fontSize = 13;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0.04;
    spec.hoverOpacity = 0.12;
    selectionMenu_ = new kit::ManagerMenuButton(spec, selectionItems_, content);
    header->addWidget(categoryTitle_);
    header->addWidget(categoryDescription_);
    header->addSpacing(4);
    header->addWidget(selectionMenu_, 0, Qt::AlignLeft);
    column->addLayout(header);
    column->addWidget(new Divider(Qt::Horizontal, content));

    auto* listHolder = new QWidget(content);
    listStack_ = new QStackedLayout(listHolder);
    rowItems_ = new kit::RowItemModel(rows_, this);
    list_ = new kit::LongListTreeView(listHolder);
    list_->setModel(rowItems_);
    list_->setHeaderHidden(true);
    // Indentation, arrows and expansion by the view itself are all turned off: the delegate draws
    // the rows and reports the clicks. Opening a row must go through toggleExpansion, which loads
    // the children first; expand() and collapse() called from code still work.
    list_->setRootIsDecorated(false);
    list_->setIndentation(0);
    list_->setItemsExpandable(false);
    list_->setExpandsOnDoubleClick(false);
    // Lets the view measure one row instead of all of them, which a long list needs. It holds only
    // while the rows share one height.
    list_->setUniformRowHeights(true);
    // The children fade in through the delegate instead.
    list_->setAnimated(false);
    // What is selected is shown by each row's check, not by the view's highlight. The current row
    // still exists and is the one the keys act on.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QTreeView { background: transparent; padding: 8px 0; }"));
    list_->setTextElideMode(Qt::ElideMiddle);
    kit::useDarkScrollBars(list_);
    const QColor theme = themeQColor(module_->themeColor());
    delegate_ = new ScanDetailFileDelegate(
        [this](const QModelIndex& index) { return rows_.nodeAt(rowItems_->rowId(index)); }, theme,
        list_);
    delegate_->rowOf = [this](const QModelIndex& index) { return rowItems_->rowId(index); };
    list_->setItemDelegate(delegate_);
    // A click on a row's check and the Space key both end in rows_.setCheck, so they act alike.
    connect(delegate_, &junk::ui::FileDetailRowDelegate::selectionToggleRequested, this,
            [this](const QModelIndex& index) { rows_.setCheck(rowItems_->rowId(index), 0, {}); });
    connect(delegate_, &junk::ui::FileDetailRowDelegate::expansionToggleRequested, this,
            [this](const QModelIndex& index) { toggleExpansion(rowItems_->rowId(index)); });
    // The list handles several keys itself when it has focus, so the filter has to see them first.
    list_->installEventFilter(this);
    listStack_->addWidget(list_);
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    listEmpty_ = plainLabel(
        qtText(L("scan.detail.empty.no_category_items", "No cleanable items in this category")),
        kit::systemFont(14), secondaryText());
    listEmpty_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(listEmpty_);
    emptyColumn->addStretch(1);
    // Page 1 of the list's stack, shown by syncFiles in place of the list when there are no rows.
    listStack_->addWidget(empty);
    column->addWidget(listHolder, 1);
    fileStack_->addWidget(content);
    return pane;
}

QWidget* ScanDetailView::buildBottomBar() {
    auto* bar = new TintedPane(0.02, this);
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    // The right margin is 8 less than the left because the Done button paints its capsule 8 pixels
    // inside its own edge; the visible capsule thus ends 24 from the side.
    row->setContentsMargins(24, 0, 24 - 8, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Together with the stretch after the size, this keeps the two lines centered in the bar's
    // height.
    texts->addStretch(1);
    texts->addWidget(plainLabel(qtText(L("scan.detail.selection.summary.title", "Selected")),
                                kit::systemFont(13, FontWeight::medium), secondaryText()));
    selectedSize_ = plainLabel({}, kit::systemFont(11, FontWeight::semibold),
                               kit::toQColor(tertiaryTextColor()));
    texts->addWidget(selectedSize_);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    done_ = new DoneButton(bar);
    connect(done_, &QAbstractButton::clicked, this, [this] { closeDetail(); });
    row->addWidget(done_);
    return bar;
}

void ScanDetailView::syncGroups(bool animated) {
    // The items are rebuilt only for a new tree. For the same tree they stay, and only the
    // highlight moves, which is what lets it animate.
    if (shownRoots_ != roots()) {
        shownRoots_ = roots();
        for (auto* item : groups_) {
            groupColumn_->removeWidget(item);
            // deleteLater waits for the event loop, so the item is hidden now or it could still be
            // painted over the new ones.
            item->hide();
            item->deleteLater();
        }
        groups_.clear();
        for (const auto& node : shownRoots_) {
            auto* item = new GroupNavItem(node);
            connect(item, &QAbstractButton::clicked, this, [this, node] { chooseGroup(node); });
            // The count before the push is the index after the last item and before the closing
            // stretch. The layout also makes the pane's content widget the item's parent.
            groupColumn_->insertWidget(static_cast<int>(groups_.size()), item);
            groups_.push_back(item);
        }
        // Fresh items have no earlier highlight to fade from, so the choice is shown at once.
        animated = false;
    }
    for (auto* item : groups_)
        item->setChosen(navigation_.groupID == item->node()->id(), animated);
}

void ScanDetailView::syncCards(bool animated) {
    const ScanNodePtr group = navigation_.group(roots());
    categoryStack_->setCurrentIndex(group ? 1 : 0);
    // Choosing another category in the same group keeps the cards, so their highlight can animate;
    // another group replaces them all.
    if (group != shownGroup_) {
        shownGroup_ = group;
        for (auto* card : cards_) {
            cardColumn_->removeWidget(card);
            card->hide();
            card->deleteLater();  // it may be the one clicked
        }
        cards_.clear();
        // Without a group the old title and description stay in their labels, unseen, because the
        // hint page is in front.
        if (group) {
            groupTitle_->setText(kit::nameText(group->name()));
            groupDescription_->setText(qtText(brivane::groupDescription(group->name())));
            // A group may have no children list. The conditional yields a copy of the list, which
            // the loop keeps alive to its end; each click handler holds its own copy of the child
            // pointer.
            for (const auto& child : group->children() ? *group->children() : ScanNodeList{}) {
                auto* card = new CategoryCardItem(child);
                connect(card, &QAbstractButton::clicked, this,
                        [this, child] { chooseCategory(child); });
                cardColumn_->addWidget(card);
                cards_.push_back(card);
            }
        }
        animated = false;
    }
    for (auto* card : cards_) {
        card->setChosen(navigation_.categoryID == card->node()->id(), animated);
        // The pill and size are read from the node while painting, so a repaint is enough to bring
        // them up to date.
        card->update();
    }
}

void ScanDetailView::syncFiles() {
    const ScanNodePtr category = navigation_.category(roots());
    fileStack_->setCurrentIndex(category ? 1 : 0);
    if (!category) {
        // Empties the list as well as hiding it, so no rows of the former category remain behind
        // the empty page.
        rows_.show({});
        return;
    }
    categoryTitle_->setText(kit::nameText(category->name()));
    categoryDescription_->setText(qtText(brivane::categoryDescription(category->name())));
    // Search text, order and direction are applied here, when the rows are made, which is why each
    // change to one of them comes back to this method.
    rows_.show(scanDetailFileRows(category, searchText_.toStdString(), sortOrder_, sortDirection_));
    // The empty message also appears when the category has items but the search leaves no row.
    listStack_->setCurrentIndex(rows_.firstLevel().empty() ? 1 : 0);
}

void ScanDetailView::syncTotals() {
    // Counts the module's whole result, not just the chosen category.
    selectedSize_->setText(qtText(formatByteCount(scanDetailSelectedSize(module_->scanResult()))));
}

void ScanDetailView::syncSortMenu() {
    // The check mark is part of an entry's label, so both lists are written anew to move it.
    sortItems_->clear();
    for (const auto order : kAllScanDetailSortOrders) {
        sortItems_->addAction(qtText(checkedMenuLabel(localizedLabel(order), order == sortOrder_)),
                              this, [this, order] { setSortOrder(order); });
    }
    sortItems_->addSeparator();
    for (const auto direction : kAllClutterSortDirections) {
        sortItems_->addAction(
            qtText(checkedMenuLabel(localizedLabel(direction), direction == sortDirection_)), this,
            [this, direction] { setSortDirection(direction); });
    }
    sortMenu_->setValue(qtText(localizedLabel(sortOrder_)));
}

void ScanDetailView::onSelectionPosted() {
    // Selection changes no structure, so groups and cards are only repainted, and the cards read
    // their new selected sizes as they paint. The rows have to be told separately, since the list
    // sits behind a model.
    for (auto* item : groups_)
        item->update();
    for (auto* card : cards_)
        card->update();
    rows_.announceSelectionChange();
    syncTotals();
    // Comes after the screen's own updates. Should it publish a change of the module, the tree is
    // still the same and just the total is set again.
    module_->refreshResultSummary();
}

void ScanDetailView::setSearchText(const QString& text) {
    // Avoids building the rows again for the same text. Because searchText_ is set before the
    // field, a report from the field about that same text would also stop here.
    if (text == searchText_)
        return;
    searchText_ = text;
    // Typed text is already in the field; it is written only when the call comes from elsewhere.
    if (search_->text() != text)
        search_->setText(text);
    syncFiles();
}

void ScanDetailView::setSortOrder(ScanDetailSortOrder order) {
    sortOrder_ = order;
    syncSortMenu();
    syncFiles();
}

void ScanDetailView::setSortDirection(ClutterSortDirection direction) {
    sortDirection_ = direction;
    syncSortMenu();
    syncFiles();
}

void ScanDetailView::chooseGroup(const ScanNodePtr& group) {
    // Replaces the whole navigation, group and category alike, so the cards and the files have to
    // be synced after the groups.
    navigation_ = ScanDetailNavigation::choosingGroup(*group);
    syncGroups(true);
    syncCards(true);
    syncFiles();
}

void ScanDetailView::chooseCategory(const ScanNodePtr& category) {
    // The group stays, so its items need no sync and the cards are kept, with the highlight moving
    // between them.
    navigation_.categoryID = category->id();
    syncCards(true);
    syncFiles();
}

void ScanDetailView::toggleExpansion(platform::RowId row) {
    if (!rows_.isExpandable(row))
        return;
    if (rows_.isLoaded(row)) {
        // The view closes the row while its children still exist in the model, and only then are
        // they unloaded.
        list_->collapse(rowItems_->indexOf(row));
        rows_.unloadChildren(row);
        return;
    }
    // The reverse order of collapsing: the children must be in the model before expand has
    // anything to open.
    rows_.loadChildren(row);
    list_->expand(rowItems_->indexOf(row));
    // A single animated value serves the whole list. It is made on the first expansion, owned by
    // the list and found again by its name, so repeated expansions do not pile up objects or
    // connections.
    auto* reveal = list_->findChild<kit::AnimatedValue*>(QStringLiteral("reveal"));
    if (reveal == nullptr) {
        reveal = new kit::AnimatedValue(list_, 1);
        reveal->setObjectName(QStringLiteral("reveal"));
        connect(reveal, &kit::AnimatedValue::changed, list_->viewport(),
                qOverload<>(&QWidget::update));
    }
    // The delegate learns the row before the value starts to move. Setting 0 first restarts a fade
    // that is still under way, and painting waits for the event loop, so the children do not flash
    // at full opacity.
    delegate_->reveal(row, reveal);
    reveal->setValue(0);
    reveal->animateTo(1, kExpansionAnimation);
}

QString ScanDetailView::selectedSizeText() const {
    return selectedSize_->text();
}

QString ScanDetailView::fileEmptyText() const {
    // Follows the pages in view: the text for no chosen category, the one for a list without rows,
    // or an empty string while rows are shown.
    if (fileStack_->currentIndex() == 0)
        return fileEmpty_->text();
    return listStack_->currentIndex() == 1 ? listEmpty_->text() : QString();
}

QString ScanDetailView::categoryEmptyText() const {
    return categoryStack_->currentIndex() == 0 ? categoryEmpty_->text() : QString();
}

void ScanDetailView::closeDetail() {
    // The callback may be empty, in which case Done, Back and Return do nothing. The callers in
    // this class do no further work on the view after it.
    if (close_)
        close_();
}

void ScanDetailView::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the one on the number pad. While the list has focus, Return is caught by
    // eventFilter instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closeDetail();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ScanDetailView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        // The 0 only fills the variable when there is no current row; the branches that use it
        // check for one first.
        const platform::RowId row = current.isValid() ? rowItems_->rowId(current) : 0;
        if (current.isValid() && key->key() == Qt::Key_Space) {
            rows_.setCheck(row, 0, {});
            return true;
        }
        if (current.isValid() && (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
            // True in the two useful pairs, a loaded row with Left (close) and an unloaded one
            // with Right (open). Right on an open row or Left on a closed one changes nothing.
            if (rows_.isLoaded(row) == (key->key() == Qt::Key_Left))
                toggleExpansion(row);
            // The key is consumed even when nothing changed, so the tree view's own handling of
            // the arrow does not run as well.
            return true;
        }
        // Needs no current row, so Return closes the screen from an empty list too.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            closeDetail();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScanDetailView::paintEvent(QPaintEvent*) {
    // A light darkening over whatever lies behind the view, whose own background is translucent.
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.1f));
}

}  // namespace brivane::smartcare::ui
