// The screen after an applications scan: Restart, the Full Disk Access banner, the number
// of manageable apps with "Manage My Apps", and four cards (updates, unused apps,
// leftovers, installers) that each open the manager on their list.
#pragma once

#include <QWidget>
#include <string>

#include "platform/core/signal.h"

class QAbstractButton;
class QLabel;

namespace brivane {
class ApplicationsViewModel;
class PermissionManager;
}  // namespace brivane

namespace brivane::apps_ui {

class ReviewCardGrid;

class ApplicationsReviewView : public QWidget {
  public:
    // The shared permission manager when none is given.
    explicit ApplicationsReviewView(ApplicationsViewModel& viewModel,
                                    PermissionManager* permissions = nullptr,
                                    QWidget* parent = nullptr);

    QAbstractButton* restartButton() const { return restart_; }
    QAbstractButton* manageButton() const { return manage_; }
    ReviewCardGrid* grid() const { return grid_; }

  private:
    void sync();

    ApplicationsViewModel& viewModel_;
    QAbstractButton* restart_;
    QLabel* headline_;
    QAbstractButton* manage_;
    ReviewCardGrid* grid_;
    platform::ScopedConnection changed_;
};

// The four cards, laid out by the grid rule; rebuilt when the report changes.
class ReviewCardGrid : public QWidget {
  public:
    explicit ReviewCardGrid(ApplicationsViewModel& viewModel, QWidget* parent = nullptr);
    void rebuild();
    QWidget* card(int index) const { return cards_[index]; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();

    ApplicationsViewModel& viewModel_;
    QWidget* cards_[4] = {};
    std::string signature_;
};

}  // namespace brivane::apps_ui
