// The screen of a performance run: the hero card (the breathing illustration, the run's
// title and either its task rows or the single task's caption, RAM bar and outcome) and
// the bottom bar (Stop while it runs; the log or recap button, Manage More Items and
// Done after). Built once; every change of the presentation updates it in place.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "performance/viewmodel/performance_view_model_types.h"

class QLabel;
class QVBoxLayout;

namespace brivane {
class PerformanceOptimizationViewModel;
}
namespace brivane::kit {
class AnimatedValue;
class ParagraphLabel;
class Popover;
class Spinner;
}  // namespace brivane::kit

namespace brivane::performance::ui {

class PerformanceEdgeEffect;
class PerformanceExecutionHero;
class PerformanceTaskIcon;
class PerformanceExecutionTaskListPanel;
class PerformanceExecutionBadge;
class PerformancePlainButton;
class PerformanceRAMProgressBar;
class PerformanceStyledButton;

// One task of a run: its icon, its title on one line and its state at the trailing edge.
class PerformanceExecutionTaskRow : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceExecutionTaskRow(QWidget* parent = nullptr);
    void setProgress(const PerformanceExecutionRowProgress& progress);
    QString title() const;
    // The state's label ("Failed", "Cancelled"...), empty for a ring, spinner or symbol.
    QString stateText() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    class Indicator;
    PerformanceTaskIcon* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QString fullTitle_;
    Indicator* indicator_ = nullptr;
};

// The rows of a run, 14 apart; rows are reused as the run moves on.
class PerformanceExecutionTaskListPanel : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceExecutionTaskListPanel(QWidget* parent = nullptr);
    void setProgresses(const std::vector<PerformanceExecutionRowProgress>& progresses);
    const std::vector<PerformanceExecutionTaskRow*>& rows() const { return rows_; }

  private:
    QVBoxLayout* column_;
    std::vector<PerformanceExecutionTaskRow*> rows_;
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
    PerformanceExecutionTaskListPanel* taskList() const { return taskList_; }
    QWidget* hero() const;
    // The outcome row of several tasks, drawn on its way in while it arrives.
    PerformanceEdgeEffect* outcomeArrival() const { return multiArrival_; }

  private:
    void showRecap();

    std::shared_ptr<PerformanceOptimizationViewModel> model_;
    std::optional<platform::Uuid> shownRun_;
    PerformanceExecutionHero* hero_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* textColumn_ = nullptr;
    QLabel* title_ = nullptr;
    PerformanceExecutionTaskListPanel* taskList_ = nullptr;
    // Several tasks, completed.
    QWidget* multiDone_ = nullptr;
    PerformanceEdgeEffect* multiArrival_ = nullptr;
    kit::AnimatedValue* multiArrivalValue_ = nullptr;
    PerformanceExecutionBadge* multiBadge_ = nullptr;
    QLabel* multiCount_ = nullptr;
    QLabel* multiStatus_ = nullptr;
    QLabel* multiElapsed_ = nullptr;
    // One task.
    QWidget* single_ = nullptr;
    PerformanceExecutionBadge* singleBadge_ = nullptr;
    kit::ParagraphLabel* headline_ = nullptr;
    QWidget* runningRow_ = nullptr;
    QLabel* runningCaption_ = nullptr;
    PerformanceRAMProgressBar* ramBar_ = nullptr;
    kit::ParagraphLabel* explainer_ = nullptr;
    QWidget* artifacts_ = nullptr;
    QVBoxLayout* artifactLines_ = nullptr;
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
