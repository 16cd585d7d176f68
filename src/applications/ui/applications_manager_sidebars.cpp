/*
 * Fills the middle column of the manager with a sidebar per category and gives its row lists their
 * mouse and keyboard behaviour. A sidebar holds no state of its own that matters: it reads its
 * entries from the view model, reads them again when the view model signals a change, and passes
 * clicks back by position. That works only while the entries and the values looked up on a click
 * stay parallel. The row list likewise knows nothing of what its rows mean; it turns presses, keys
 * and tooltips into calls to its hooks, and needs a model set before its row functions are used.
 */
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/kit/disk_text.h"
#include "app/kit/kit_color.h"
#include "app/kit/scroll_bars.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_manager_panes.h"
#include "applications/ui/applications_manager_parts.h"
#include "applications/viewmodel/applications_view_model.h"

namespace brivane::apps_ui {

using kit::qtText;
using kit::white;
using Category = ApplicationsManagerCategory;

namespace {

// Looks only at kind and title, the parts that decide which widgets exist. A count going from 3 to
// 4 leaves the shape the same, while a renamed, added or reordered entry changes it.
bool sameShape(const std::vector<SidebarButton>& a, const std::vector<SidebarButton>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].title != b[i].title)
            return false;
    return true;
}

}  // namespace

// ---- Filter sidebars ----------------------------------------------------------------------

FilterSidebar::FilterSidebar(ApplicationsViewModel& viewModel, Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(4);
    // The signal reports later changes only, so the first fill is the direct call below.
    changed_ = viewModel.changed.connect([this] { refresh(); });
    refresh();
}

// Rebuilds the widgets only when the shape changed, then writes counts and selection into the
// buttons in either case. Keeping the widgets lets a button hold its focus and hover while only
// its numbers move.
void FilterSidebar::refresh() {
    const std::vector<SidebarButton> entries = source_.entries();
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (!sameShape(entries, shown_)) {
        // A refresh may arrive while one of these buttons is still emitting its click, so they are
        // hidden at once and deleted later from the event loop.
        for (QWidget* widget : widgets_) {
            column->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        widgets_.clear();
        buttons_.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind == SidebarButton::Kind::header) {
                auto* label = shell::ui::makeLabel(qtText(entries[i].title), 12, FontWeight::bold,
                                                   white(0.6), this);
                label->setContentsMargins(18, 14, 18, 4);
                column->addWidget(label);
                widgets_.push_back(label);
                // The null keeps buttons_ in step with entries. With a header at 0 and one button
                // after it, that button is number 1 here, in its object name and in the click.
                buttons_.push_back(nullptr);
                continue;
            }
            auto* button = new ManagerPillButton(
                source_.hovers ? ManagerPillButton::filterLook() : ManagerPillButton::kindLook(),
                this);
            button->setObjectName(QStringLiteral("managerFilter_%1").arg(i));
            connect(button, &QAbstractButton::clicked, this,
                    [this, index = static_cast<int>(i)] { source_.clicked(index); });
            column->addWidget(button);
            widgets_.push_back(button);
            buttons_.push_back(button);
        }
    }
    shown_ = entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (buttons_[i] != nullptr)
            // Vendor names come from the applications on disk.
            buttons_[i]->set(kit::nameText(entries[i].title), entries[i].count, entries[i].primary,
                             entries[i].selected);
}

LeftoversSidebarFilters::LeftoversSidebarFilters(ApplicationsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(6);
    using Sidebar = ApplicationsViewModel::LeftoversSidebar;
    // refresh() pairs these rows with leftoversSidebarRows() by position, so both must keep the
    // same order.
    for (Sidebar sidebar : {Sidebar::installers, Sidebar::orphans}) {
        auto* row = new LeftoversSidebarButton(this);
        row->setObjectName(QStringLiteral("leftoversSidebar_%1").arg(static_cast<int>(sidebar)));
        connect(row, &QAbstractButton::clicked, this,
                [this, sidebar] { viewModel_.setLeftoversSidebar(sidebar); });
        column->addWidget(row);
        rows_.push_back(row);
    }
    changed_ = viewModel.changed.connect([this] { refresh(); });
    refresh();
}

void LeftoversSidebarFilters::refresh() {
    const auto rows = leftoversSidebarRows(viewModel_);
    // Stops at the shorter of the two lists; a row without a counterpart keeps what it showed
    // before.
    for (std::size_t i = 0; i < rows_.size() && i < rows.size(); ++i)
        rows_[i]->set(rows[i]);
}

// Returns null for the updates category, so callers have to check. The callbacks hold the view
// model by reference, which must therefore outlive the sidebar.
QWidget* makeManagerSidebar(ApplicationsViewModel& viewModel, Category category, QWidget* parent) {
    QWidget* sidebar = nullptr;
    switch (category) {
        case Category::uninstall: {
            FilterSidebar::Source source;
            source.entries = [&viewModel] { return uninstallSidebar(viewModel).entries; };
            // The filters are read afresh at the click. An entry past their end, or one with no
            // filter at its position, does nothing.
            source.clicked = [&viewModel](int entry) {
                const auto filters = uninstallSidebar(viewModel).filters;
                if (entry < static_cast<int>(filters.size()) &&
                    filters[static_cast<std::size_t>(entry)])
                    viewModel.setUninstallSidebarFilter(*filters[static_cast<std::size_t>(entry)]);
            };
            sidebar = new FilterSidebar(viewModel, std::move(source), parent);
            break;
        }
        case Category::leftovers:
            sidebar = new LeftoversSidebarFilters(viewModel, parent);
            break;
        case Category::extensions: {
            FilterSidebar::Source source;
            source.entries = [&viewModel] { return extensionsSidebar(viewModel).buttons; };
            source.clicked = [&viewModel](int entry) {
                const auto kinds = extensionsSidebar(viewModel).kinds;
                if (entry < static_cast<int>(kinds.size()))
                    viewModel.setExtensionsKindFilter(kinds[static_cast<std::size_t>(entry)]);
            };
            // Selects kindLook(), which differs from filterLook() only in not lighting up under
            // the pointer.
            source.hovers = false;
            sidebar = new FilterSidebar(viewModel, std::move(source), parent);
            break;
        }
        // Leaves before the lines below, which need a sidebar to name.
        case Category::updates:
            return nullptr;
    }
    sidebar->setObjectName(QStringLiteral("managerSidebar"));
    return sidebar;
}

// ---- Row lists ----------------------------------------------------------------------------

ManagerRowList::ManagerRowList(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Without tracking, move events come only while a mouse button is held, and the hovered row
    // would not follow the pointer.
    setMouseTracking(true);
    // Lets the view measure one row and reuse its size, so rows have to share one height.
    setUniformItemSizes(true);
    // Rows are never selected, but the current index still moves, and the keys act on that.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    kit::useDarkScrollBars(this);
}

QRect ManagerRowList::rowRect(int row) const {
    return visualRect(model()->index(row, 0));
}

// The hook answers first, as it can tell parts of a row apart by `inRow`; the model's tooltip role
// is used when the hook is absent or returns nothing.
QString ManagerRowList::toolTipAt(int row, QPoint inRow) const {
    if (row < 0 || row >= model()->rowCount())
        return {};
    QString tip = hooks_.toolTip ? hooks_.toolTip(row, inRow) : QString();
    if (tip.isEmpty())
        tip = model()->index(row, 0).data(Qt::ToolTipRole).toString();
    return tip;
}

void ManagerRowList::clickRow(int row, QPoint inRow) {
    if (hooks_.clicked && row >= 0 && row < model()->rowCount())
        hooks_.clicked(row, inRow);
}

bool ManagerRowList::showsFocusRing(int row) const {
    return keyboardFocus_ && hasFocus() && currentIndex().isValid() && currentIndex().row() == row;
}

void ManagerRowList::focusInEvent(QFocusEvent* event) {
    // Focus gained in other ways than a mouse press, such as Tab or the window becoming active,
    // counts as keyboard focus and shows the ring.
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    QListView::focusInEvent(event);
    // Tab lands on a row Space and Return can act on.
    if (!currentIndex().isValid() && model() != nullptr && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    viewport()->update();
}

void ManagerRowList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void ManagerRowList::mousePressEvent(QMouseEvent* event) {
    keyboardFocus_ = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mousePressEvent(event);
        return;
    }
    // Focus comes first: on a list with no current row, focusInEvent picks row 0, and the next
    // line then replaces it with the pressed row.
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(index);
    // Acts on the press, not the release. The point is made relative to the row: a press at (40,
    // 130) on a row starting at (0, 120) is passed as (40, 10).
    clickRow(index.row(), event->position().toPoint() - visualRect(index).topLeft());
}

void ManagerRowList::mouseMoveEvent(QMouseEvent* event) {
    // Away from the rows the index is invalid and its row is -1, which clears the hover.
    const int row = indexAt(event->position().toPoint()).row();
    if (row != hovered_) {
        hovered_ = row;
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void ManagerRowList::leaveEvent(QEvent* event) {
    hovered_ = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void ManagerRowList::keyPressEvent(QKeyEvent* event) {
    // Any key brings the ring back after a mouse press had hidden it.
    if (!keyboardFocus_) {
        keyboardFocus_ = true;
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Return prefers the activation hook and falls back to a click without one; Space goes
        // straight to the click.
        if (isReturn && hooks_.activated) {
            hooks_.activated(current.row());
            return;
        }
        if (event->key() == Qt::Key_Space || isReturn) {
            // A key has no pointer position, so it passes a point outside the row.
            clickRow(current.row(), QPoint(-1, -1));
            return;
        }
        if (event->key() == Qt::Key_Menu && hooks_.menuRequested) {
            hooks_.menuRequested(current.row(),
                                 viewport()->mapToGlobal(visualRect(current).center()));
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ManagerRowList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && hooks_.menuRequested)
        hooks_.menuRequested(index.row(), event->globalPos());
}

bool ManagerRowList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid()
                                ? toolTipAt(index.row(), help->pos() - visualRect(index).topLeft())
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), kit::plainToolTip(tip), this);
        // Returning true keeps the base class from showing its own tooltip for the same event.
        return true;
    }
    return QListView::viewportEvent(event);
}

}  // namespace brivane::apps_ui
