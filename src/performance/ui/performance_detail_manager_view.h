// The detail manager: one category of the report (maintenance tasks, login items or
// background items) to search, sort, select and act on. The top bar (Back, search, sort),
// the optional category pane, the header with its banners and Select menu, the helper
// strip, the list of rows (a list view over the view model's detail rows, painted by a
// delegate) and the bottom bar with the selection, the last run's status and the
// primary button. Built once; it follows the view model in place.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "performance/viewmodel/performance_view_model_types.h"
#include "platform/core/signal.h"

class QAbstractButton;
class QLabel;
class QListView;
class QScrollArea;

namespace brivane {
class PerformanceOptimizationViewModel;
enum class PerformanceSortDirection : std::uint8_t;
}  // namespace brivane
namespace brivane::kit {
class ManagerMenuButton;
class ManagerSearchField;
class ParagraphLabel;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::performance::ui {

class PerformanceDetailRowDelegate;

// The label of a capsule button: its symbol's size and the gap before its text. "Disabled
// Items" has a 12-point symbol 7 from its text; the amber action capsule an 11-point gear 5
// from it.
struct PerformanceCapsuleLabel {
    double symbolSize;
    double spacing;
    bool operator==(const PerformanceCapsuleLabel&) const = default;
};
PerformanceCapsuleLabel disabledItemsCapsuleLabel();
PerformanceCapsuleLabel actionCapsuleLabel();
// The capsule's width: 11 of padding on each side around the symbol, the gap and the text.
double capsuleButtonWidth(const PerformanceCapsuleLabel& label, double textWidth);
// The rows' list on the scrolling page: every row and 8 above and below them.
int detailListHeight(int rows);

// The left pane of the three categories; the chosen one lights up.
class PerformanceManagerCategoryPane final : public QWidget {
    Q_OBJECT
  public:
    PerformanceManagerCategoryPane(std::function<void(PerformanceDetailCategory)> onSelect,
                                   QWidget* parent = nullptr);
    void setSelectedCategory(PerformanceDetailCategory category);
    const std::vector<QAbstractButton*>& buttons() const { return buttons_; }
    // The lines the button at `index` draws its title on, at its present width.
    QStringList titleLines(std::size_t index) const;

  private:
    std::vector<QAbstractButton*> buttons_;
};

// What a category without rows shows: the check mark, the common title and the
// category's description.
class PerformanceEmptyDetailView final : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceEmptyDetailView(QWidget* parent = nullptr);
    void setCategory(PerformanceDetailCategory category);

  private:
    kit::ParagraphLabel* description_;
};

// The bubble a row's help button opens: what the task does, in a few lines.
class PerformanceTaskHelpBubble final : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceTaskHelpBubble(const QString& text, QWidget* parent = nullptr);
};

class PerformanceHelperMonitorStrip;
class PerformanceModalPresenter;
class PerformancePlainButton;
class PerformanceStyledButton;

struct PerformanceDetailManagerOptions {
    // The host's close action: the back and primary buttons call it when given. Such a
    // host is not the performance page, so the manager puts the confirmation alert and
    // the Disabled Items sheet over itself.
    std::function<void()> onClose;
    bool showsCategoryPane = true;
    // Given, the primary button shows it and is never disabled.
    std::optional<std::string> completionTitle;
    // Whether the helper strip shows in every phase (the launch option).
    bool stripForced = false;
};

class PerformanceDetailManagerView : public QWidget {
    Q_OBJECT
  public:
    PerformanceDetailManagerView(std::shared_ptr<PerformanceOptimizationViewModel> model,
                                 PerformanceDetailManagerOptions options,
                                 QWidget* parent = nullptr);
    ~PerformanceDetailManagerView() override;

    // Shown anew: the category, an empty search, ascending by name.
    void reset(PerformanceDetailCategory category);
    void selectCategory(PerformanceDetailCategory category);
    void setSearchText(const std::string& text);
    void setSortDirection(PerformanceSortDirection direction);
    // Brings the header, banners, strip and bottom bar in line with the view model.
    void refresh();

    PerformanceDetailCategory category() const { return category_; }
    QListView* list() const { return list_; }
    // The page that scrolls: the header, its divider, the helper strip and the rows.
    QScrollArea* scrollArea() const { return scroll_; }
    PerformanceDetailRowDelegate* delegate() const { return delegate_; }
    PerformanceStyledButton* primaryButton() const { return primary_; }
    QAbstractButton* disabledItemsButton() const;
    kit::ManagerMenuButton* selectMenu() const { return selectMenu_; }
    QString selectionSummary() const;
    QString statusLine() const;
    bool isShowingHelp() const { return help_ != nullptr && help_->isVisible(); }
    // Its own alert and sheet, when it hosts them (a close action was given).
    PerformanceModalPresenter* modals() const { return modals_.get(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showRows();
    void fitListToRows();
    void rowActivated(int row, int hit, QRect rect);
    void openHelp(PerformanceTaskKind kind, QRect rect);
    void close();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    PerformanceDetailManagerOptions options_;
    PerformanceDetailCategory category_ = PerformanceDetailCategory::maintenance;
    std::string searchText_;
    PerformanceSortDirection direction_;
    platform::ScopedConnection subscription_;

    PerformanceManagerCategoryPane* pane_ = nullptr;
    kit::ManagerSearchField* search_ = nullptr;
    kit::ManagerMenuButton* sortMenu_ = nullptr;
    QLabel* title_ = nullptr;
    kit::ParagraphLabel* description_ = nullptr;
    QAbstractButton* disabledItems_ = nullptr;
    QWidget* automationBanner_ = nullptr;
    QLabel* automationTitle_ = nullptr;
    kit::ParagraphLabel* automationBody_ = nullptr;
    QAbstractButton* automationSettings_ = nullptr;
    QWidget* compositionBanner_ = nullptr;
    kit::ManagerMenuButton* selectMenu_ = nullptr;
    QLabel* modeNote_ = nullptr;
    QWidget* stripBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PerformanceHelperMonitorStrip* strip_ = nullptr;
    QListView* list_ = nullptr;
    kit::RowItemModel* items_ = nullptr;
    PerformanceDetailRowDelegate* delegate_ = nullptr;
    PerformanceEmptyDetailView* empty_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* status_ = nullptr;
    PerformanceStyledButton* primary_ = nullptr;
    QPointer<QWidget> help_;
    std::unique_ptr<PerformanceModalPresenter> modals_;
};

}  // namespace brivane::performance::ui
