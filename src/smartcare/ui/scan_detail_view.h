// The generic review screen of one Smart Care module's findings: a toolbar with Back, the
// search and the sort menu; the groups (the result's roots), the chosen group's category
// cards and the chosen category's file list; a bottom bar with the selected total and
// Done. It edits the module's own tree in place and asks the module to redo its summary
// after every change; Back and Done close the detail.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "junk/viewmodel/junk_file_table_model.h"
#include "platform/core/signal.h"
#include "smartcare/any_scanner_module.h"
#include "smartcare/viewmodel/scan_detail_file_list.h"

class QLabel;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QTreeView;
class QVBoxLayout;

namespace brivane::kit {
class AnimatedValue;
class ManagerBackButton;
class ManagerMenuButton;
class ManagerSearchField;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::smartcare::ui {

class ScanDetailFileDelegate;

// A node of the group or category pane that can be chosen; its highlight moves to the
// choice on the frame clock.
class ScanDetailChoiceButton : public QAbstractButton {
    Q_OBJECT
  public:
    ScanDetailChoiceButton(ScanNodePtr node, QWidget* parent = nullptr);
    const ScanNodePtr& node() const { return node_; }
    void setChosen(bool chosen, bool animated);
    bool isChosen() const { return chosen_; }
    // The node's name as drawn: what would reorder or break it spelled out. The button's
    // text keeps every "&", so none turns into a shortcut.
    const QString& label() const { return label_; }

  protected:
    // 0 to 1: how far the highlight has come.
    double highlight() const;

  private:
    ScanNodePtr node_;
    QString label_;
    bool chosen_ = false;
    kit::AnimatedValue* highlight_;
};

// One group of the left pane.
class GroupNavItem : public ScanDetailChoiceButton {
    Q_OBJECT
  public:
    using ScanDetailChoiceButton::ScanDetailChoiceButton;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// One category card of the middle pane: icon tile, name, total and the selected pill.
class CategoryCardItem : public ScanDetailChoiceButton {
    Q_OBJECT
  public:
    using ScanDetailChoiceButton::ScanDetailChoiceButton;
    // The pill's text, empty while nothing below is selected.
    QString pillText() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class ScanDetailView : public QWidget {
    Q_OBJECT
  public:
    ScanDetailView(AnyScannerModulePtr module, std::function<void()> close,
                   QWidget* parent = nullptr);
    ~ScanDetailView() override;

    const ScanDetailNavigation& navigation() const { return navigation_; }
    ScanDetailSortOrder sortOrder() const { return sortOrder_; }
    ClutterSortDirection sortDirection() const { return sortDirection_; }
    void setSearchText(const QString& text);
    void setSortOrder(ScanDetailSortOrder order);
    void setSortDirection(ClutterSortDirection direction);
    void chooseGroup(const ScanNodePtr& group);
    void chooseCategory(const ScanNodePtr& category);
    // Expands or collapses a row of the file list, as its chevron does.
    void toggleExpansion(platform::RowId row);

    kit::ManagerBackButton* backButton() const { return back_; }
    kit::ManagerSearchField* searchField() const { return search_; }
    kit::ManagerMenuButton* sortMenu() const { return sortMenu_; }
    kit::ManagerMenuButton* selectionMenu() const { return selectionMenu_; }
    QMenu* sortMenuItems() const { return sortItems_; }
    QMenu* selectionMenuItems() const { return selectionItems_; }
    QAbstractButton* doneButton() const { return done_; }
    QTreeView* fileList() const { return list_; }
    JunkFileTableModel& fileRows() { return rows_; }
    const std::vector<GroupNavItem*>& groupItems() const { return groups_; }
    const std::vector<CategoryCardItem*>& categoryCards() const { return cards_; }
    // The bottom bar's total.
    QString selectedSizeText() const;
    // The text the file pane or the category pane shows in place of content, empty when
    // it shows content.
    QString fileEmptyText() const;
    QString categoryEmptyText() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* buildToolbar();
    QWidget* buildGroupPane();
    QWidget* buildCategoryPane();
    QWidget* buildFilePane();
    QWidget* buildBottomBar();
    const ScanNodeList& roots() const;
    void syncGroups(bool animated);
    void syncCards(bool animated);
    void syncFiles();
    void syncTotals();
    void syncSortMenu();
    void onSelectionPosted();
    void closeDetail();

    AnyScannerModulePtr module_;
    std::function<void()> close_;
    ScanDetailNavigation navigation_;
    QString searchText_;
    ScanDetailSortOrder sortOrder_ = ScanDetailSortOrder::size;
    ClutterSortDirection sortDirection_ = ClutterSortDirection::descending;

    kit::ManagerBackButton* back_ = nullptr;
    kit::ManagerSearchField* search_ = nullptr;
    kit::ManagerMenuButton* sortMenu_ = nullptr;
    QMenu* sortItems_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QLabel* selectedSize_ = nullptr;

    QVBoxLayout* groupColumn_ = nullptr;
    std::vector<GroupNavItem*> groups_;
    ScanNodeList shownRoots_;

    QStackedLayout* categoryStack_ = nullptr;
    QLabel* categoryEmpty_ = nullptr;
    QLabel* groupTitle_ = nullptr;
    kit::ParagraphLabel* groupDescription_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    std::vector<CategoryCardItem*> cards_;
    ScanNodePtr shownGroup_;

    QStackedLayout* fileStack_ = nullptr;
    QLabel* fileEmpty_ = nullptr;
    QLabel* categoryTitle_ = nullptr;
    kit::ParagraphLabel* categoryDescription_ = nullptr;
    kit::ManagerMenuButton* selectionMenu_ = nullptr;
    QMenu* selectionItems_ = nullptr;
    QStackedLayout* listStack_ = nullptr;
    QLabel* listEmpty_ = nullptr;
    JunkFileTableModel rows_;
    kit::RowItemModel* rowItems_ = nullptr;
    QTreeView* list_ = nullptr;
    ScanDetailFileDelegate* delegate_ = nullptr;

    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::smartcare::ui
