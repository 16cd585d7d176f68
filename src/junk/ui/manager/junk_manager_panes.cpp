/*
 * Builds the three panes of the junk manager: the categories, the nodes of the chosen category,
 * and the files of the focused node. The panes share one controller; clicks and keys change its
 * state or the nodes' selection, and refresh reads the result back. Past the constructors no pane
 * calls refresh itself, so a change becomes visible when the owner calls it. For the two lists
 * refreshSelection is the lighter path, which re-reads the checks and keeps the rows. Both lists
 * paint through delegates over an adapter that reads the pane's rows, so the adapter has to go
 * before the rows do.
 */
#include "junk/ui/manager/junk_manager_panes.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTreeView>

#include "app/kit/animated_value.h"
#include "app/kit/disk_text.h"
#include "app/kit/focus_ring.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/long_list_tree_view.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/shell/animation_transaction.h"
#include "junk/ui/adaptive_junk_checkbox.h"
#include "junk/ui/cards/junk_card_parts.h"
#include "junk/ui/file_detail_row.h"
#include "junk/ui/junk_shared_widgets.h"
#include "junk/ui/manager/junk_manager_widgets.h"
#include "platform/text/localization.h"

namespace brivane::junk::ui {

using kit::qtText;
using kit::white;
using Category = JunkCleanupManagerCategory;

namespace {

constexpr int kRailRowSpacing = 6;
constexpr int kRailTop = 12;

// Only the value differs between uses: the right pane creates its menu button with an empty one
// and refreshMode fills it in later through setValue.
kit::ManagerMenuLabelSpec selectSpec(const QString& value) {
    kit::ManagerMenuLabelSpec spec;
    spec.title = qtText(platform::L("common.select_colon", "Select:"));
    spec.value = value;
    spec.titleColor = white(0.72);
    spec.valueColor = white(0.94);
    spec.fontSize = 13;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    spec.horizontalPadding = 10;
    spec.verticalPadding = 5;
    return spec;
}

// Shared by the node list and the file tree, whose delegates paint the rows. Both the view and its
// viewport need the translucent attribute, because the viewport is a widget of its own that covers
// the view.
void transparentView(QAbstractItemView* view) {
    view->setFrameShape(QFrame::NoFrame);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAutoFillBackground(false);
    // Turns off the view's own selection, not its current index, which the keyboard handling of
    // both panes relies on.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, the view gets mouse moves only while a button is held, so hovering over a
    // row would go unnoticed.
    view->setMouseTracking(true);
}

// The capsule of the "Restore Removed Items" entry under its symbol and text.
class CapsuleButton final : public JunkHeaderButton {
  public:
    using JunkHeaderButton::JunkHeaderButton;

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The half pixels put the 1-wide outline on pixel centres, so it stays sharp; the
            // other 4 above and below make the capsule lower than the button. A button 32 high
            // gets a box of 23 and corners of 11.5.
            const QRectF box = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
            painter.fillPath(kit::continuousRoundedRect(box, box.height() / 2), white(0.08));
            painter.setPen(QPen(white(0.12), 1));
            painter.drawPath(kit::continuousRoundedRect(box, box.height() / 2));
        }
        JunkHeaderButton::paintEvent(event);
    }
};

}  // namespace

// ---- category rail ----

class JunkManagerLeftPane::Row final : public QAbstractButton {
  public:
    // The row is one large button with a second button, the checkbox, inside it. A click on the
    // checkbox reaches only the checkbox and ticks the category; a click elsewhere chooses the
    // category.
    Row(Category category, JunkManagerController& controller, QWidget* parent)
        : QAbstractButton(parent), category_(category) {
        setObjectName(QStringLiteral("railRow"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setText(qtText(title(category)));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(8);
        checkbox_ = new AdaptiveJunkCheckboxButton(22, this);
        checkbox_->setObjectName(QStringLiteral("railCheckbox"));
        // Stands in for the checkbox in a category without root nodes, so that the title keeps its
        // distance from the left edge.
        placeholder_ = new QWidget(this);
        placeholder_->setFixedSize(18, 18);
        line->addWidget(checkbox_);
        line->addWidget(placeholder_);
        // A title too long for the rail wraps onto a second line, at its own size in
        // either weight, rather than shrinking when the row is chosen.
        bold_ = new kit::ParagraphLabel(text(), kit::systemFont(15, FontWeight::bold), white(1), 0,
                                        this);
        medium_ = new kit::ParagraphLabel(text(), kit::systemFont(15, FontWeight::medium),
                                          white(0.7), 0, this);
        for (auto* label : {bold_, medium_}) {
            // Lets a click on the title through to the row, which would otherwise not receive it.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(label, 1);
        }
        connect(checkbox_, &QAbstractButton::clicked, this,
                [&controller, category] { controller.toggleCategory(category); });
        connect(this, &QAbstractButton::clicked, this,
                [&controller, category] { controller.selectRailCategory(category); });
    }
    // Sets what is visible first and fits the height last, because the layout measures only
    // visible widgets and the bold title may need more lines than the medium one.
    void refresh(const JunkManagerController& controller) {
        const ScanNodeList roots = controller.model().rootNodes(category_);
        checkbox_->setVisible(!roots.empty());
        placeholder_->setVisible(roots.empty());
        checkbox_->setSelectionState(combinedSelectionState(roots));
        const bool selected = controller.category() == category_;
        bold_->setVisible(selected);
        medium_->setVisible(!selected);
        fitHeight();
    }
    Category category() const { return category_; }
    AdaptiveJunkCheckboxButton* checkbox() const { return checkbox_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

  protected:
    // The row draws nothing of its own: its labels and checkbox do, and the kit's ring
    // shows where the keyboard is.
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // fitHeight itself changes the height and so brings another resize. Reacting to the width
        // alone keeps that second resize from calling it again.
        if (event->size().width() != event->oldSize().width())
            fitHeight();
        kit::setFocusRingShape(this, QRectF(rect()), 10);
    }

  private:
    // As tall as the shown title's lines are at the row's width: the bold title may take a
    // line more than the medium one.
    void fitHeight() {
        // Before the first layout there may be no width to wrap the title to.
        if (width() <= 0)
            return;
        setFixedHeight(layout()->totalHeightForWidth(width()));
        // Places the children at once; otherwise they would keep their old places until the
        // layout's next pass.
        layout()->setGeometry(rect());
    }
    Category category_;
    AdaptiveJunkCheckboxButton* checkbox_;
    QWidget* placeholder_;
    // The title in its two weights, the one of the row's state shown.
    kit::ParagraphLabel* bold_;
    kit::ParagraphLabel* medium_;
};

JunkManagerLeftPane::JunkManagerLeftPane(JunkManagerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), highlight_(new kit::AnimatedValue(this, 0)) {
    setObjectName(QStringLiteral("junkManagerRail"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, kRailTop, 14, 0);
    column->setSpacing(kRailRowSpacing);
    for (Category category : allJunkCleanupManagerCategories()) {
        auto* row = new Row(category, controller, this);
        rows_.push_back(row);
        column->addWidget(row);
    }
    column->addStretch(1);
    connect(highlight_, &kit::AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    const auto& all = allJunkCleanupManagerCategories();
    const auto at = std::find(all.begin(), all.end(), controller.category());
    // Puts the tile straight onto the current category, so that it doesn't slide there from the
    // first row when the pane opens.
    highlight_->setValue(static_cast<double>(at - all.begin()));
    refresh();
}

void JunkManagerLeftPane::refresh() {
    for (Row* row : rows_)
        row->refresh(controller_);
    const auto& all = allJunkCleanupManagerCategories();
    const double target = static_cast<double>(
        std::find(all.begin(), all.end(), controller_.category()) - all.begin());
    // Compared with the target and not with the value on its way there, so a refresh during the
    // slide doesn't start it again.
    if (target != highlight_->target()) {
        const auto animation = shell::currentAnimation();
        // A change made inside an animation transaction moves the tile with that animation;
        // otherwise it slides for 0.2 seconds.
        highlight_->animateTo(target, animation ? animation : Animation::easeInOut(0.2));
    }
}

double JunkManagerLeftPane::highlightPosition() const {
    return highlight_->value();
}

QAbstractButton* JunkManagerLeftPane::rowButton(Category category) const {
    for (Row* row : rows_)
        if (row->category() == category)
            return row;
    return nullptr;
}

AdaptiveJunkCheckboxButton* JunkManagerLeftPane::checkbox(Category category) const {
    for (Row* row : rows_)
        if (row->category() == category)
            return row->checkbox();
    return nullptr;
}

void JunkManagerLeftPane::paintEvent(QPaintEvent*) {
    if (rows_.empty())
        return;
    // The tile slides between the rows (all of one height) as the focus moves.
    const double position = highlight_->value();
    // Clamped at both ends, because a category missing from the list gives a position equal to the
    // number of rows. With 5 rows, position 5 gives first 4 and second 4, and the tile rests on
    // the last row.
    const int first =
        std::clamp(static_cast<int>(std::floor(position)), 0, static_cast<int>(rows_.size()) - 1);
    const int second = std::min(first + 1, static_cast<int>(rows_.size()) - 1);
    const double fraction = position - first;
    const QRectF a(rows_[first]->geometry());
    const QRectF b(rows_[second]->geometry());
    // Blends the two tops: at position 1.25, with rows 1 and 2 starting at 68 and 124, the tile
    // starts at 68 + 56 * 0.25 = 82. Left edge, width and height come from the first of the two
    // rows.
    const QRectF tile(a.left(), a.top() + (b.top() - a.top()) * fraction, a.width(), a.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRoundedRect(tile, 10), white(0.12));
}

// ---- node list ----

JunkManagerMiddlePane::JunkManagerMiddlePane(JunkManagerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), items_(new kit::RowItemModel(rows_, this)) {
    setObjectName(QStringLiteral("junkManagerNodeList"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(scroll_);
    outer->addWidget(scroll_);
    auto* content = new QWidget(scroll_);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 18, 0, 24);
    column->setSpacing(18);
    title_ = card::label({}, 20, FontWeight::bold, white(1), content);
    // Ignores the text's own width, so a long title can't make the content wider than the pane.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setContentsMargins(18, 0, 18, 0);
    column->addWidget(title_);
    auto* descriptionBox = new QWidget(content);
    auto* descriptionLayout = new QVBoxLayout(descriptionBox);
    descriptionLayout->setContentsMargins(18, 0, 18, 0);
    description_ = new kit::ParagraphLabel({}, kit::systemFont(13, FontWeight::medium), white(0.62),
                                           3, descriptionBox);
    description_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    descriptionLayout->addWidget(description_);
    column->addWidget(descriptionBox);
    column->addWidget(junkDivider(Qt::Horizontal, 0.08, content));
    block_ = new QWidget(content);
    column->addWidget(block_);
    list_ = new QListView(content);
    list_->setObjectName(QStringLiteral("nodeRows"));
    transparentView(list_);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view then measures one row and takes that height for all, which agrees with fitList
    // multiplying a single row height.
    list_->setUniformItemSizes(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setModel(items_);
    delegate_ = new JunkNodeFilterRowDelegate(
        [this](const QModelIndex& index) -> const ScanNode* {
            // The bounds check covers an invalid index, whose row is -1, as well as one left over
            // from a longer list.
            const int row = index.row();
            return row >= 0 && row < rows_.size() ? rows_.at(row).get() : nullptr;
        },
        this);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_);
    column->addStretch(1);
    scroll_->setWidget(content);
    // The scroll area fills its content's background unless told otherwise.
    content->setAutoFillBackground(false);

    // Unlike the delegate's lookup this returns the owning pointer, so the handlers keep hold of
    // the node even if the controller's action leads to new rows.
    const auto nodeAt = [this](const QModelIndex& index) -> ScanNodePtr {
        const int row = index.row();
        return row >= 0 && row < rows_.size() ? rows_.at(row) : nullptr;
    };
    connect(delegate_, &JunkNodeFilterRowDelegate::checkboxClicked, this,
            [this, nodeAt](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
                if (auto node = nodeAt(index)) {
                    // The same modifier test serves the mouse and the Space key, so both tell a
                    // plain toggle from selecting only this node in the same way.
                    if (isSelectOnlyClick(modifiers))
                        controller_.selectOnly(node);
                    else
                        controller_.toggle({node});
                }
            });
    connect(delegate_, &JunkNodeFilterRowDelegate::rowClicked, this,
            [this, nodeAt](const QModelIndex& index) {
                if (auto node = nodeAt(index))
                    controller_.focusNode(*node);
            });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = list_->indexAt(point);
        // A click below the last row gives an invalid index with row -1, for which contextMenuFor
        // returns null and no menu opens.
        if (QMenu* menu = contextMenuFor(index.row()))
            menu->popup(list_->viewport()->mapToGlobal(point));
    });
    // The keyboard: Space ticks the current row (Alt or Ctrl: only it), Return focuses it,
    // the menu key opens its context menu.
    class Keys final : public QObject {
      public:
        Keys(JunkManagerMiddlePane* pane, decltype(nodeAt) at)
            : QObject(pane), pane_(pane), at_(at) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::KeyPress)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            const auto node = at_(pane_->list_->currentIndex());
            // Without a current row every key goes on to the list, so the arrow keys can still
            // make a row current.
            if (!node)
                return false;
            if (key->key() == Qt::Key_Space) {
                if (isSelectOnlyClick(key->modifiers()))
                    pane_->controller_.selectOnly(node);
                else
                    pane_->controller_.toggle({node});
                // Consumes the key, so the list doesn't also apply its own meaning of Space.
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                pane_->controller_.focusNode(*node);
                return true;
            }
            if (key->key() == Qt::Key_Menu) {
                if (QMenu* menu = pane_->contextMenuFor(pane_->list_->currentIndex().row()))
                    menu->popup(pane_->list_->viewport()->mapToGlobal(
                        pane_->list_->visualRect(pane_->list_->currentIndex()).center()));
                return true;
            }
            return false;
        }

      private:
        JunkManagerMiddlePane* pane_;
        decltype(nodeAt) at_;
    };
    // Installed on the list and not on its viewport, because the list is the widget that gets the
    // key events. The pane is the filter's parent and deletes it.
    list_->installEventFilter(new Keys(this, nodeAt));
    refresh();
}

JunkManagerMiddlePane::~JunkManagerMiddlePane() {
    // The adapter reads the rows until it goes.
    list_->setModel(nullptr);
    // Deleted here rather than left to the parent: QWidget deletes its children only after this
    // class's members, rows_ among them, are gone.
    delete items_;
}

// Returns null for a row out of range. The caller shows the menu with popup, which returns at
// once, so the menu deletes itself when it closes.
QMenu* JunkManagerMiddlePane::contextMenuFor(int row) {
    if (row < 0 || row >= rows_.size())
        return nullptr;
    // The actions capture the node and not the row number, so they still act on the right node if
    // the rows change while the menu is open.
    const ScanNodePtr node = rows_.at(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("nodeContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        menu->addAction(qtText(platform::L("junk.cleanup.menu.select_only", "Select Only This"))),
        &QAction::triggered, this, [this, node] { controller_.selectOnly(node); });
    connect(menu->addAction(qtText(platform::L("common.select_all", "Select All"))),
            &QAction::triggered, this, [this, node] { controller_.selectAll({node}); });
    connect(menu->addAction(qtText(platform::L("common.deselect_all", "Deselect All"))),
            &QAction::triggered, this, [this, node] { controller_.clear(node); });
    if (offersRestoreRecommended(*node)) {
        connect(menu->addAction(
                    qtText(platform::L("junk.cleanup.selection.restore", "Restore Recommended"))),
                &QAction::triggered, this, [node] { restoreRecommendedSelection(*node); });
    }
    return menu;
}

// Replaces the part between the divider and the rows, which depends on the category alone. The
// same category returns early and keeps its widgets.
void JunkManagerMiddlePane::rebuildBlock() {
    const Category category = controller_.category();
    if (blockCategory_ == category)
        return;
    blockCategory_ = category;
    // A new block in the old one's place.
    auto* column = static_cast<QVBoxLayout*>(block_->parentWidget()->layout());
    // The index is taken while the old block is still in the column. The new one goes in at that
    // index and pushes the old one down until it is deleted.
    const int at = column->indexOf(block_);
    QWidget* old = block_;
    block_ = new QWidget(old->parentWidget());
    block_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->insertWidget(at, block_);
    delete old;
    auto* layout = new QVBoxLayout(block_);
    layout->setContentsMargins(18, 0, 18, 0);
    // The old button was deleted along with the old block, and only the universal binaries branch
    // creates another, so the pointer must not outlive it.
    recovery_ = nullptr;
    layout->setSpacing(10);
    // The categories fall into three groups: those with a section label show just that, universal
    // binaries gets a badge, a note and the restore button, and the rest get the legend.
    if (auto label = nodeListSectionLabel(category)) {
        layout->addWidget(card::label(*label, 12, FontWeight::bold, white(0.6), block_));
    } else if (category == Category::universalBinaries) {
        auto* noteRow = new QHBoxLayout();
        noteRow->setSpacing(8);
        noteRow->addWidget(new JunkSafetyBadge(JunkSafetyTier::confirm, block_));
        // Our font is wider than the one the pane was drawn for: the note wraps onto the
        // lines it needs rather than lose its end.
        auto* note =
            card::label(platform::L("junk.cleanup.universal_binaries.default_selection_note",
                                    "Main executables and core frameworks are selected by default"),
                        11, FontWeight::semibold, white(0.52), block_);
        note->setObjectName(QStringLiteral("defaultSelectionNote"));
        note->setWordWrap(true);
        note->setMinimumWidth(0);
        noteRow->addWidget(note, 1);
        layout->addLayout(noteRow);
        auto* recovery = new CapsuleButton(
            "clock.arrow.circlepath",
            qtText(platform::L("junk.cleanup.universal_binaries.restore_removed_button",
                               "Restore Removed Items")),
            12, kit::hexColor("B7FF8A"), block_);
        recovery->setObjectName(QStringLiteral("restoreRemovedItems"));
        connect(recovery, &QAbstractButton::clicked, this, [this] { controller_.showRecovery(); });
        recovery_ = recovery;
        layout->addWidget(recovery, 0, Qt::AlignLeft);
    } else {
        // 36 is the block's left and right inset of 18 each, so the legend is given the width that
        // is really left.
        layout->addWidget(new XcodeSafetyLegend(kWidth - 36, block_));
    }
}

void JunkManagerMiddlePane::fitList() {
    // The list has no scroll bar, so it has to be exactly as tall as its rows: 10 rows of 40 need
    // 400, and an empty list takes no height. It depends on both the rows and the category, hence
    // the call after each refresh of the rows.
    list_->setFixedHeight(rows_.size() *
                          JunkNodeFilterRowDelegate::rowHeight(controller_.category()));
}

void JunkManagerMiddlePane::refresh() {
    const Category category = controller_.category();
    title_->setText(qtText(title(category)));
    description_->setText(qtText(subtitle(category)));
    rebuildBlock();
    delegate_->setCategory(category);
    rows_.show(controller_.visibleNodes());
    const ScanNodePtr focused = controller_.focusedNode();
    delegate_->setFocusedNode(focused.get());
    fitList();
    // A change of focus alone alters no row in the model, so the list is told to repaint for the
    // new highlight.
    list_->viewport()->update();
}

void JunkManagerMiddlePane::refreshSelection() {
    rows_.announceSelectionChange();
}

// ---- file table ----

namespace {

// The rows of a folder that just opened fade in with it.
class FadingFileRowDelegate final : public FileDetailRowDelegate {
  public:
    FadingFileRowDelegate(std::function<const ScanNode*(const QModelIndex&)> nodeAt,
                          std::function<double(const QModelIndex&)> presence, QColor theme,
                          QObject* parent)
        : FileDetailRowDelegate(std::move(nodeAt), theme, parent), presence_(std::move(presence)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // At presence 0 nothing is drawn, but the row keeps its height: the space opens first and
        // the content then fades into it.
        const double presence = presence_(index);
        if (presence <= 0)
            return;
        painter->save();
        // Multiplies the painter's opacity instead of setting it, so an opacity already in force
        // still counts. The save and restore around it keep the fade from reaching the next row.
        painter->setOpacity(painter->opacity() * presence);
        FileDetailRowDelegate::paint(painter, option, index);
        painter->restore();
    }

  private:
    std::function<double(const QModelIndex&)> presence_;
};

}  // namespace

JunkManagerRightPane::JunkManagerRightPane(JunkManagerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), items_(new kit::RowItemModel(rows_, this)) {
    setObjectName(QStringLiteral("junkManagerFileTable"));
    setAttribute(Qt::WA_TranslucentBackground);
    stack_ = new QStackedLayout(this);
    emptyCategory_ = new QWidget(this);
    new QVBoxLayout(emptyCategory_);
    emptyCategory_->layout()->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(emptyCategory_);

    detail_ = new QWidget(this);
    auto* column = new QVBoxLayout(detail_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(detail_);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 18, 24, 16);
    headerColumn->setSpacing(10);
    name_ = card::label({}, 18, FontWeight::bold, white(0.96), header);
    name_->setObjectName(QStringLiteral("focusedNodeName"));
    headerColumn->addWidget(name_);
    description_ = new kit::ParagraphLabel({}, kit::systemFont(13, FontWeight::medium), white(0.68),
                                           4, header);
    headerColumn->addWidget(description_);
    badgeSlot_ = new QWidget(header);
    new QHBoxLayout(badgeSlot_);
    badgeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(badgeSlot_);
    auto* selectRow = new QHBoxLayout();
    selectRow->setContentsMargins(0, 4, 0, 0);
    selectRow->setSpacing(10);
    selectItems_ = new QMenu(this);
    selectItems_->setObjectName(QStringLiteral("selectMenuItems"));
    selectMenu_ = new kit::ManagerMenuButton(selectSpec({}), selectItems_, header);
    selectMenu_->setObjectName(QStringLiteral("selectMenu"));
    // Filled each time it opens, because the entries depend on the focused node and on whether it
    // offers a restore at that moment.
    connect(selectItems_, &QMenu::aboutToShow, this, [this] { fillSelectMenu(); });
    selectRow->addWidget(selectMenu_);
    modeDetail_ = card::label({}, 12, FontWeight::medium, white(0.58), header);
    modeDetail_->setMinimumWidth(0);
    // Lets the text give way to the menu button beside it instead of widening the header;
    // refreshMode shortens it to the width it gets.
    modeDetail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    selectRow->addWidget(modeDetail_, 1);
    headerColumn->addLayout(selectRow);
    column->addWidget(header);
    column->addWidget(junkDivider(Qt::Horizontal, 0.1, detail_));

    tree_ = new kit::LongListTreeView(detail_);
    tree_->setObjectName(QStringLiteral("fileRows"));
    transparentView(tree_);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(0);
    tree_->setUniformRowHeights(true);
    // Keeps the tree from opening and closing folders by itself. Folders go through
    // toggleExpansion, which loads the children first and starts their fade; calls to expand and
    // collapse from the code still work.
    tree_->setItemsExpandable(false);
    tree_->setExpandsOnDoubleClick(false);
    kit::useDarkScrollBars(tree_);
    tree_->setModel(items_);
    const auto nodeAt = [this](const QModelIndex& index) -> const ScanNode* {
        // Goes through the row's id and not its number, because in a tree the number counts only
        // within the parent and repeats from folder to folder.
        return rows_.nodeAt(items_->rowId(index));
    };
    delegate_ = new FadingFileRowDelegate(
        nodeAt,
        [this](const QModelIndex& index) {
            // A row fades with the folder it lies in, so the parent's id is looked up and not its
            // own.
            return expansionPresence(items_->rowId(index.parent()));
        },
        kit::hexColor(categoryAccentHex(controller.category())), this);
    tree_->setItemDelegate(delegate_);
    tree_->installEventFilter(this);
    connect(delegate_, &FileDetailRowDelegate::selectionToggleRequested, this,
            [this](const QModelIndex& index) {
                rows_.setCheck(items_->rowId(index), 0, platform::RowCheckState::checked);
            });
    connect(delegate_, &FileDetailRowDelegate::expansionToggleRequested, this,
            [this](const QModelIndex& index) { toggleExpansion(index); });
    column->addWidget(tree_, 1);
    noMatch_ = new JunkInlineEmptyView(qtText(noMatchingFilesMessage()), detail_);
    noMatch_->setObjectName(QStringLiteral("noMatchingFiles"));
    column->addWidget(noMatch_);
    column->addStretch(0);
    stack_->addWidget(detail_);
    refresh();
}

JunkManagerRightPane::~JunkManagerRightPane() {
    // The adapter reads the rows until it goes.
    tree_->setModel(nullptr);
    // Must happen while rows_ still exists: children left to QWidget are deleted only after this
    // class's members.
    delete items_;
}

bool JunkManagerRightPane::showsEmptyCategory() const {
    return stack_->currentWidget() == emptyCategory_;
}

bool JunkManagerRightPane::showsNoMatch() const {
    // Asks for the hidden flag and not isVisible, which would also be false while the window
    // itself isn't shown.
    return stack_->currentWidget() == detail_ && !noMatch_->isHidden();
}

// Folders without an entry, and the top level with them, count as fully present.
double JunkManagerRightPane::expansionPresence(platform::RowId parent) const {
    const auto found = expansions_.find(parent);
    return found != expansions_.end() ? found->second->value() : 1;
}

// Opens or closes a folder. The id is taken first, because an index may no longer hold once
// children are loaded, while the id still leads to the row.
void JunkManagerRightPane::toggleExpansion(const QModelIndex& index) {
    const platform::RowId row = items_->rowId(index);
    if (!rows_.isExpandable(row))
        return;
    const auto found = expansions_.find(row);
    // Drops a fade left from the last opening, finished or not, so that a folder opened again
    // starts from 0 and a closed one leaves nothing running.
    if (found != expansions_.end()) {
        found->second->deleteLater();
        expansions_.erase(found);
    }
    if (tree_->isExpanded(index)) {
        // The view closes the folder before its children are unloaded, so it isn't showing rows
        // that are being removed.
        tree_->collapse(index);
        rows_.unloadChildren(row);
        return;
    }
    rows_.loadChildren(row);
    // The index is looked up again through the id, since the one passed in dates from before the
    // children were loaded.
    tree_->expand(items_->indexOf(row));
    // The children come in by the default animation.
    auto* presence = new kit::AnimatedValue(tree_->viewport(), 0);
    connect(presence, &kit::AnimatedValue::changed, tree_->viewport(),
            qOverload<>(&QWidget::update));
    // Painting waits for the event loop, so the new rows are first drawn with this entry in place,
    // at presence 0, and don't flash at full strength.
    expansions_[row] = presence;
    presence->animateTo(1, Animation::easeInOut(0.35));
}

void JunkManagerRightPane::fillSelectMenu() {
    // Also deletes the actions of the last opening, which belong to the menu. Without a focused
    // node the menu then stays empty.
    selectItems_->clear();
    const ScanNodePtr node = controller_.focusedNode();
    if (!node)
        return;
    if (offersRestoreRecommended(*node)) {
        connect(selectItems_->addAction(
                    qtText(platform::L("junk.cleanup.selection.restore", "Restore Recommended"))),
                &QAction::triggered, this, [node] { restoreRecommendedSelection(*node); });
    }
    connect(selectItems_->addAction(qtText(platform::L("common.select_all", "Select All"))),
            &QAction::triggered, this, [this, node] { controller_.selectAll({node}); });
    connect(selectItems_->addAction(qtText(platform::L("common.deselect_all", "Deselect All"))),
            &QAction::triggered, this, [node] { clearSelection(*node); });
}

// Fills the tree for the focused node and decides between tree and message. A node with children
// lists those that pass the query; one without is listed itself as a single row, unless a query is
// set and it doesn't match.
void JunkManagerRightPane::showRows(const ScanNodePtr& node) {
    for (auto& [row, value] : expansions_)
        value->deleteLater();
    // The entries are keyed by ids of the rows about to be replaced, and all folders start closed
    // in the new ones.
    expansions_.clear();
    const std::string query = controller_.query();
    bool empty = false;
    // A node whose list of children is present but empty is treated like one without children, so
    // it appears as its own row.
    if (node->children() && !node->children()->empty()) {
        rows_.show(*node->children(), junkManagerArrangement(query, controller_.sortOrder()));
        // Counted after the query was applied: a folder with 12 children of which none matches has
        // 0 rows at the root and shows the message.
        empty = rows_.rowCount(platform::kRootRow) == 0;
    } else if (!query.empty() && !nodeMatchesQuery(*node, query)) {
        rows_.show({});
        empty = true;
    } else {
        rows_.show({node});
    }
    noMatch_->setVisible(empty);
    tree_->setVisible(!empty);
}

void JunkManagerRightPane::refresh() {
    const Category category = controller_.category();
    // The category's empty view and accent colour are set up even if a node is focused, so they
    // are ready when the node goes away.
    if (shownCategory_ != category) {
        shownCategory_ = category;
        delete emptyView_;
        emptyView_ =
            new JunkEmptyDetailView(qtText(emptyCategoryMessage(category)), emptyCategory_);
        emptyCategory_->layout()->addWidget(emptyView_);
        delegate_->setThemeColor(kit::hexColor(categoryAccentHex(category)));
        // Forces fresh rows below, even if the focused node is the same as before.
        shownNode_ = nullptr;
    }
    const ScanNodePtr node = controller_.focusedNode();
    if (!node) {
        stack_->setCurrentWidget(emptyCategory_);
        // Forgotten along with the rows, so that the next focused node is loaded again even if it
        // is the one shown last.
        shownNode_ = nullptr;
        rows_.show({});
        return;
    }
    stack_->setCurrentWidget(detail_);
    name_->setText(kit::nameText(node->name()));
    description_->setText(qtText(junkDetailDescription(node->name(), category)));
    delete badge_;
    badge_ = nullptr;
    if (showsSafetyBadge(category)) {
        badge_ = new JunkSafetyBadge(safetyTierForNode(node->name(), category), badgeSlot_);
        static_cast<QHBoxLayout*>(badgeSlot_->layout())->addWidget(badge_, 0, Qt::AlignLeft);
    }
    // A hidden slot takes no part in the layout, so a header without a badge doesn't keep an extra
    // gap of 10.
    badgeSlot_->setVisible(badge_ != nullptr);
    const std::string query = controller_.query();
    // Rows are replaced only when the node, the query or the order has changed. Otherwise open
    // folders stay open, and only the checks and the mode text are read again. The node is
    // compared by address alone.
    if (node.get() != shownNode_ || query != shownQuery_ ||
        controller_.sortOrder() != shownOrder_) {
        shownNode_ = node.get();
        shownQuery_ = query;
        shownOrder_ = controller_.sortOrder();
        // Fresh rows read their checks as they paint.
        showRows(node);
        refreshMode(*node);
    } else {
        refreshSelection();
    }
}

void JunkManagerRightPane::refreshSelection() {
    rows_.announceSelectionChange();
    // The mode follows from what is ticked inside the node, so it is worked out again with every
    // change of the checks.
    if (const ScanNodePtr node = controller_.focusedNode())
        refreshMode(*node);
}

void JunkManagerRightPane::refreshMode(const ScanNode& node) {
    const JunkSelectionMode mode = junkSelectionMode(node);
    selectMenu_->setValue(qtText(title(mode)));
    const QString detail = qtText(detailText(mode));
    modeDetail_->setText(modeDetail_->fontMetrics().elidedText(detail, Qt::ElideRight,
                                                               std::max(40, modeDetail_->width())));
    // Carries the full text, which the label may show only in part.
    modeDetail_->setToolTip(kit::plainToolTip(detail));
}

bool JunkManagerRightPane::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses of the tree are handled here, and only with a current row. Up, down and
    // other keys fall through to the tree and move the current row as usual.
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = tree_->currentIndex();
        const platform::RowId row = items_->rowId(current);
        if (!current.isValid())
            return false;
        switch (key->key()) {
            case Qt::Key_Space:
                rows_.setCheck(row, 0, platform::RowCheckState::checked);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Return opens or closes a folder but acts on the check of a file, while Space
                // acts on the check of either.
                if (rows_.isExpandable(row))
                    toggleExpansion(current);
                else
                    rows_.setCheck(row, 0, platform::RowCheckState::checked);
                return true;
            case Qt::Key_Right:
                if (rows_.isExpandable(row) && !tree_->isExpanded(current))
                    toggleExpansion(current);
                // Consumed even when there is nothing to open, so the tree never applies its own
                // handling of the arrow, which could scroll sideways or move the current row. Left
                // does the same.
                return true;
            case Qt::Key_Left:
                if (tree_->isExpanded(current))
                    toggleExpansion(current);
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::junk::ui
