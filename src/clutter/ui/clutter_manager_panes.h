// The clutter manager's panes: the filter pane and file table (large & old files,
// downloads), the group pane and inspect pane (duplicates, similar images) and the
// partial-result banner. Lists are item views over the manager's rows, painted by
// delegates; clicks go back to the manager, which owns the selection and the focus.
#pragma once

#include <QAbstractButton>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/kit/manager_menu_button.h"
#include "clutter/viewmodel/clutter_manager.h"
#include "clutter/viewmodel/clutter_vocabulary.h"
#include "platform/core/signal.h"

class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace brivane::kit {
class AnimatedValue;
class ManagerMenuButton;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::clutter_ui {

class ClutterEmptyDetailView;
class ClutterMetadataView;
class ClutterPreviewImage;

// Where a click in a row lands.
enum class ClutterRowHit { none, checkbox, quickSelect, body };

// A file row (the table's and a group's member list): check box, icon, name and folder,
// date and size.
class ClutterDupInstanceRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterDupInstanceRowDelegate(ClutterManager& manager, ClutterItemRows& rows, QListView* view,
                                  int sideMargin);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The row's drawn rectangle and the check box's hit square inside a cell.
    QRectF rowRect(const QRect& cell) const;
    QRectF checkboxHitRect(const QRect& cell) const;
    ClutterRowHit hitAt(const QRect& cell, const QPoint& point) const;
    int hoveredRow() const { return hovered_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ClutterManager& manager_;
    ClutterItemRows& rows_;
    QListView* view_;
    int sideMargin_;
    QWidget* viewport_;  // read without the view, which may be going
    int hovered_ = -1;
    platform::ScopedConnection icons_;
};

class ClutterGroupRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterGroupRowDelegate(ClutterManager& manager, QListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The quick-select button: at the trailing end of the size line's band, below the name.
    QRectF quickSelectRect(const QRect& cell, int row) const;
    // Where the row's name is drawn: up to the badges, whether the button shows or not.
    QRectF nameRect(const QRect& cell, int row) const;
    // The name as drawn whole, and whether the row's room cuts it (its tooltip is then the
    // whole name).
    QString nameText(int row) const;
    bool isNameElided(const QRect& cell, int row) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // What a press there does. The quick-select button takes it only once it has fully
    // come in under the pointer, so a press on a button still fading in opens the group
    // instead of ticking it.
    ClutterRowHit hitAt(const QRect& cell, int row, const QPoint& point) const;
    int hoveredRow() const { return hovered_; }
    double hoverAmount() const;
    // The row the pointer left while its button fades out, and how far in it still is.
    int leavingRow() const { return leaving_; }
    double leavingAmount() const;
    // How far the quick-select button of `row` is in, 0 to 1.
    double buttonAmount(int row) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setHovered(int row);
    // The name's width: the name rect less the suspicious badge, when there is one.
    double nameRoom(const QRect& cell, int row) const;

    ClutterManager& manager_;
    QListView* view_;
    int hovered_ = -1;
    kit::AnimatedValue* hover_;
    int leaving_ = -1;
    kit::AnimatedValue* leave_;
    QWidget* viewport_;
    platform::ScopedConnection icons_;
};

class ClutterThumbnailButtonDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ClutterThumbnailButtonDelegate(ClutterManager& manager, QListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QRectF checkboxHitRect(const QRect& cell) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ClutterManager& manager_;
    QListView* view_;
    QWidget* viewport_;
};

// A menu button of the manager's look: no fill at rest, a light one under the pointer.
kit::ManagerMenuLabelSpec clutterMenuSpec(const QString& title, QColor titleColor,
                                          QColor valueColor, double fontSize);

// A list view on the glass: no frame, no selection, dark scroll bars, per-pixel scroll.
QListView* makeClutterListView(QWidget* parent, const QString& name);

// A filter row: title, value, highlighted when chosen.
class ClutterMetricRow final : public QAbstractButton {
    Q_OBJECT
  public:
    ClutterMetricRow(ClutterFilterRowData row, bool isSelected, bool enabled, QWidget* parent);
    const ClutterFilterRowData& row() const { return row_; }
    bool isHighlighted() const { return selected_; }
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ClutterFilterRowData row_;
    bool selected_;
};

// One titled list of filter rows ("By Type", "By Size", "By Access Date").
class ClutterBreakdownSection final : public QWidget {
    Q_OBJECT
  public:
    ClutterBreakdownSection(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    // Where the section's rows go, under its title.
    QVBoxLayout* rows() const { return rows_; }

  private:
    QVBoxLayout* rows_;
    QLabel* title_;
};

class ClutterManagerFilterPane final : public QWidget {
    Q_OBJECT
  public:
    ClutterManagerFilterPane(ClutterManager& manager,
                             std::function<void(ClutterManagerFilter)> select,
                             QWidget* parent = nullptr);
    void refresh();
    const std::vector<ClutterMetricRow*>& rows() const { return rows_; }

  private:
    ClutterManager& manager_;
    std::function<void(ClutterManagerFilter)> select_;
    QLabel* title_;
    kit::ParagraphLabel* summary_;
    QWidget* rowsBox_;
    std::vector<ClutterMetricRow*> rows_;
    std::vector<std::string> sectionTitles_;
};

class ClutterFileTablePane final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterFileTablePane(ClutterManager& manager, QWidget* parent = nullptr);
    void refresh();
    QListView* list() const { return list_; }
    ClutterDupInstanceRowDelegate* delegate() const { return delegate_; }
    ClutterEmptyDetailView* emptyView() const { return empty_; }

  private:
    ClutterManager& manager_;
    QListView* list_;
    kit::RowItemModel* model_;
    ClutterDupInstanceRowDelegate* delegate_;
    ClutterEmptyDetailView* empty_;
};

class ClutterGroupPane final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterGroupPane(ClutterManager& manager, QWidget* parent = nullptr);
    void refresh();
    QListView* list() const { return list_; }
    ClutterGroupRowDelegate* delegate() const { return delegate_; }
    kit::ManagerMenuButton* showMenu() const { return show_; }
    kit::ManagerMenuButton* typeMenu() const { return type_; }
    kit::ManagerMenuButton* selectMenu() const { return select_; }
    QMenu* showEntries() const { return showEntries_; }
    QMenu* typeEntries() const { return typeEntries_; }
    QMenu* selectEntries() const { return selectEntries_; }
    ClutterEmptyDetailView* emptyView() const { return empty_; }

  private:
    void fillMenus();

    ClutterManager& manager_;
    std::optional<ClutterAutoSelectionRule> lastBulkRule_;
    ClutterManagerCategory seenCategory_;
    ClutterDupCategory seenShow_;
    ClutterDupKindFilter seenType_;
    QLabel* title_;
    kit::ParagraphLabel* summary_;
    kit::ManagerMenuButton* show_;
    kit::ManagerMenuButton* type_;
    kit::ManagerMenuButton* select_;
    QMenu* showEntries_;
    QMenu* typeEntries_;
    QMenu* selectEntries_;
    QListView* list_;
    kit::RowItemModel* model_;
    ClutterGroupRowDelegate* delegate_;
    ClutterEmptyDetailView* empty_;
};

class ClutterFileInspectPane final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterFileInspectPane(ClutterManager& manager, QWidget* parent = nullptr);
    void refresh();
    kit::ManagerMenuButton* selectMenu() const { return select_; }
    QMenu* selectEntries() const { return selectEntries_; }
    bool showsGallery() const;
    QListView* thumbnails() const { return thumbnails_; }
    QListView* memberList() const { return members_; }
    ClutterDupInstanceRowDelegate* memberDelegate() const { return memberDelegate_; }
    ClutterPreviewImage* preview() const { return preview_; }
    ClutterMetadataView* metadata() const { return metadata_; }
    ClutterEmptyDetailView* emptyView() const { return empty_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitPreview();

    ClutterManager& manager_;
    std::optional<ClutterAutoSelectionRule> lastAppliedRule_;
    std::optional<platform::FileURL> seenFocus_;
    kit::ManagerMenuButton* select_;
    QMenu* selectEntries_;
    QStackedWidget* bodies_;
    ClutterEmptyDetailView* empty_;
    QWidget* gallery_;
    QListView* thumbnails_;
    kit::RowItemModel* thumbnailModel_;
    QScrollArea* detail_;
    ClutterPreviewImage* preview_;
    ClutterMetadataView* metadata_;
    QListView* members_;
    kit::RowItemModel* memberModel_;
    ClutterDupInstanceRowDelegate* memberDelegate_;
};

class ClutterPartialResultBanner final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterPartialResultBanner(std::function<void()> onRescan, QWidget* parent = nullptr);
    QAbstractButton* rescanButton() const { return rescan_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QAbstractButton* rescan_;
};

// The note under the top bar when the scan could not read some folders of the list shown,
// in the partial-result banner's look; the view sets its text and hides it without one.
class ClutterUnreadableFoldersBanner final : public QWidget {
    Q_OBJECT
  public:
    explicit ClutterUnreadableFoldersBanner(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* text_;
};

}  // namespace brivane::clutter_ui
