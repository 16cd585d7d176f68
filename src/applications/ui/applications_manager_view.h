// The applications manager: a Back button, the category rail (optional), the category's
// heading and sidebar, its work pane, and an optional completion bar. For the updates
// category the updates pane takes the place of the heading and the work pane. Everything
// it shows comes from the view model; every click goes to it.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applications/viewmodel/applications_vocabulary.h"
#include "platform/core/signal.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace brivane {
class ApplicationsViewModel;
}
namespace brivane::kit {
class ManagerBackButton;
}

namespace brivane::apps_ui {

class ManagerPillButton;
class ApplicationsPrimaryButton;

// How a host shows the manager. The Applications page: no close action, the rail, no
// completion bar. Smart Care: its own close action, no rail, "Done".
struct ApplicationsManagerOptions {
    // Given, Back and the completion button call it and nothing else; otherwise they close
    // the manager through the view model.
    std::function<void()> onClose;
    bool showsCategoryRail = true;
    // Given, the completion bar shows with a button of this title.
    std::optional<std::string> completionTitle;
};

class ApplicationsManagerView : public QWidget {
  public:
    static constexpr int kHeaderHeight = 50;
    static constexpr int kRailWidth = 220;
    static constexpr int kMiddleWidth = 280;
    static constexpr int kCompletionBarHeight = 64;
    static constexpr double kCloseDuration = 0.3;

    ApplicationsManagerView(ApplicationsViewModel& viewModel, ApplicationsManagerCategory category,
                            ApplicationsManagerOptions options = {}, QWidget* parent = nullptr);
    ~ApplicationsManagerView() override;

    // The host's category changed: the heading, sidebar and pane are built anew for it.
    void setCategory(ApplicationsManagerCategory category);
    ApplicationsManagerCategory category() const { return category_; }
    const ApplicationsManagerOptions& options() const { return options_; }

    kit::ManagerBackButton* backButton() const { return back_; }
    // Null without the rail.
    QWidget* rail() const { return rail_; }
    const std::vector<ManagerPillButton*>& railRows() const { return railRows_; }
    // Null for the updates category.
    QWidget* middlePane() const { return middle_; }
    // The category's work pane (the updates pane for updates).
    QWidget* workPane() const { return work_; }
    // Null without a completion title.
    QWidget* completionBar() const { return completionBar_; }
    QAbstractButton* completionButton() const { return completionButton_; }
    QLabel* completionCountLabel() const { return completionCount_; }
    QLabel* completionSizeLabel() const { return completionSize_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void buildPanes();
    void refresh();
    void close();

    ApplicationsViewModel& viewModel_;
    ApplicationsManagerCategory category_;
    ApplicationsManagerOptions options_;
    kit::ManagerBackButton* back_ = nullptr;
    QWidget* panes_ = nullptr;
    QHBoxLayout* panesLayout_ = nullptr;
    QWidget* rail_ = nullptr;
    std::vector<ManagerPillButton*> railRows_;
    QWidget* middle_ = nullptr;
    QWidget* middleDivider_ = nullptr;
    QWidget* work_ = nullptr;
    QWidget* completionBar_ = nullptr;
    QAbstractButton* completionButton_ = nullptr;
    QLabel* completionCount_ = nullptr;
    QLabel* completionSize_ = nullptr;
    platform::ScopedConnection changed_;
};

}  // namespace brivane::apps_ui
