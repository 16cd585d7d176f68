// The applications manager's sidebars and work panes: the uninstall, leftovers and
// extensions sidebars with their filter buttons and counts; the uninstall list pane (Select
// and Sort menus, search, the list, the action bar and the batch confirmation), the updates
// pane (list and detail), the leftovers pane and the extensions pane. Lists are item views
// over the view model's row models, painted by one delegate each; no widget per row.
#pragma once

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <vector>

#include "applications/viewmodel/applications_manager_values.h"
#include "platform/core/signal.h"

class QAbstractButton;
class QLabel;
#include <QMenu>
#include <QMessageBox>
class QScrollArea;

namespace brivane {
class ApplicationsViewModel;
}
namespace brivane::kit {
class ManagerMenuButton;
class ManagerSearchField;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::apps_ui {

class AppIconBadge;
class ApplicationsEmptyDetailView;
class FocusRingButton;
class LeftoversSidebarButton;
class ManagerPillButton;
class ApplicationsPrimaryButton;
class StatusLines;
class UninstallListView;

// The sidebar of a category; null for updates.
QWidget* makeManagerSidebar(ApplicationsViewModel& viewModel, ApplicationsManagerCategory category,
                            QWidget* parent);
// The work pane of a category.
QWidget* makeManagerWorkPane(ApplicationsViewModel& viewModel, ApplicationsManagerCategory category,
                             QWidget* parent);

// A column of filter buttons and section headers, rebuilt only when its entries change
// shape; counts and the lit button follow in place.
class FilterSidebar : public QWidget {
  public:
    struct Source {
        std::function<std::vector<SidebarButton>()> entries;
        std::function<void(int entry)> clicked;
        bool hovers = true;
    };
    FilterSidebar(ApplicationsViewModel& viewModel, Source source, QWidget* parent = nullptr);
    // The buttons by entry (null for a header).
    const std::vector<ManagerPillButton*>& buttons() const { return buttons_; }
    void refresh();

  private:
    Source source_;
    std::vector<SidebarButton> shown_;
    std::vector<ManagerPillButton*> buttons_;
    std::vector<QWidget*> widgets_;
    platform::ScopedConnection changed_;
};

class LeftoversSidebarFilters : public QWidget {
  public:
    LeftoversSidebarFilters(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    const std::vector<LeftoversSidebarButton*>& rows() const { return rows_; }
    void refresh();

  private:
    ApplicationsViewModel& viewModel_;
    std::vector<LeftoversSidebarButton*> rows_;
    platform::ScopedConnection changed_;
};

// A list of painted rows: clicks, the context menu, Space and Return reach the caller with
// the row and the point within it; the row under the pointer is known to the delegate.
class ManagerRowList : public QListView {
  public:
    struct Hooks {
        // Space comes as a click at (-1, -1).
        std::function<void(int row, QPoint inRow)> clicked;
        std::function<void(int row, QPoint global)> menuRequested;
        // Return; a click at (-1, -1) when not given.
        std::function<void(int row)> activated = {};
        // The tooltip at this point of the row; the model's when empty or not given.
        std::function<QString(int row, QPoint inRow)> toolTip = {};
    };
    explicit ManagerRowList(QWidget* parent = nullptr);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    int hoveredRow() const { return hovered_; }
    // Whether this row carries the keyboard's focus ring: the current row while the
    // keyboard brought or moved the focus.
    bool showsFocusRing(int row) const;
    // Acts as a click at this point of the row does.
    void clickRow(int row, QPoint inRow);
    QRect rowRect(int row) const;
    // The tooltip shown at this point of the row, plain.
    QString toolTipAt(int row, QPoint inRow) const;

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    Hooks hooks_;
    int hovered_ = -1;
    bool keyboardFocus_ = false;
};

class UninstallListPane : public QWidget {
  public:
    explicit UninstallListPane(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    kit::ManagerMenuButton* selectMenu() const { return selectMenu_; }
    kit::ManagerMenuButton* sortMenu() const { return sortMenu_; }
    kit::ManagerSearchField* searchField() const { return search_; }
    UninstallListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* summaryLabel() const { return summary_; }
    ApplicationsPrimaryButton* uninstallButton() const { return uninstall_; }
    QMessageBox* batchAlert() const { return alert_; }
    // The context menu of the application at this position of the list.
    QMenu* makeRowMenu(int appPosition);
    void refresh();

  private:
    ApplicationsViewModel& viewModel_;
    kit::ManagerMenuButton* selectMenu_ = nullptr;
    kit::ManagerMenuButton* sortMenu_ = nullptr;
    kit::ManagerSearchField* search_ = nullptr;
    UninstallListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* summary_ = nullptr;
    ApplicationsPrimaryButton* uninstall_ = nullptr;
    QPointer<QMessageBox> alert_;
    std::vector<std::function<void()>> syncs_;
    platform::ScopedConnection changed_;
};

class UpdatesDetailPane : public QWidget {
  public:
    explicit UpdatesDetailPane(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    ManagerRowList* list() const { return list_; }
    kit::ManagerMenuButton* selectMenu() const { return selectMenu_; }
    QLabel* titleLabel() const { return title_; }
    ApplicationsEmptyDetailView* emptyView() const { return empty_; }
    // Above the list: the applications that could not be checked; hidden when none.
    kit::ParagraphLabel* uncheckedLabel() const { return unchecked_; }
    QAbstractButton* openButton() const;
    QLabel* statusLabel() const { return status_; }
    QWidget* detail() const { return detail_; }
    void refresh();

  private:
    void showDetail();

    ApplicationsViewModel& viewModel_;
    kit::RowItemModel* items_ = nullptr;
    ManagerRowList* list_ = nullptr;
    QWidget* filled_ = nullptr;
    ApplicationsEmptyDetailView* empty_ = nullptr;
    ApplicationsEmptyDetailView* emptyDetail_ = nullptr;
    kit::ManagerMenuButton* selectMenu_ = nullptr;
    QLabel* title_ = nullptr;
    kit::ParagraphLabel* unchecked_ = nullptr;
    QScrollArea* detailScroll_ = nullptr;
    QWidget* detail_ = nullptr;
    AppIconBadge* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* vendor_ = nullptr;
    FocusRingButton* open_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* facts_ = nullptr;
    QLabel* notesHeading_ = nullptr;
    kit::ParagraphLabel* notes_ = nullptr;
    std::string shownID_;
    platform::ScopedConnection changed_;
};

class LeftoversListPane : public QWidget {
  public:
    explicit LeftoversListPane(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    ManagerRowList* list() const { return list_; }
    kit::ManagerMenuButton* selectMenu() const { return selectMenu_; }
    kit::ManagerMenuButton* sortMenu() const { return sortMenu_; }
    QMenu* selectMenuItems() const { return selectItems_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* footerLabel() const { return footer_; }
    // The removal's outcome where it shows: in the footer's row, or under it.
    StatusLines* summaryLabel() const;
    ApplicationsPrimaryButton* removeButton() const { return remove_; }
    QMessageBox* alert() const { return alert_; }
    void refresh();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeSummary();

    ApplicationsViewModel& viewModel_;
    kit::RowItemModel* items_ = nullptr;
    ManagerRowList* list_ = nullptr;
    QStyledItemDelegate* installerRows_ = nullptr;
    QStyledItemDelegate* orphanRows_ = nullptr;
    kit::ManagerMenuButton* selectMenu_ = nullptr;
    kit::ManagerMenuButton* sortMenu_ = nullptr;
    QMenu* selectItems_ = nullptr;
    std::vector<std::function<void()>> syncs_;
    QLabel* title_ = nullptr;
    kit::ParagraphLabel* description_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* footer_ = nullptr;
    StatusLines* summaryInRow_ = nullptr;
    StatusLines* summaryBelow_ = nullptr;
    ApplicationsPrimaryButton* remove_ = nullptr;
    QPointer<QMessageBox> alert_;
    platform::ScopedConnection changed_;
};

class ExtensionsListPane : public QWidget {
  public:
    explicit ExtensionsListPane(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    ManagerRowList* list() const { return list_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    StatusLines* statusLabel() const { return status_; }
    QLabel* emptyLabel() const { return empty_; }
    QMessageBox* alert() const { return alert_; }
    // The context menu of the item at this row.
    QMenu* makeRowMenu(int row);
    // The menu a row opened and that is still up; null otherwise.
    QMenu* shownRowMenu() const { return shownMenu_; }
    void refresh();

  private:
    ApplicationsViewModel& viewModel_;
    kit::RowItemModel* items_ = nullptr;
    ManagerRowList* list_ = nullptr;
    QPointer<QMenu> shownMenu_;
    QLabel* title_ = nullptr;
    kit::ParagraphLabel* description_ = nullptr;
    QLabel* summary_ = nullptr;
    StatusLines* status_ = nullptr;
    QLabel* empty_ = nullptr;
    QPointer<QMessageBox> alert_;
    platform::ScopedConnection changed_;
};

}  // namespace brivane::apps_ui
