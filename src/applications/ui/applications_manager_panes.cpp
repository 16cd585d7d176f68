/*
 * Builds the four work panes of the applications manager, for uninstalling, updates, leftovers and
 * extensions, and picks one by category. A pane holds a reference to the view model, which must
 * outlive it: clicks and menu choices call the view model, its changed signal runs the pane's
 * refresh(), and refresh() rewrites texts, visibility and enabled states from it. Removals take
 * two steps: a request raises a flag in the view model, refresh() opens an alert through
 * followAlert, and the answer starts the work.
 */
#include "applications/ui/applications_manager_panes.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/kit/alert.h"
#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/manager_menu_button.h"
#include "app/kit/manager_search_field.h"
#include "app/kit/painting.h"
#include "app/kit/paragraph_label.h"
#include "app/kit/row_item_model.h"
#include "app/kit/scroll_bars.h"
#include "app/kit/symbols.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_chrome.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/ui/applications_row_painting.h"
#include "applications/ui/extension_row_delegate.h"
#include "applications/ui/leftover_row_delegate.h"
#include "applications/ui/uninstall_list_view.h"
#include "applications/ui/update_list_row_delegate.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/uninstall_list_model.h"
#include "platform/qt/file_revealer.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/scan_exclusions.h"

namespace brivane::apps_ui {

using kit::hexColor;
using kit::qtText;
using kit::white;
using platform::L;
using Category = ApplicationsManagerCategory;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;

namespace {

// How tall a removal's outcome may grow under the lists.
constexpr int kFooterSummaryLines = 3;
// The limit for the extensions pane's removal status, which sits above the list and takes its
// height from it.
constexpr int kExtensionStatusLines = 2;

kit::ManagerMenuLabelSpec menuSpec(const std::string& title, double fontSize, double padX,
                                   double padY) {
    // The look shared by the Select and Sort menus: background opacity 0 at rest and 0.12 under
    // the pointer. Callers set the size, for example font 12 with padding 8 by 5 in the updates
    // column against 13 with 10 by 6 in the uninstall header.
    kit::ManagerMenuLabelSpec spec;
    spec.title = qtText(title);
    spec.titleColor = white(0.72);
    spec.valueColor = white(0.94);
    spec.fontSize = fontSize;
    spec.cornerRadius = 9;
    spec.idleOpacity = 0;
    spec.hoverOpacity = 0.12;
    spec.horizontalPadding = padX;
    spec.verticalPadding = padY;
    return spec;
}

// A labelled group of checkable choices; `sync` re-reads which one is current.
template <class Value>
void addPicker(QMenu* menu, const std::string& title,
               std::vector<std::pair<std::string, Value>> choices, std::function<Value()> current,
               std::function<void(Value)> choose, std::vector<std::function<void()>>& syncs) {
    menu->addSection(qtText(title));
    // An action group is exclusive by default, so checking one choice unchecks the others. It
    // covers this picker's actions alone, which lets one menu hold two pickers, such as sort key
    // and direction, with a check mark in each.
    auto* group = new QActionGroup(menu);
    std::vector<std::pair<QAction*, Value>> actions;
    for (auto& [text, value] : choices) {
        QAction* action = menu->addAction(qtText(text));
        action->setCheckable(true);
        group->addAction(action);
        // triggered comes from the user picking an action, not from setChecked, so the sync below
        // can move the check mark without calling choose again.
        QObject::connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
        actions.emplace_back(action, value);
    }
    // The current choice is asked for at each run rather than remembered here: with ascending now
    // true, the sync checks Ascending and clears Descending. The action pointers belong to the
    // menu, so a sync must not run once the menu is gone.
    syncs.push_back([actions, current] {
        const Value now = current();
        for (const auto& [action, value] : actions)
            action->setChecked(value == now);
    });
}

QLabel* label(const std::string& text, double size, FontWeight weight, QColor colour,
              QWidget* parent, FontDesign design = FontDesign::standard) {
    return shell::ui::makeLabel(qtText(text), size, weight, colour, parent, design);
}

// Opens or closes an alert so it follows a view-model flag.
void followAlert(QWidget* owner, QPointer<QMessageBox>& alert, bool presented,
                 const std::function<kit::AlertSpec()>& spec, std::function<void(int)> chosen,
                 const char* name) {
    // Called at each refresh, so it acts when flag and alert disagree: a set flag with no alert
    // opens one, a clear flag with an open alert closes it, and otherwise nothing happens. spec()
    // is called just for an opening, so later changes do not reword an open alert.
    if (presented && alert == nullptr) {
        // The slot is the pane's own alert_ member, used from a callback that could run after the
        // pane is gone. The guard is therefore tested before the slot is touched.
        QPointer<QMessageBox>* slot = &alert;
        QPointer<QWidget> guard(owner);
        // The answer is expected after openAlert has returned. alert is set from its result, so a
        // callback run earlier would clear the slot just before that assignment filled it again.
        alert = kit::openAlert(owner, spec(), [slot, guard, chosen](int index) {
            if (guard == nullptr)
                return;
            *slot = nullptr;
            // The slot is emptied before this call because the answer can change the view model,
            // which can bring a refresh straight back into followAlert. A filled slot there would
            // be taken for an alert still to be closed.
            chosen(index);
        });
        alert->setObjectName(QString::fromLatin1(name));
    } else if (!presented && alert != nullptr) {
        alert->close();
    }
}

// "Select:" with Select All and Deselect All.
kit::ManagerMenuButton* makeSelectMenu(QWidget* parent, double fontSize, double padX, double padY,
                                       std::function<void()> all, std::function<void()> none,
                                       QMenu** itemsOut = nullptr) {
    auto* items = new QMenu(parent);
    QObject::connect(items->addAction(qtText(L("common.select_all", "Select All"))),
                     &QAction::triggered, parent, std::move(all));
    QObject::connect(items->addAction(qtText(L("common.deselect_all", "Deselect All"))),
                     &QAction::triggered, parent, std::move(none));
    // The leftovers pane keeps this pointer to enable and disable the two items at refresh; the
    // other callers leave it out.
    if (itemsOut != nullptr)
        *itemsOut = items;
    return new kit::ManagerMenuButton(
        menuSpec(L("common.select_colon", "Select:"), fontSize, padX, padY), items, parent);
}

// "Sort:" with a picker of the keys and one of the direction.
template <class Key>
kit::ManagerMenuButton* makeSortMenu(QWidget* parent, const std::string& keysTitle,
                                     const std::vector<std::pair<std::string, Key>>& keys,
                                     std::function<Key()> key, std::function<void(Key)> setKey,
                                     std::function<bool()> ascending,
                                     std::function<void(bool)> setAscending,
                                     std::vector<std::function<void()>>& syncs) {
    // One menu carries both pickers, and syncs receives two entries, the key's and then the
    // direction's. The pane runs them at refresh, so a key or direction changed from elsewhere
    // moves its check mark too.
    auto* items = new QMenu(parent);
    addPicker<Key>(items, keysTitle, keys, std::move(key), std::move(setKey), syncs);
    addPicker<bool>(
        items, L("applications.manager.sort.direction", "Direction"),
        {{L("common.ascending", "Ascending"), true}, {L("common.descending", "Descending"), false}},
        std::move(ascending), std::move(setAscending), syncs);
    return new kit::ManagerMenuButton(menuSpec(L("common.sort_colon", "Sort:"), 13, 10, 6), items,
                                      parent);
}

// A widget filled with black at this opacity behind its children.
void fillBlack(QWidget* widget, double opacity) {
    // The palette colour shows through the widget's auto fill, so both settings are needed. The
    // opacity becomes an alpha out of 255, cut to a whole number: 0.18 gives 45.9 and so 45, 0.12
    // gives 30.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, static_cast<int>(255 * opacity)));
    widget->setPalette(palette);
}

// The pane's title (22 bold) and description paragraph, 28 from the sides.
QLabel* addPaneTitle(QVBoxLayout* column, QWidget* pane, const char* name,
                     kit::ParagraphLabel** description) {
    // Title and description start empty. The pane's refresh() writes them, since both depend on
    // the sidebar entry or kind filter in force at the time.
    auto* title = shell::ui::makeLabel({}, 22, FontWeight::bold, Qt::white, pane);
    title->setObjectName(QString::fromLatin1(name));
    title->setContentsMargins(28, 22, 28, 0);
    column->addWidget(title);
    *description =
        new kit::ParagraphLabel({}, kit::systemFont(13, FontWeight::medium), white(0.65), 3, pane);
    column->addWidget(inset(*description, 28, 6, 28, 0, pane));
    return title;
}

// Cancel, then Move to Trash.
kit::AlertSpec trashAlertSpec(const ConfirmationTexts& texts) {
    // The position of a button is its answer: Cancel is 0 and the destructive one is 1, so callers
    // act on 1. The batch uninstall alert builds its own spec with the two the other way round and
    // acts on 0.
    return {texts.title,
            texts.message,
            {{L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel, false},
             {texts.confirmText, kit::AlertButton::Role::destructive, false}}};
}

QWidget* paneHeaderRow(QWidget* parent, int left, int top, int right, int bottom) {
    auto* row = new QWidget(parent);
    // Callers cast the row's layout() back to QHBoxLayout to add a stretch, so this type must
    // stay. The spacing of 10 also enters the width sum in LeftoversListPane::placeSummary.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(10);
    return row;
}

// The detail's open button: a symbol and the title on a capsule.
class OpenUpdateButton final : public FocusRingButton {
  public:
    explicit OpenUpdateButton(QWidget* parent) : FocusRingButton(parent) {
        setFont(kit::systemFont(13, FontWeight::bold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("updateOpenButton"));
        // Fixed in both directions, so the layout gives the button its size hint and the capsule
        // stays wrapped around the label.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Measured from label(), not text(), whose doubled ampersands would come out too wide. The
        // 28 is 14 of padding at either end, the 20 is the 14 symbol and a gap of 6. A label 100
        // wide gives 148; paintEvent starts it at 34, which leaves 14 after it.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(label()) + 28 + 20, metrics.height() + 16};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the outline, centred on this path, is not cut at the
        // widget's edge. A radius of half the height makes the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(kit::continuousRoundedRect(box, box.height() / 2), white(isDown() ? 0.2 : 0.12));
        kit::strokeContinuousOutline(p, box, box.height() / 2, white(0.18));
        kit::paintSymbol(p, "arrow.up.forward.square", QRectF(14, (height() - 14) / 2.0, 14, 14),
                         13, white(0.92));
        p.setFont(font());
        p.setPen(white(0.92));
        p.drawText(QRectF(14 + 20, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label());
    }
    // The whole rectangle with half its height as radius, so the ring has the capsule's form at
    // whatever size the label gives.
    RingShape ringShape() const override { return {QRectF(rect()), height() / 2.0}; }
};

QListView* listSetup(ManagerRowList* list, kit::RowItemModel* items,
                     QStyledItemDelegate* delegate) {
    // Qt's view takes ownership of neither the model nor the delegate. The panes pass themselves
    // as the model's parent and hand the list to the delegate when they create it.
    list->setModel(items);
    list->setItemDelegate(delegate);
    return list;
}

}  // namespace

// ---- Uninstall ----------------------------------------------------------------------------

UninstallListPane::UninstallListPane(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    // From top to bottom: menus and search, a divider, the list or its empty text, and the action
    // bar. The empty text and the summary start blank and are written by the refresh() at the end.
    setObjectName(QStringLiteral("uninstallListPane"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget* header = paneHeaderRow(this, 18, 0, 18, 0);
    header->setFixedHeight(48);
    auto* row = static_cast<QHBoxLayout*>(header->layout());
    selectMenu_ = makeSelectMenu(
        header, 13, 10, 6, [this] { viewModel_.selectAllFilteredApps(); },
        [this] { viewModel_.selectNoApps(); });
    selectMenu_->setObjectName(QStringLiteral("uninstallSelectMenu"));
    row->addWidget(selectMenu_);
    // Created with the view model's search text, so a pane built again for the same view model
    // shows the search still in force.
    search_ = new kit::ManagerSearchField(ManagerStyle(colorFromHex(kManagerAccent)),
                                          qtText(viewModel_.uninstallSearchText()), header);
    search_->setObjectName(QStringLiteral("uninstallSearchField"));
    search_->lineEdit()->setObjectName(QStringLiteral("uninstallSearchText"));
    QObject::connect(
        search_, &kit::ManagerSearchField::textEdited, this,
        [this](const QString& text) { viewModel_.setUninstallSearchText(text.toStdString()); });
    row->addWidget(search_);
    row->addStretch(1);
    std::vector<std::pair<std::string, UninstallSortOrder>> orders;
    // The menu follows kAllUninstallSortOrders, so an order added there appears here too and needs
    // a title().
    for (UninstallSortOrder order : kAllUninstallSortOrders)
        orders.emplace_back(title(order), order);
    sortMenu_ = makeSortMenu<UninstallSortOrder>(
        header, L("applications.manager.sort.by", "Sort By"), orders,
        [this] { return viewModel_.uninstallSortOrder(); },
        [this](UninstallSortOrder order) { viewModel_.setUninstallSortOrder(order); },
        [this] { return viewModel_.uninstallSortAscending(); },
        [this](bool ascending) { viewModel_.setUninstallSortAscending(ascending); }, syncs_);
    sortMenu_->setObjectName(QStringLiteral("uninstallSortMenu"));
    row->addWidget(sortMenu_);
    column->addWidget(header);
    column->addWidget(makeDivider(0.06, Qt::Horizontal, this));

    auto* body = new QWidget(this);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The empty text and the list share the body, and refresh() shows one of them. The body holds
    // the column's stretch, so the action bar stays at the bottom in either case.
    empty_ = label({}, 13, FontWeight::medium, white(0.6), body);
    empty_->setObjectName(QStringLiteral("uninstallEmptyText"));
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setContentsMargins(0, 40, 0, 0);
    stack->addWidget(empty_);
    list_ = new UninstallListView(viewModel_, body);
    list_->setObjectName(QStringLiteral("uninstallList"));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area such as this list the signal's point is in viewport coordinates. That
        // is what indexAt expects, and why the popup below maps from the viewport and not from the
        // list. A point below the last row gives an invalid index and no menu.
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid())
            return;
        // A row number is not an app number, because entries can be of other kinds. Those get no
        // menu, and makeRowMenu is given the entry's app position instead of the row.
        const UninstallListEntry& entry = list_->items().entry(index.row());
        if (entry.kind != UninstallListEntry::Kind::app)
            return;
        QMenu* menu = makeRowMenu(entry.app);
        // popup() returns at once, so the menu has to outlive this lambda; it lives on the heap
        // and deletes itself on closing. Otherwise a closed menu would stay behind under the pane
        // after each right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(at));
    });
    stack->addWidget(list_, 1);
    column->addWidget(body, 1);

    auto* bar = paneHeaderRow(this, 24, 12, 24, 12);
    bar->setObjectName(QStringLiteral("uninstallActionBar"));
    fillBlack(bar, 0.18);
    summary_ = label({}, 13, FontWeight::medium, white(0.6), bar);
    summary_->setObjectName(QStringLiteral("uninstallSummary"));
    bar->layout()->addWidget(summary_);
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);
    uninstall_ = new ApplicationsPrimaryButton(qtText(uninstallActionText()), bar);
    uninstall_->setObjectName(QStringLiteral("uninstallButton"));
    // The click does not uninstall anything yet. It asks the view model for a confirmation,
    // refresh() then opens the alert, and the alert's first button calls uninstallSelected().
    QObject::connect(uninstall_, &QAbstractButton::clicked, this,
                     [this] { viewModel_.requestUninstallConfirmation(); });
    bar->layout()->addWidget(uninstall_);
    column->addWidget(bar);

    // Connected after the last widget is made, because refresh() uses their pointers without
    // testing them. The call that follows fills the pane without waiting for a first change.
    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

QMenu* UninstallListPane::makeRowMenu(int appPosition) {
    // A copy, which the action below holds as well. The list may be filtered or sorted while the
    // menu is open, and the position could then stand for another app; the copy still names the
    // one that was clicked.
    const ApplicationModel app = list_->items().app(appPosition);
    auto* menu = new QMenu(this);
    QAction* uninstall =
        menu->addAction(kit::actionText(qtText(uninstallAppMenuTitle(app.displayName))));
    // No new uninstall is offered here while one is running. The test is made as the menu is
    // built, which happens at each right click.
    uninstall->setEnabled(!viewModel_.uninstallInProgress());
    QObject::connect(uninstall, &QAction::triggered, this,
                     [this, app] { viewModel_.requestSingleUninstall(app); });
    menu->addSeparator();
    const std::string path = app.url.path();
    QObject::connect(menu->addAction(qtText(L("common.show_in_finder", "Show in Finder"))),
                     &QAction::triggered, this,
                     [path] { platform::qt::revealInFileManager(path); });
    return menu;
}

void UninstallListPane::refresh() {
    for (const auto& sync : syncs_)
        sync();
    selectMenu_->setValue(qtText(uninstallSelectValue(viewModel_)));
    sortMenu_->setValue(qtText(title(viewModel_.uninstallSortOrder())));
    // Text typed in the field has already gone to the view model and comes back equal, so the
    // field is left alone. Setting it again would put the cursor at the end in the middle of
    // typing. The two differ when the search was changed from elsewhere.
    if (search_->text().toStdString() != viewModel_.uninstallSearchText())
        search_->setText(qtText(viewModel_.uninstallSearchText()));
    const bool empty = viewModel_.uninstallList().size() == 0;
    empty_->setVisible(empty);
    list_->setVisible(!empty);
    // An empty list has two causes, told apart by the search text: with none there is nothing to
    // list, otherwise the message names the search that found nothing.
    if (empty)
        empty_->setText(qtText(viewModel_.uninstallSearchText().empty()
                                   ? emptyUninstallListText()
                                   : noSearchResultsText(viewModel_.uninstallSearchText())));
    // This count drives both the summary and the button. At 0 the summary is still written, but
    // the button is switched off, so no confirmation can be asked for from the bar.
    const int selected = static_cast<int>(viewModel_.selectedForUninstall().size());
    summary_->setText(
        qtText(uninstallSelectionSummaryText(selected, viewModel_.selectedUninstallSize())));
    uninstall_->setState(qtText(uninstallActionText()), selected > 0);
    followAlert(
        this, alert_, viewModel_.uninstallConfirmPresented(),
        [this] {
            const ConfirmationTexts texts = batchUninstallConfirmation(viewModel_);
            return kit::AlertSpec{
                texts.title,
                texts.message,
                {{texts.confirmText, kit::AlertButton::Role::destructive, false},
                 {L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel, false}}};
        },
        [this](int chosen) {
            // Cleared before the uninstall starts. The alert's slot is empty by now, so a refresh
            // that still found the flag set would open the alert a second time. An answer other
            // than 0 does no more than clear the flag.
            viewModel_.setUninstallConfirmPresented(false);
            if (chosen == 0)
                viewModel_.uninstallSelected();
        },
        "uninstallBatchAlert");
}

// ---- Updates ------------------------------------------------------------------------------

UpdatesDetailPane::UpdatesDetailPane(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("updatesPane"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The pane can be empty at two levels. With no updates this view replaces the whole split;
    // with updates but none selected, the list stays and emptyDetail_ takes the place of the
    // detail on the right.
    empty_ = new ApplicationsEmptyDetailView(qtText(updatesEmptyText()), this);
    outer->addWidget(empty_);
    filled_ = new QWidget(this);
    outer->addWidget(filled_);
    auto* row = new QHBoxLayout(filled_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* listColumn = new QWidget(filled_);
    listColumn->setObjectName(QStringLiteral("updatesListColumn"));
    // The list keeps this width at any window size, while the detail beside it takes the rest
    // through its stretch of 1.
    listColumn->setFixedWidth(320);
    fillBlack(listColumn, 0.12);
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* header = paneHeaderRow(listColumn, 18, 18, 18, 10);
    title_ = label({}, 13, FontWeight::semibold, white(0.62), header);
    title_->setObjectName(QStringLiteral("updatesTitle"));
    header->layout()->addWidget(title_);
    static_cast<QHBoxLayout*>(header->layout())->addStretch(1);
    selectMenu_ = makeSelectMenu(
        header, 12, 8, 5, [this] { viewModel_.selectAllUpdates(); },
        [this] { viewModel_.setSelectedUpdateIDs({}); });
    selectMenu_->setObjectName(QStringLiteral("updatesSelectMenu"));
    header->layout()->addWidget(selectMenu_);
    column->addWidget(header);
    // Which applications could not be checked, above the updates that were found.
    auto* uncheckedRow = new QWidget(listColumn);
    // The label gets a row of its own so that refresh() can hide the margins with it. Hiding the
    // label alone would leave 10 of empty space above the list.
    auto* uncheckedLayout = new QVBoxLayout(uncheckedRow);
    uncheckedLayout->setContentsMargins(18, 0, 18, 10);
    unchecked_ = new kit::ParagraphLabel({}, kit::systemFont(12, FontWeight::medium),
                                         hexColor("FFB347", 0.9), 4, uncheckedRow);
    unchecked_->setObjectName(QStringLiteral("updatesUnchecked"));
    uncheckedLayout->addWidget(unchecked_);
    column->addWidget(uncheckedRow);
    // The item model and the delegate are given the same list that the hooks below index, so a
    // position means the same update in all three.
    items_ = new kit::RowItemModel(viewModel_.updateList(), this);
    list_ = new ManagerRowList(listColumn);
    list_->setObjectName(QStringLiteral("updatesList"));
    listSetup(list_, items_, new UpdateListRowDelegate(viewModel_.updateList(), *list_));
    ManagerRowList::Hooks hooks;
    hooks.clicked = [this](int position, QPoint inRow) {
        // A position past the end is dropped: with three updates, 2 goes on and 3 returns.
        if (position >= viewModel_.updateList().size())
            return;
        // A copy, because the calls below change the view model and may rebuild the list this
        // entry came from.
        const AvailableUpdate update = viewModel_.updateList().at(position).update;
        // A row has two targets. The check box changes whether the update is selected for action
        // and leaves the detail alone; the rest of the row picks the update shown on the right and
        // leaves the check alone.
        if (inUpdateCheckbox(inRow))
            viewModel_.toggleUpdateSelection(update);
        else
            viewModel_.setSelectedUpdateID(update.id());
    };
    // Activation brings no point within the row, so it cannot mean the check box and goes to the
    // detail.
    hooks.activated = [this](int position) {
        if (position < viewModel_.updateList().size())
            viewModel_.setSelectedUpdateID(viewModel_.updateList().at(position).update.id());
    };
    hooks.toolTip = [this](int position, QPoint inRow) {
        // The help belongs to the check box. The rest of the row, like a position past the end,
        // gets an empty string.
        if (position >= viewModel_.updateList().size() || !inUpdateCheckbox(inRow))
            return QString();
        return qtText(updateCheckboxHelp(viewModel_.updateList().at(position).checked));
    };
    list_->setHooks(std::move(hooks));
    column->addWidget(list_, 1);
    row->addWidget(listColumn);
    row->addWidget(makeDivider(0.1, Qt::Vertical, filled_));

    auto* right = new QWidget(filled_);
    auto* rightStack = new QVBoxLayout(right);
    rightStack->setContentsMargins(0, 0, 0, 0);
    emptyDetail_ = new ApplicationsEmptyDetailView(qtText(updatesEmptyText()), right);
    rightStack->addWidget(emptyDetail_);
    detailScroll_ = makeClearScrollArea(right);
    // Made without a parent because setWidget() below makes the scroll area its owner. That call
    // comes after the layout is installed, the order QScrollArea asks for.
    detail_ = new QWidget;
    detail_->setObjectName(QStringLiteral("updateDetail"));
    auto* blocks = new QVBoxLayout(detail_);
    blocks->setContentsMargins(28, 28, 28, 28);
    blocks->setSpacing(18);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    icon_ = new AppIconBadge(56, detail_);
    head->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = label({}, 26, FontWeight::bold, Qt::white, detail_);
    name_->setObjectName(QStringLiteral("updateName"));
    vendor_ = label({}, 13, FontWeight::medium, white(0.6), detail_);
    vendor_->setObjectName(QStringLiteral("updateVendor"));
    names->addWidget(name_);
    names->addWidget(vendor_);
    head->addLayout(names);
    head->addStretch(1);
    open_ = new OpenUpdateButton(detail_);
    QObject::connect(open_, &QAbstractButton::clicked, this,
                     [this] { viewModel_.openSelectedUpdate(); });
    head->addWidget(open_);
    blocks->addLayout(head);
    status_ = label({}, 12, FontWeight::medium, hexColor("FFB347", 0.9), detail_);
    status_->setObjectName(QStringLiteral("updateOpenStatus"));
    blocks->addWidget(status_);
    // Left as an empty shell here. showDetail() fills it with one line per fact and replaces those
    // lines at each refresh.
    facts_ = new QWidget(detail_);
    blocks->addWidget(facts_);
    notesHeading_ = label(L("applications.update.detail.latest_features_label", "What's New:"), 14,
                          FontWeight::bold, Qt::white, detail_);
    notesHeading_->setContentsMargins(0, 12, 0, 0);
    blocks->addWidget(notesHeading_);
    notes_ = new kit::ParagraphLabel({}, kit::systemFont(14, FontWeight::medium), white(0.78), 3,
                                     detail_);
    notes_->setObjectName(QStringLiteral("updateNotes"));
    blocks->addWidget(notes_);
    blocks->addStretch(1);
    detailScroll_->setWidget(detail_);
    detail_->setAutoFillBackground(false);  // setWidget turns it on
    rightStack->addWidget(detailScroll_);
    row->addWidget(right, 1);

    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

// Returned as the base class, since the button's own class is local to this source.
QAbstractButton* UpdatesDetailPane::openButton() const {
    return open_;
}

void UpdatesDetailPane::refresh() {
    const auto& updates = viewModel_.report().updates;
    const UpdatesEmptyState emptyState = updatesEmptyState(viewModel_.report());
    empty_->setMessage(qtText(emptyState.message), emptyState.incomplete);
    empty_->setVisible(updates.empty());
    filled_->setVisible(!updates.empty());
    const auto unchecked = uncheckedUpdatesText(viewModel_.report());
    unchecked_->parentWidget()->setVisible(unchecked.has_value());
    unchecked_->setText(qtText(unchecked.value_or("")));
    title_->setText(qtText(updatesAvailableTitle(static_cast<int>(updates.size()))));
    selectMenu_->setValue(qtText(updatesSelectValue(viewModel_)));
    // A check or the selected row can change while the number of rows stays the same, so the
    // visible rows are repainted at each refresh.
    list_->viewport()->update();
    showDetail();
}

void UpdatesDetailPane::showDetail() {
    // Without a selection the method stops once the empty view is swapped in. The hidden detail
    // keeps its old texts, which are overwritten when an update is selected again.
    const std::optional<AvailableUpdate> update = viewModel_.selectedUpdate();
    emptyDetail_->setVisible(!update);
    detailScroll_->setVisible(update.has_value());
    if (!update)
        return;
    icon_->setBundlePath(update->appURL.path());
    // Names that come with an application go through nameText, the program's own sentences through
    // qtText. The vendor below and the two versions further down follow the same rule.
    name_->setText(kit::nameText(update->displayName));
    const auto vendor = updateVendor(viewModel_.report(), *update);
    vendor_->setVisible(vendor.has_value());
    vendor_->setText(kit::nameText(vendor.value_or("")));
    open_->setLabel(qtText(openActionTitle(*update)));
    // The button's size policy is fixed and its hint is worked out from the label, so the layout
    // has to ask for the hint again when the title changes length.
    open_->updateGeometry();
    status_->setVisible(viewModel_.updateOpenStatus().has_value());
    status_->setText(qtText(viewModel_.updateOpenStatus().value_or("")));
    // The old layout goes first, because a widget that still has one does not accept another.
    // Deleting it frees the nested line layouts but not the labels in them, which the loop below
    // removes. On the first run there is no layout, and deleting null does nothing.
    delete facts_->layout();
    // Direct children are enough, since deleting a label takes its own children along. A recursive
    // search could list a child that had already gone with its parent. Deleting at once, not
    // later, keeps old lines from showing beside the new ones.
    for (QWidget* child : facts_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    auto* lines = new QVBoxLayout(facts_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    const QFont font = kit::systemFont(13, FontWeight::medium);
    for (const UpdateFact& fact : updateFacts(*update)) {
        auto* line = new QHBoxLayout;
        line->addWidget(label(fact.label, 13, FontWeight::medium, white(0.6), facts_));
        // The version line is known by its translated label, so updateFacts must build that label
        // from the same key and fallback. It is drawn in three parts, as in 1.2 › 1.3 with the new
        // version in the accent colour; fact.value is not used for it.
        if (fact.label == L("applications.update.detail.version_label", "Version:")) {
            // Versions are read from the bundle and the feed: shown as names are.
            QLabel* from = label({}, 13, FontWeight::medium, white(0.92), facts_);
            from->setText(kit::nameText(update->currentVersion));
            line->addWidget(from);
            line->addWidget(label("\u203A", 13, FontWeight::medium, white(0.6), facts_));
            QLabel* to = label({}, 13, FontWeight::medium, hexColor(kManagerAccent), facts_);
            to->setText(kit::nameText(update->availableVersion));
            line->addWidget(to);
        } else {
            line->addWidget(label(fact.value, 13, FontWeight::medium, white(0.92), facts_));
        }
        line->addStretch(1);
        lines->addLayout(line);
    }
    // Heading and notes share one test, so the heading does not stand over nothing. Absent notes
    // also clear the label, which keeps the previous update's text from lingering there.
    const bool notes = showsReleaseNotes(*update);
    notesHeading_->setVisible(notes);
    notes_->setVisible(notes);
    notes_->setText(qtText(update->releaseNotesText.value_or("")));
}

// ---- Leftovers ----------------------------------------------------------------------------

LeftoversListPane::LeftoversListPane(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("leftoversPane"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = addPaneTitle(column, this, "leftoversTitle", &description_);
    QWidget* controls = paneHeaderRow(this, 28, 18, 28, 8);
    selectMenu_ = makeSelectMenu(
        controls, 12, 10, 6, [this] { viewModel_.selectAllLeftovers(); },
        [this] { viewModel_.deselectAllLeftovers(); }, &selectItems_);
    selectMenu_->setObjectName(QStringLiteral("leftoversSelectMenu"));
    controls->layout()->addWidget(selectMenu_);
    static_cast<QHBoxLayout*>(controls->layout())->addStretch(1);
    std::vector<std::pair<std::string, LeftoverSortKey>> keys;
    for (LeftoverSortKey key : kAllLeftoverSortKeys)
        keys.emplace_back(title(key), key);
    sortMenu_ = makeSortMenu<LeftoverSortKey>(
        controls, L("applications.leftovers.sort.picker_title", "Sort Order"), keys,
        [this] { return viewModel_.leftoversSortKey(); },
        [this](LeftoverSortKey key) { viewModel_.setLeftoversSortKey(key); },
        [this] { return viewModel_.leftoversSortAscending(); },
        [this](bool ascending) { viewModel_.setLeftoversSortAscending(ascending); }, syncs_);
    sortMenu_->setObjectName(QStringLiteral("leftoversSortMenu"));
    controls->layout()->addWidget(sortMenu_);
    column->addWidget(controls);

    empty_ = label({}, 13, FontWeight::medium, white(0.6), this);
    empty_->setObjectName(QStringLiteral("leftoversEmptyText"));
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setContentsMargins(0, 36, 0, 0);
    column->addWidget(empty_, 1);
    // One model serves both sidebar entries: the view model's list changes its rows, while
    // refresh() changes the delegate that paints them.
    items_ = new kit::RowItemModel(viewModel_.leftoversList(), this);
    list_ = new ManagerRowList(this);
    list_->setObjectName(QStringLiteral("leftoversList"));
    // The list shows one sidebar's rows at a time, each kind painted by its own delegate.
    installerRows_ = new InstallerRowDelegate(viewModel_.leftoversList(), *list_);
    orphanRows_ = new OrphanLeftoverRowDelegate(viewModel_.leftoversList(), *list_);
    listSetup(list_, items_, installerRows_);
    list_->setHooks({[this](int position, QPoint) {
                         auto& rows = viewModel_.leftoversList();
                         if (position < rows.size())
                             rows.setCheck(rows.idAt(position), 0,
                                           platform::RowCheckState::checked);
                     },
                     {}});
    column->addWidget(list_, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("leftoversFooter"));
    fillBlack(footer, 0.18);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(28, 12, 28, 12);
    footerColumn->setSpacing(6);
    // Margins are zero because the footer's column already brings 28 at the sides and 12 above and
    // below. placeSummary() counts on those 28.
    QWidget* row = paneHeaderRow(footer, 0, 0, 0, 0);
    auto* footerRow = static_cast<QHBoxLayout*>(row->layout());
    footer_ = label({}, 13, FontWeight::medium, white(0.6), row);
    footer_->setObjectName(QStringLiteral("leftoversSelection"));
    footerRow->addWidget(footer_);
    // The outcome sits between the selection and Remove while it fits there on one line;
    // a longer one (each failed item is a line) takes the footer's width under them. Either
    // way it never widens the pane: past three lines it is cut, whole in its tooltip.
    const QFont summaryFont = kit::systemFont(12, FontWeight::medium);
    summaryInRow_ = new StatusLines(summaryFont, white(0.6), 1, row);
    summaryInRow_->setObjectName(QStringLiteral("leftoversRemoveSummary"));
    footerRow->addSpacing(8);
    footerRow->addWidget(summaryInRow_, 1);
    // With the outcome hidden, this spacer takes the free width and holds Remove at the right
    // edge. With the outcome shown, its stretch of 1 outranks the 0 here and the text gets the
    // room instead.
    footerRow->addStretch(0);
    remove_ = new ApplicationsPrimaryButton(qtText(leftoversRemoveButtonText(false)), row);
    remove_->setObjectName(QStringLiteral("leftoversRemoveButton"));
    // Raises the flag and nothing more. The removal starts from the alert that refresh() opens for
    // it.
    QObject::connect(remove_, &QAbstractButton::clicked, this,
                     [this] { viewModel_.setLeftoversRemoveConfirmPresented(true); });
    footerRow->addWidget(remove_);
    footerColumn->addWidget(row);
    summaryBelow_ = new StatusLines(summaryFont, white(0.6), kFooterSummaryLines, footer);
    summaryBelow_->setObjectName(QStringLiteral("leftoversRemoveSummaryLines"));
    footerColumn->addWidget(summaryBelow_);
    column->addWidget(footer);

    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

void LeftoversListPane::refresh() {
    for (const auto& sync : syncs_)
        sync();
    const Sidebar sidebar = viewModel_.leftoversSidebar();
    title_->setText(qtText(leftoversTitle(sidebar)));
    description_->setText(qtText(leftoversDescription(sidebar)));
    selectMenu_->setValue(qtText(leftoversSelectValue(viewModel_)));
    const LeftoversSelectItems enabled = leftoversSelectItems(viewModel_);
    // The positions follow the order in which makeSelectMenu adds its items, Select All at 0 and
    // Deselect All at 1. Another item placed before them would shift what is enabled here.
    selectItems_->actions().at(0)->setEnabled(enabled.selectAllEnabled);
    selectItems_->actions().at(1)->setEnabled(enabled.deselectAllEnabled);
    sortMenu_->setValue(qtText(title(viewModel_.leftoversSortKey())));
    // Orphans have rows of their own, and any other sidebar entry uses the installer rows.
    QAbstractItemDelegate* rows = sidebar == Sidebar::orphans ? orphanRows_ : installerRows_;
    // Swapped just when the kind of row changes, so an ordinary refresh leaves the view's delegate
    // in place.
    if (list_->itemDelegate() != rows)
        list_->setItemDelegate(rows);
    const bool empty = viewModel_.leftoversList().size() == 0;
    empty_->setVisible(empty);
    empty_->setText(qtText(leftoversEmptyText(sidebar)));
    list_->setVisible(!empty);
    list_->viewport()->update();
    const int selected = viewModel_.selectedLeftoversCount();
    footer_->setText(qtText(leftoversFooterText(selected, viewModel_.selectedLeftoversSize())));
    // Its names are made visible where the view model builds it.
    const QString outcome = qtText(viewModel_.leftoversRemoveSummary().value_or(""));
    // Both labels carry the same outcome, and placeSummary() then decides which one is seen. The
    // selection text above and this one must be set before it runs, because it measures both.
    summaryInRow_->setText(outcome);
    summaryBelow_->setText(outcome);
    placeSummary();
    // A running removal changes the button's title and also counts in whether it is enabled,
    // together with the number selected.
    const bool running = viewModel_.leftoversRemoveInProgress();
    remove_->setState(qtText(leftoversRemoveButtonText(running)),
                      leftoversRemoveEnabled(selected, running));
    followAlert(
        this, alert_, viewModel_.leftoversRemoveConfirmPresented(),
        [this] {
            const ConfirmationTexts texts = leftoversRemoveConfirmation(viewModel_);
            return trashAlertSpec(texts);
        },
        [this](int chosen) {
            viewModel_.setLeftoversRemoveConfirmPresented(false);
            // 1 is the destructive button in trashAlertSpec. Cancel, or another answer, leaves the
            // leftovers where they are; the flag has been cleared by then in either case.
            if (chosen == 1)
                viewModel_.removeSelectedLeftovers();
        },
        "leftoversRemoveAlert");
}

StatusLines* LeftoversListPane::summaryLabel() const {
    // Asked relative to the pane, so the answer is right even while the pane itself is not on
    // screen. When there is no outcome and both labels are hidden, the one in the row is returned.
    return summaryBelow_->isVisibleTo(this) ? summaryBelow_ : summaryInRow_;
}

void LeftoversListPane::resizeEvent(QResizeEvent* event) {
    // The room for the outcome depends on the pane's width, so its place is worked out again at
    // each resize: widening the pane can bring it up into the row, narrowing can send it below.
    QWidget::resizeEvent(event);
    placeSummary();
}

void LeftoversListPane::placeSummary() {
    // Decided by whether an outcome exists, not by the label's text, which is empty when there is
    // none and would measure as fitting.
    const bool shown = viewModel_.leftoversRemoveSummary().has_value();
    // The room the row leaves between the selection and Remove, its gaps taken off.
    const int room =
        width() - 2 * 28 - footer_->sizeHint().width() - remove_->sizeHint().width() - 8 - 4 * 10;
    // With a width of 900, a selection text of 200 and a button of 160, the room is 900 - 56 - 200
    // - 160 - 8 - 40 = 436. An outcome 400 wide goes into the row and one of 450 goes below. A
    // line break sends it below whatever its width.
    const bool inRow =
        shown && room > 0 && !summaryInRow_->text().contains(QLatin1Char('\n')) &&
        QFontMetrics(summaryInRow_->font()).horizontalAdvance(summaryInRow_->text()) <= room;
    // At most one of the two is shown: the row if the outcome fits, the lines below if it does
    // not, neither without an outcome.
    summaryInRow_->setVisible(inRow);
    summaryBelow_->setVisible(shown && !inRow);
}

// ---- Extensions ---------------------------------------------------------------------------

ExtensionsListPane::ExtensionsListPane(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("extensionsPane"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = addPaneTitle(column, this, "extensionsTitle", &description_);
    summary_ = label({}, 12, FontWeight::semibold, white(0.6), this);
    summary_->setObjectName(QStringLiteral("extensionsSummary"));
    summary_->setContentsMargins(28, 18, 28, 0);
    column->addWidget(summary_);
    status_ = new StatusLines(kit::systemFont(12, FontWeight::medium), white(0.6),
                              kExtensionStatusLines, this);
    status_->setObjectName(QStringLiteral("extensionsStatus"));
    column->addWidget(inset(status_, 28, 4, 28, 0, this));
    column->addSpacing(8);
    // Written once, since this text does not depend on the kind filter as the title and
    // description do. refresh() changes just its visibility.
    empty_ = label(extensionsEmptyText(), 13, FontWeight::medium, white(0.6), this);
    empty_->setObjectName(QStringLiteral("extensionsEmptyText"));
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setContentsMargins(0, 36, 0, 0);
    column->addWidget(empty_, 1);
    items_ = new kit::RowItemModel(viewModel_.extensionList(), this);
    list_ = new ManagerRowList(this);
    list_->setObjectName(QStringLiteral("extensionsList"));
    listSetup(list_, items_, new ExtensionRowDelegate(viewModel_, *list_));
    // Both hooks end here with a global point. It is captured by copy in each of them, so it goes
    // on working after the constructor has returned.
    const auto openMenu = [this](int row, QPoint global, bool byKeyboard) {
        QMenu* menu = makeRowMenu(row);
        // makeRowMenu returns null for a row outside the list, and then no menu opens.
        if (menu == nullptr)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        shownMenu_ = menu;
        menu->popup(global);
        // From the keyboard, the arrows and Return go on in the menu.
        if (byKeyboard)
            menu->setActiveAction(menu->actions().value(0));
    };
    // The whole row opens its menu: a click, Space, Return or the menu key.
    list_->setHooks({[this, openMenu](int row, QPoint inRow) {
                         // A negative x in the point stands for the keyboard, which has no place
                         // in the row, so the menu opens at the row's centre. For a click the
                         // point is added to the row's corner: a row at (0, 88) clicked at (30,
                         // 10) gives (30, 98) in the viewport.
                         const QRect rect = list_->rowRect(row);
                         const bool byKeyboard = inRow.x() < 0;
                         openMenu(row,
                                  list_->viewport()->mapToGlobal(
                                      byKeyboard ? rect.center() : rect.topLeft() + inRow),
                                  byKeyboard);
                     },
                     [openMenu](int row, QPoint global) { openMenu(row, global, false); }});
    column->addWidget(list_, 1);
    changed_ = viewModel_.changed.connect([this] { refresh(); });
    refresh();
}

QMenu* ExtensionsListPane::makeRowMenu(int row) {
    // The row comes from the list view and is tested against the view model's list as it is now,
    // before at() is called with it.
    if (row < 0 || row >= viewModel_.extensionList().size())
        return nullptr;
    // Copied for the life of the menu, so that Move to Trash acts on the extension that was
    // clicked even if the rows have changed by the time it is chosen.
    const ExtensionItem item = viewModel_.extensionList().at(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("extensionRowMenu"));
    const std::string path = item.url.path();
    QObject::connect(menu->addAction(qtText(L("common.show_in_finder", "Show in Finder"))),
                     &QAction::triggered, this,
                     [path] { platform::qt::revealInFileManager(path); });
    menu->addSeparator();
    QAction* trash = menu->addAction(qtText(L("common.move_to_trash", "Move to Trash")));
    // An extension whose removal is already under way cannot be sent to the trash again. The
    // lookup is by id, so other rows keep the action enabled.
    trash->setEnabled(viewModel_.extensionsInFlight().count(item.id) == 0);
    // Asks for the removal and passes on the whole item. The view model's target and flag then
    // lead refresh() to the alert, where the choice is confirmed.
    QObject::connect(trash, &QAction::triggered, this,
                     [this, item] { viewModel_.requestExtensionRemoval(item); });
    return menu;
}

void ExtensionsListPane::refresh() {
    const auto& kind = viewModel_.extensionsKindFilter();
    title_->setText(qtText(extensionsTitle(kind)));
    description_->setText(qtText(extensionsDescription(kind)));
    // Gathers the rows as listed, since the summary describes what is on show. The same vector
    // then decides between the list and the empty text, so the three agree.
    std::vector<ExtensionItem> shown;
    auto& rows = viewModel_.extensionList();
    for (int i = 0; i < rows.size(); ++i)
        shown.push_back(rows.at(i));
    summary_->setText(qtText(extensionsSummary(shown)));
    // Hides the parent, the inset around the status, so that its margins go as well when there is
    // nothing to report.
    status_->parentWidget()->setVisible(viewModel_.extensionRemovalStatus().has_value());
    status_->setText(qtText(viewModel_.extensionRemovalStatus().value_or("")));
    empty_->setVisible(shown.empty());
    list_->setVisible(!shown.empty());
    list_->viewport()->update();
    followAlert(
        this, alert_, viewModel_.extensionRemovalConfirmPresented(),
        [this] {
            // The target is read without a test, so the view model must have one whenever it
            // raises the flag. The dry-run setting is passed in as well, because the wording
            // depends on it.
            const ConfirmationTexts texts = extensionRemovalConfirmation(
                *viewModel_.extensionRemovalTarget(), viewModel_.isDryRun());
            return trashAlertSpec(texts);
        },
        [this](int chosen) {
            // Unlike the other two alerts, the flag is not cleared here but left to these two
            // calls. An answer other than 1 counts as a cancel, so the view model hears of the
            // outcome either way.
            if (chosen == 1)
                viewModel_.trashExtension();
            else
                viewModel_.cancelExtensionRemoval();
        },
        "extensionRemovalAlert");
}

// ---- The right pane -----------------------------------------------------------------------

QWidget* makeManagerWorkPane(ApplicationsViewModel& viewModel, Category category, QWidget* parent) {
    // The new pane is owned by the parent and fills itself from the view model while being built,
    // so the caller has no refresh to make. Nothing is cached here: asking twice for a category
    // gives two panes.
    switch (category) {
        case Category::uninstall:
            return new UninstallListPane(viewModel, parent);
        case Category::updates:
            return new UpdatesDetailPane(viewModel, parent);
        case Category::leftovers:
            return new LeftoversListPane(viewModel, parent);
        case Category::extensions:
            return new ExtensionsListPane(viewModel, parent);
    }
    // Reached when the category matches none of the cases, so a caller can get null.
    return nullptr;
}

}  // namespace brivane::apps_ui
