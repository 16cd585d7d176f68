// The screen of a performance run: the hero card (the breathing illustration, the run's
// title and either its task rows or the single task's caption, RAM bar and outcome) and
// the bottom bar (Stop while it runs; the log or recap button, Manage More Items and
// Done after). Built once; every change of the presentation updates it in place. The
// task rows and the recap are list views over the view model's rows of the run, so a
// long run scrolls inside its card.
#pragma once

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_view_model_types.h"

class QLabel;
class QVBoxLayout;

namespace brivane {
class PerformanceExecutionRowListModel;
class PerformanceOptimizationViewModel;
}  // namespace brivane
namespace brivane::kit {
class AnimatedValue;
class ParagraphLabel;
class Popover;
class RowItemModel;
}  // namespace brivane::kit

namespace brivane::performance::ui {

class PerformanceCappedParagraph;
class PerformanceEdgeEffect;
class PerformanceExecutionHero;
class PerformanceExecutionBadge;
class PerformancePlainButton;
class PerformanceRAMProgressBar;
class PerformanceStyledButton;

// The end of a task row: a ring, a spinner, a check mark or a label, as the state says.
struct PerformanceExecutionTaskStateIndicator {
    static QSizeF size(const PerformanceRowIndicator& look);
    // `spin` is how far round a spinner's arc is, 0 to 1.
    static void paint(QPainter& painter, const QRectF& box, const PerformanceRowIndicator& look,
                      double spin);
};

// Paints one task of a run, its icon, title and state at the trailing edge, with no widget
// of its own; in the recap, a failed task's reason below it. A title too long for its line
// wraps onto a second one, and the row grows to hold it, before it is cut.
class PerformanceExecutionTaskRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 44;
    static constexpr int kReasonInset = 50;
    // Every line of a reason: it is read whole, not cut.
    static constexpr int kReasonLines = 0;
    // Between the title and the indicator: the row's 14, the gap's least 12 and 14 again.
    static constexpr double kTitleToIndicator = 14 + 12 + 14;
    static constexpr int kTitleLines = 2;

    // The title's box in a row's line, left of the indicator of width `indicatorWidth`.
    static QRectF titleBox(const QRectF& line, double indicatorWidth);

    // `spacing` lies between rows; `withReasons`: the recap's entries.
    PerformanceExecutionTaskRowDelegate(const PerformanceExecutionRowListModel& rows, int spacing,
                                        bool withReasons, QObject* parent = nullptr);
    // The lines of a row's reason at the list's width, as drawn; none without one.
    QStringList reasonLines(int row, int width) const;
    // The lines of a row's title at the list's width, as drawn.
    QStringList titleLines(int row, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    const PerformanceExecutionRowListModel& rows_;
    int spacing_;
    bool withReasons_;
};

// The rows of a run, 14 apart, as a list that scrolls once the card is full. Its spinners
// turn on the frame clock only while some row runs.
class PerformanceExecutionTaskListPanel : public QListView {
    Q_OBJECT
  public:
    PerformanceExecutionTaskListPanel(PerformanceExecutionRowListModel& rows, int spacing,
                                      bool withReasons, QWidget* parent = nullptr);
    ~PerformanceExecutionTaskListPanel() override;
    // The state each row shows, as the delegate paints it.
    PerformanceRowIndicator indicator(int row) const;
    PerformanceExecutionTaskRowDelegate* delegate() const { return delegate_; }
    // The height all rows take.
    int contentHeight() const;
    QSize sizeHint() const override;
    // Starts or stops the spinners' clock as rows start and end.
    void followRows();
    bool isTicking() const { return tick_ != 0; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    PerformanceExecutionRowListModel& rows_;
    kit::RowItemModel* items_ = nullptr;
    PerformanceExecutionTaskRowDelegate* delegate_ = nullptr;
    std::uint64_t tick_ = 0;
};

// The recap of a finished run: every row, a failed row's reason below it, and the full
// log's button. As tall as its rows, up to what the window leaves; then they scroll.
class PerformanceExecutionTaskRecapPopover final : public QWidget {
    Q_OBJECT
  public:
    PerformanceExecutionTaskRecapPopover(PerformanceExecutionRowListModel& rows, int maximumHeight,
                                         std::function<void()> openLog, QWidget* parent = nullptr);
    PerformanceExecutionTaskListPanel* list() const { return list_; }

  private:
    PerformanceExecutionTaskListPanel* list_;
};

class PerformanceExecutionProgressView : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceExecutionProgressView(
        std::shared_ptr<PerformanceOptimizationViewModel> model, QWidget* parent = nullptr);
    ~PerformanceExecutionProgressView() override;

    // Follows the view model's presentation; the recap closes when a new run starts.
    void refresh();
    // The recap popover of a finished run of several tasks; opened by the recap button.
    void setShowingTaskRecap(bool showing);
    bool isShowingTaskRecap() const;
    kit::Popover* recap() const;
    PerformanceExecutionTaskRecapPopover* recapContent() const;
    PerformanceExecutionTaskListPanel* taskList() const { return taskList_; }
    // Where the illustration stands: the target of the dashboard picture's flight.
    QWidget* hero() const;
    // Whether the illustration is drawn frame by frame now (it breathes while the run goes).
    bool isHeroTicking() const;
    QWidget* card() const { return card_; }
    // The outcome row of several tasks, drawn on its way in while it arrives.
    PerformanceEdgeEffect* outcomeArrival() const { return multiArrival_; }

  private:
    void showRecap();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    std::optional<platform::Uuid> shownRun_;
    PerformanceExecutionHero* hero_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* textColumn_ = nullptr;
    PerformanceCappedParagraph* title_ = nullptr;
    PerformanceExecutionTaskListPanel* taskList_ = nullptr;
    // Several tasks, completed.
    QWidget* multiDone_ = nullptr;
    PerformanceEdgeEffect* multiArrival_ = nullptr;
    kit::AnimatedValue* multiArrivalValue_ = nullptr;
    PerformanceExecutionBadge* multiBadge_ = nullptr;
    QLabel* multiCount_ = nullptr;
    QLabel* multiStatus_ = nullptr;
    QWidget* multiElapsedBox_ = nullptr;
    QLabel* multiElapsed_ = nullptr;
    // One task.
    QWidget* single_ = nullptr;
    PerformanceExecutionBadge* singleBadge_ = nullptr;
    kit::ParagraphLabel* headline_ = nullptr;
    QWidget* runningRow_ = nullptr;
    QLabel* runningCaption_ = nullptr;
    QWidget* ramBarBox_ = nullptr;
    PerformanceRAMProgressBar* ramBar_ = nullptr;
    QWidget* explainerBox_ = nullptr;
    PerformanceCappedParagraph* explainer_ = nullptr;
    QWidget* artifacts_ = nullptr;
    QVBoxLayout* artifactLines_ = nullptr;
    QWidget* singleElapsedBox_ = nullptr;
    QLabel* singleElapsed_ = nullptr;
    // Bottom bar.
    PerformancePlainButton* viewLog_ = nullptr;
    PerformancePlainButton* recapButton_ = nullptr;
    PerformanceStyledButton* stop_ = nullptr;
    PerformanceStyledButton* manageMore_ = nullptr;
    PerformanceStyledButton* done_ = nullptr;
    QPointer<QWidget> recap_;
};

}  // namespace brivane::performance::ui
