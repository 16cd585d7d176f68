// The clutter manager's panes: the filter pane and file table (large & old files,
// downloads), the group pane and inspect pane (duplicates, similar images) and the
// partial-result banner. Lists are item views over the manager's rows, painted by
// the delegates of their own files; clicks go back to the manager, which owns the selection and the
// focus.
#pragma once

#include <QAbstractButton>
#include <QListView>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/kit/manager_menu_button.h"
#include "clutter/ui/clutter_dup_instance_row_delegate.h"
#include "clutter/ui/clutter_group_row_delegate.h"
#include "clutter/ui/clutter_thumbnail_button_delegate.h"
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
    // 36 high with a title of one line; a title too long for it wraps onto a second line
    // and the row grows, cut (and whole in its tooltip) only past that.
    int heightForWidth(int width) const override;
    QStringList titleLines(int width) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double valueWidth() const;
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
