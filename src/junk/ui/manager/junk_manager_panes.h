// The three panes of the junk manager, drawn from the manager's controller and the
// findings tree and handing every click to the controller: the category rail with its
// combined check boxes, the node list (title, description, the category's block and a
// painted row per top-level node), and the file table of the node in focus (its header
// with the Select menu, and a tree of painted file rows that loads a folder when it opens).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

#include "junk/viewmodel/junk_file_table_model.h"
#include "junk/viewmodel/junk_manager_controller.h"
#include "junk/viewmodel/junk_node_list_model.h"

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QTreeView;

namespace brivane::kit {
class AnimatedValue;
class ManagerMenuButton;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::junk::ui {

class AdaptiveJunkCheckboxButton;
class FileDetailRowDelegate;
class JunkNodeFilterRowDelegate;
class JunkSafetyBadge;

class JunkManagerLeftPane : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 220;
    JunkManagerLeftPane(JunkManagerController& controller, QWidget* parent = nullptr);
    void refresh();
    // The highlight's position between rows, 0 at the first; it moves in 0.2 s.
    double highlightPosition() const;
    QAbstractButton* rowButton(JunkCleanupManagerCategory category) const;
    AdaptiveJunkCheckboxButton* checkbox(JunkCleanupManagerCategory category) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    class Row;
    JunkManagerController& controller_;
    std::vector<Row*> rows_;
    kit::AnimatedValue* highlight_;
};

class JunkManagerMiddlePane : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 300;
    JunkManagerMiddlePane(JunkManagerController& controller, QWidget* parent = nullptr);
    ~JunkManagerMiddlePane() override;
    void refresh();
    void refreshSelection();
    QListView* list() const { return list_; }
    QAbstractButton* recoveryButton() const { return recovery_; }
    // Opens the row's context menu (also on the keyboard's menu key); null without a row.
    QMenu* contextMenuFor(int row);

  private:
    void rebuildBlock();
    void fitList();

    JunkManagerController& controller_;
    JunkNodeListModel rows_;
    kit::RowItemModel* items_;
    QScrollArea* scroll_;
    QLabel* title_;
    kit::ParagraphLabel* description_;
    QWidget* block_;
    QAbstractButton* recovery_ = nullptr;
    QListView* list_;
    JunkNodeFilterRowDelegate* delegate_;
    std::optional<JunkCleanupManagerCategory> blockCategory_;
};

class JunkManagerRightPane : public QWidget {
    Q_OBJECT
  public:
    JunkManagerRightPane(JunkManagerController& controller, QWidget* parent = nullptr);
    ~JunkManagerRightPane() override;
    void refresh();
    void refreshSelection();

    QTreeView* tree() const { return tree_; }
    JunkFileTableModel& rows() { return rows_; }
    kit::ManagerMenuButton* selectMenu() const { return selectMenu_; }
    QMenu* selectItems() const { return selectItems_; }
    bool showsEmptyCategory() const;
    bool showsNoMatch() const;
    // Expands or collapses a first-level or deeper row, as a click on its chevron does.
    void toggleExpansion(const QModelIndex& index);
    // The fade of the rows a folder just showed, 0 to 1, for the row's children.
    double expansionPresence(platform::RowId parent) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillSelectMenu();
    void showRows(const ScanNodePtr& node);
    // The Select menu's value and the mode's line.
    void refreshMode(const ScanNode& node);

    JunkManagerController& controller_;
    JunkFileTableModel rows_;
    kit::RowItemModel* items_;
    QStackedLayout* stack_;
    QWidget* emptyCategory_;
    QWidget* detail_;
    QLabel* name_;
    kit::ParagraphLabel* description_;
    QWidget* badgeSlot_;
    JunkSafetyBadge* badge_ = nullptr;
    kit::ManagerMenuButton* selectMenu_;
    QMenu* selectItems_;
    QLabel* modeDetail_;
    QTreeView* tree_;
    FileDetailRowDelegate* delegate_;
    QWidget* noMatch_;
    QPointer<QWidget> emptyView_;
    // What the rows show now, so they reset only when it changes.
    const ScanNode* shownNode_ = nullptr;
    std::string shownQuery_;
    JunkManagerSortOrder shownOrder_ = JunkManagerSortOrder::size;
    std::optional<JunkCleanupManagerCategory> shownCategory_;
    std::unordered_map<platform::RowId, kit::AnimatedValue*> expansions_;
};

}  // namespace brivane::junk::ui
