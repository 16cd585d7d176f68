/*
 * Builds the manager's card once and then keeps its widgets in step with a ClutterManager. Input
 * from the search field, sort menu, rail, panes and keys goes to that manager; its changed signal
 * comes back into refresh, which copies the manager's state into the widgets. Both pairs of panes
 * live as long as the view, and refresh shows the one that suits the category. Changes of category
 * or filter made through the view also restart a fade of the panes.
 */
#include "clutter/ui/clutter_manager_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/manager_style.h"
#include "app/core/theme_color.h"
#include "app/kit/animated_value.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_action_bar.h"
#include "app/kit/manager_category_rail.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/manager_top_bar.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/ui/clutter_manager_panes.h"
#include "clutter/ui/clutter_manager_rules.h"
#include "clutter/viewmodel/clutter_report.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"

namespace brivane::clutter_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;

namespace {

ManagerStyle clutterManagerStyle() {
    return ManagerStyle(colorFromHex("9D5BFF"));
}

// A rail row is known by its index in this list: the click handler turns a row into a category
// with it and refresh turns the category back into a row, so both must use the same order.
const std::vector<ClutterManagerCategory>& railCategories() {
    static const std::vector<ClutterManagerCategory> categories(
        kAllClutterManagerCategories.begin(), kAllClutterManagerCategories.end());
    return categories;
}

// The primary button: the title on a white capsule, dimmed while disabled.
class PrimaryButton final : public PlainButton {
  public:
    PrimaryButton(const ManagerStyle& style, QWidget* parent)
        : PlainButton(parent), font_(kit::toQFont(style.primaryButtonFont)) {
        setFont(font_);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // These margins are the same as the capsule's inset in paintEvent; change them together,
        // or the focus ring leaves the capsule's edge.
        setCapsuleFocusRing(QMarginsF(4, 2, 4, 6));
    }
    // The 52 and 24 are padding inside the capsule, the two 8s the margins outside it (4 + 4
    // across, 2 + 6 down). A title 100 wide and 16 high gives a widget of 160 by 48 and a capsule
    // of 152 by 40.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font_);
        return {metrics.horizontalAdvance(text()) + 52 + 8, metrics.height() + 24 + 8};
    }
    // The minimum equals the hint, so a tight layout does not squeeze the button and cut its
    // title.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
        const QPainterPath capsule = kit::continuousRoundedRect(box, box.height() / 2);
        // The shadow goes down before the fill, which then covers the part under the capsule. Its
        // alpha is 40 of 255 when enabled and 10 when disabled; the larger bottom margin leaves
        // room for its offset of 2.
        kit::paintShadow(p, capsule,
                         QColor(0, 0, 0, static_cast<int>(255 * (enabled ? 0.16 : 0.04))), 8,
                         QPointF(0, 2));
        p.fillPath(capsule, white(enabled ? (isDown() ? 0.8 : 0.94) : 0.48));
        p.setFont(font_);
        p.setPen(hexColor("1F1138", enabled ? 0.96 : 0.48));
        p.drawText(box, Qt::AlignCenter, text());
    }

  private:
    QFont font_;
};

QWidget* dividerLine(QWidget* parent, const ManagerStyle& style) {
    auto* line = new QWidget(parent);
    line->setFixedWidth(1);
    // A plain QWidget does not paint its palette's window colour by itself; without the auto fill
    // the line would stay invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, kit::toQColor(style.divider));
    line->setPalette(palette);
    return line;
}

kit::ManagerMenuLabelSpec sortSpec(const ManagerStyle& style) {
    return clutterMenuSpec(qtText(L("common.sort_colon", "Sort:")),
                           kit::toQColor(style.textSecondary), kit::toQColor(style.textPrimary),
                           13);
}

}  // namespace

// The initialisers read the members viewModel_ and onClose_, since the parameters are already
// moved from. Members are initialised in the order of their declaration, so both must stay
// declared before manager_ in the header. The manager is told only whether a close action exists;
// calling it stays with the view.
ClutterManagerView::ClutterManagerView(std::shared_ptr<ClutterViewModel> viewModel,
                                       ClutterManagerCategory category,
                                       std::function<void()> onClose, bool showsCategoryRail,
                                       std::optional<std::string> completionTitle, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      onClose_(std::move(onClose)),
      showsCategoryRail_(showsCategoryRail),
      manager_(std::make_unique<ClutterManager>(
          viewModel_, category,
          ClutterManagerOptions{static_cast<bool>(onClose_), std::move(completionTitle)})) {
    setObjectName(QStringLiteral("clutterManager"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    const ManagerStyle style = clutterManagerStyle();

    auto* card = new QVBoxLayout(this);
    // The same insets as the card shape in paintEvent, so the content starts at the painted edge;
    // change both together.
    card->setContentsMargins(14, 8, 8, 10);
    card->setSpacing(0);

    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    search_ = new kit::ManagerSearchField(style, {}, trailing);
    search_->setObjectName(QStringLiteral("clutterSearch"));
    connect(search_, &kit::ManagerSearchField::textEdited, this,
            [this](const QString& text) { manager_->setSearchText(text.toStdString()); });
    trailingRow->addWidget(search_, 0, Qt::AlignVCenter);
    sortEntries_ = new QMenu(this);
    auto spec = sortSpec(style);
    spec.value = qtText(localizedLabel(manager_->sortOrder()));
    sort_ = new kit::ManagerMenuButton(spec, sortEntries_, trailing);
    sort_->setObjectName(QStringLiteral("clutterSortMenu"));
    sort_->setFocusPolicy(Qt::StrongFocus);
    trailingRow->addWidget(sort_, 0, Qt::AlignVCenter);
    topBar_ = new kit::ManagerTopBar(style, {}, trailing, this);
    topBar_->backButton()->setObjectName(QStringLiteral("clutterManagerBack"));
    topBar_->backButton()->setFocusPolicy(Qt::StrongFocus);
    connect(topBar_, &kit::ManagerTopBar::backClicked, this, [this] { close(); });
    card->addWidget(topBar_);

    banner_ = new ClutterPartialResultBanner([this] { viewModel_->startScan(); }, this);
    card->addWidget(banner_);
    unreadable_ = new ClutterUnreadableFoldersBanner(this);
    card->addWidget(unreadable_);

    auto* content = new QHBoxLayout;
    content->setSpacing(0);
    rail_ = new kit::ManagerCategoryRail(style, this);
    rail_->setObjectName(QStringLiteral("clutterCategoryRail"));
    rail_->setFixedWidth(static_cast<int>(style.categoryRailWidth));
    rail_->setCategories(railCategories(), manager_->selectedCategory());
    for (int i = 0; i < rail_->rowCount(); ++i)
        rail_->rowButton(i)->setFocusPolicy(Qt::StrongFocus);
    // The row is checked against the list before it is used as an index, so a row outside it, such
    // as -1, is ignored.
    connect(rail_, &kit::ManagerCategoryRail::rowClicked, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(railCategories().size()))
            selectCategory(railCategories()[static_cast<std::size_t>(row)]);
    });
    content->addWidget(rail_);
    railLine_ = dividerLine(this, style);
    content->addWidget(railLine_);
    rail_->setVisible(showsCategoryRail_);
    railLine_->setVisible(showsCategoryRail_);

    panes_ = new QWidget(this);
    auto* panesRow = new QHBoxLayout(panes_);
    panesRow->setContentsMargins(0, 0, 0, 0);
    panesRow->setSpacing(0);
    listPanes_ = new QWidget(panes_);
    {
        auto* row = new QHBoxLayout(listPanes_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The pane's choice goes through the view's selectFilter and not straight to the manager,
        // so that it gets the fade.
        filterPane_ = new ClutterManagerFilterPane(
            *manager_, [this](ClutterManagerFilter filter) { selectFilter(std::move(filter)); },
            listPanes_);
        filterPane_->setFixedWidth(kClutterFilterPaneWidth);
        row->addWidget(filterPane_);
        row->addWidget(dividerLine(listPanes_, style));
        tablePane_ = new ClutterFileTablePane(*manager_, listPanes_);
        row->addWidget(tablePane_, 1);
    }
    panesRow->addWidget(listPanes_, 1);
    groupPanes_ = new QWidget(panes_);
    {
        auto* row = new QHBoxLayout(groupPanes_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        groupPane_ = new ClutterGroupPane(*manager_, groupPanes_);
        groupPane_->setFixedWidth(kClutterGroupPaneWidth);
        row->addWidget(groupPane_);
        row->addWidget(dividerLine(groupPanes_, style));
        inspectPane_ = new ClutterFileInspectPane(*manager_, groupPanes_);
        row->addWidget(inspectPane_, 1);
    }
    panesRow->addWidget(groupPanes_, 1);
    fade_ = new QGraphicsOpacityEffect(panes_);
    fade_->setOpacity(1);
    // The effect is off at rest, so the panes are painted directly and not through an offscreen
    // picture on each repaint.
    fade_->setEnabled(false);
    panes_->setGraphicsEffect(fade_);
    fadeValue_ = new kit::AnimatedValue(panes_, 1);
    // Each step of the animation sets the opacity and switches the effect: at 0.5 it is on and
    // half transparent, at 1 it goes off again.
    connect(fadeValue_, &kit::AnimatedValue::changed, this, [this] {
        const double value = fadeValue_->value();
        fade_->setOpacity(value);
        fade_->setEnabled(value < 1);
    });
    content->addWidget(panes_, 1);
    card->addLayout(content, 1);

    primary_ = new PrimaryButton(style, this);
    primary_->setObjectName(QStringLiteral("clutterPrimaryButton"));
    // The host's close action runs only if the manager's action returns true and a host gave one;
    // otherwise the click ends with the manager's action.
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (manager_->performPrimaryAction() && onClose_)
            onClose_();
    });
    actionBar_ = new kit::ManagerActionBar(style, primary_, this);
    card->addWidget(actionBar_);

    // The lists' arrows move the focus by group; the Space on the list ticks.
    for (QWidget* list :
         std::initializer_list<QWidget*>{tablePane_->list(), groupPane_->list(),
                                         inspectPane_->memberList(), inspectPane_->thumbnails()})
        list->installEventFilter(this);

    // Connected after the panes and bars exist, because refresh uses them without null checks.
    connection_ =
        manager_->changed.connect([this](ClutterManager::Change change) { refresh(change); });
    // Refilled just before each opening, so the entries' titles follow the manager's current
    // state. The call below fills the menu once in advance, so that it has entries before its
    // first opening.
    connect(sortEntries_, &QMenu::aboutToShow, this, [this] { fillSortMenu(); });
    fillSortMenu();
    // The first fill is made by hand, as the signal tells only of later changes. It passes list
    // and not focus, since refresh skips the filter pane on a focus change.
    refresh(ClutterManager::Change::list);
}

// The subscription is dropped before the members go, so the handler, which holds this, cannot run
// refresh on a view that is half destroyed.
ClutterManagerView::~ClutterManagerView() {
    connection_ = {};
}

QAbstractButton* ClutterManagerView::backButton() const {
    return topBar_->backButton();
}

double ClutterManagerView::panesOpacity() const {
    return fadeValue_->value();
}

// Jumps to 0 before animating, so a second change during a running fade starts the fade over from
// fully transparent.
void ClutterManagerView::fadePanes(const Animation& animation) {
    fadeValue_->setValue(0);
    fadeValue_->animateTo(1, animation);
}

// The field is emptied before the manager switches. Refresh later compares the field with the
// manager's search text and writes that text back where they differ, so the manager has the last
// word.
void ClutterManagerView::selectCategory(ClutterManagerCategory category) {
    fadePanes(ClutterManagerMotion::categoryChange());
    search_->setText({});
    manager_->selectCategory(category);
}

void ClutterManagerView::selectFilter(ClutterManagerFilter filter) {
    fadePanes(ClutterManagerMotion::filterChange());
    manager_->selectFilter(std::move(filter));
}

// A host's close action replaces the view model's closing altogether. Without one, the view model
// closes the manager inside the 0.3 second close animation.
void ClutterManagerView::close() {
    if (onClose_) {
        onClose_();
        return;
    }
    shell::withAnimation(ClutterManagerMotion::close(), [this] { viewModel_->closeManager(); });
}

// Clearing the menu deletes the actions it owns and their connections with them, so refilling does
// not leave a click calling the manager twice.
void ClutterManagerView::fillSortMenu() {
    sortEntries_->clear();
    const auto orders = manager_->sortOrderEntries();
    for (std::size_t i = 0; i < orders.size(); ++i) {
        // Titles and values are paired by index: entry i must describe the i-th value of
        // kAllClutterSortOrders, so the two must keep the same order and the entries must not
        // outnumber the values. The directions below follow the same rule.
        const ClutterSortOrder order = kAllClutterSortOrders[i];
        connect(sortEntries_->addAction(qtText(orders[i].title)), &QAction::triggered, this,
                [this, order] { manager_->setSortOrder(order); });
    }
    sortEntries_->addSeparator();
    const auto directions = manager_->sortDirectionEntries();
    for (std::size_t i = 0; i < directions.size(); ++i) {
        const ClutterSortDirection direction = kAllClutterSortDirections[i];
        connect(sortEntries_->addAction(qtText(directions[i].title)), &QAction::triggered, this,
                [this, direction] { manager_->setSortDirection(direction); });
    }
}

// Reads everything from the manager and the current report, so it can be run at any time after
// construction. The change argument only decides whether the filter pane is rebuilt too.
void ClutterManagerView::refresh(ClutterManager::Change change) {
    const bool grouped = manager_->usesGroupPanes();
    listPanes_->setVisible(!grouped);
    groupPanes_->setVisible(grouped);
    banner_->setVisible(viewModel_->report().wasTruncated);
    const std::optional<std::string> unreadable =
        unreadableFoldersNote(viewModel_->report(), manager_->selectedCategory());
    unreadable_->setText(unreadable ? qtText(*unreadable) : QString());
    unreadable_->setVisible(unreadable.has_value());
    // The rows stay; only the highlight moves, so the keyboard focus stays on its row.
    rail_->setSelectedRow(
        managerCategorySelectedRow(railCategories(), manager_->selectedCategory()));
    sort_->setValue(qtText(localizedLabel(manager_->sortOrder())));
    // Written only where the two differ: while the user types, the manager's text came from this
    // field, and setting it again could disturb the cursor.
    if (search_->text().toStdString() != manager_->searchText())
        search_->setText(qtText(manager_->searchText()));
    // Only the pair on show is refreshed. The hidden pair may hold old rows, which is why a switch
    // of category has to pass through here before that pair is used.
    if (grouped) {
        groupPane_->refresh();
        inspectPane_->refresh();
    } else {
        if (change != ClutterManager::Change::focus)
            filterPane_->refresh();
        tablePane_->refresh();
    }
    actionBar_->setSummaries(qtText(manager_->selectionSummary()),
                             qtText(formatByteCount(manager_->selectedBytes())));
    primary_->setText(qtText(manager_->primaryTitle()));
    primary_->setEnabled(manager_->isPrimaryEnabled());
    // The button's size hint follows its title, so the layout has to measure again after a new
    // one.
    primary_->updateGeometry();
}

// Paints the glass behind the child widgets and leaves the margins transparent: a view of 1000 by
// 700 gets a card of 978 by 682 at (14, 8).
void ClutterManagerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ManagerStyle style = clutterManagerStyle();
    const QRectF box = QRectF(rect()).adjusted(14, 8, -8, -10);
    const QPainterPath shape = kit::continuousRoundedRect(box, style.paneCornerRadius);
    kit::paintMaterial(painter, shape, style.paneMaterial, style.paneMaterialOpacity);
}

// Takes the arrows when the focus is on the view itself or on a child that passes the key up.
// Other keys go on to QWidget.
void ClutterManagerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        manager_->moveFocus(event->key() == Qt::Key_Up ? -1 : +1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sees the keys of the four lists before the lists do. Returning true stops the key there, so the
// item view does not also move its own current row or scroll.
bool ClutterManagerView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            manager_->moveFocus(key->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            // With nothing focused there is nothing to tick, yet the Space is still consumed and
            // does not reach the list.
            if (const ClutterFileItem* focused = manager_->focusedItem())
                manager_->toggle(*focused);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brivane::clutter_ui
