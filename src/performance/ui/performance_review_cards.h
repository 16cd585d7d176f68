// The review screen's four cards on their glass: free RAM, the maintenance summary with
// its completion chip after a batch, and the login-items and background-items cards with
// their drawn or real icons. Each shows the values it is given and calls only the actions
// it was given.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_task.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_view_model_types.h"

class QAbstractButton;

namespace brivane::kit {
class ParagraphLabel;
}

namespace brivane::performance::ui {

class PerformanceRAMCard final : public PerformanceGlassCard {
    Q_OBJECT
  public:
    PerformanceRAMCard(std::function<void()> onRelease, QWidget* parent = nullptr);
    // "Release" can be pressed only for a task that is available.
    void setReleaseEnabled(bool enabled);
    QAbstractButton* releaseButton() const { return release_; }

  private:
    QAbstractButton* release_;
};

// Done, or done with failures, in place of the maintenance card's buttons.
class PerformanceWideCardCompletionChip final : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceWideCardCompletionChip(QWidget* parent = nullptr);
    void setSummary(const PerformanceMaintenanceCompletionSummary& summary);
    bool showsFailures() const { return failures_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool failures_ = false;
    QString label_;
};

class PerformanceWideCard final : public PerformanceGlassCard {
    Q_OBJECT
  public:
    PerformanceWideCard(const QString& primaryAction, std::function<void()> onView,
                        std::function<void()> onRun, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    // The first three tasks, each by its own icon.
    void setPreviewTasks(const std::vector<PerformanceTask>& tasks);
    void setPrimaryEnabled(bool enabled);
    // Set after a batch: the chip replaces both buttons.
    void setCompletionStatus(const std::optional<PerformanceMaintenanceCompletionSummary>& summary);
    PerformanceWideCardCompletionChip* chip() const { return chip_; }

  private:
    kit::ParagraphLabel* title_;
    kit::ParagraphLabel* subtitle_;
    std::array<PerformanceTaskIcon*, 3> previews_{};
    PerformanceWideCardCompletionChip* chip_;
    QAbstractButton* view_;
    QAbstractButton* run_;
};

// The login-items card's icon: the representative item's own icon over its soft shadow,
// or the drawn person tile without one.
class PerformanceLoginItemsCardIcon final : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceLoginItemsCardIcon(QWidget* parent = nullptr);
    void setRepresentativeIconPath(std::string path);
    const std::string& representativeIconPath() const { return iconPath_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string iconPath_;
    QImage shadow_;
    platform::ScopedConnection iconReady_;
};

// The background-items card's icon: the paper plane and its trail on the drawn tile.
class PerformanceBackgroundItemsCardIcon final : public QWidget {
    Q_OBJECT
  public:
    explicit PerformanceBackgroundItemsCardIcon(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class PerformanceSmallCard final : public PerformanceGlassCard {
    Q_OBJECT
  public:
    // `icon` is one of the two card icons above.
    PerformanceSmallCard(QWidget* icon, const QString& actionTitle, std::function<void()> action,
                         QWidget* parent = nullptr);
    void setTitle(const QString& title);
    PerformanceCappedParagraph* title() const { return title_; }
    QAbstractButton* actionButton() const { return action_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PerformanceCappedParagraph* title_;
    QWidget* slot_;
    QWidget* icon_;
    QAbstractButton* action_;
};

}  // namespace brivane::performance::ui
