// The screen after a scan: the headline with the number of files found, View All, and
// four glass cards that each sum up one list and open the manager on it; Restart asks
// before the results go.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/viewmodel/clutter_review_summary.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

class QLabel;

namespace brivane::clutter_ui {

// One of the four cards, made for one report.
class ClutterReviewCard final : public ClutterGlassCard {
    Q_OBJECT
  public:
    ClutterReviewCard(const ClutterReviewCardSummary& summary, const ClutterReport& report,
                      platform::Scheduler& scheduler, QWidget* parent = nullptr);
    ClutterManagerCategory category() const { return category_; }
    ClutterSecondaryButton* checkButton() const { return check_; }
    // The badges shown, in order (none in the empty state).
    std::vector<BadgePicture*> badges() const;

  signals:
    void checkClicked();

  private:
    ClutterManagerCategory category_;
    ClutterSecondaryButton* check_ = nullptr;
};

// The duplicates card's fanned badges, drawn here so they can be tilted.
class ClutterDuplicatesPreviewStack final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 112;
    static constexpr int kShadowRoom = 20;
    ClutterDuplicatesPreviewStack(const std::vector<ClutterFileItem>& items,
                                  platform::Scheduler& scheduler, QWidget* parent = nullptr);
    const std::vector<BadgePicture*>& pictures() const { return pictures_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<BadgePicture*> pictures_;
};

class ClutterReviewView final : public QWidget {
    Q_OBJECT
  public:
    ClutterReviewView(std::shared_ptr<ClutterViewModel> viewModel,
                      platform::Scheduler& scheduler = platform::Scheduler::live(),
                      QWidget* parent = nullptr);

    QAbstractButton* restartButton() const { return restart_; }
    QAbstractButton* viewAllButton() const { return viewAll_; }
    const std::vector<ClutterReviewCard*>& cards() const { return cards_; }
    ClutterReviewCard* card(ClutterManagerCategory category) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void placeCards();

    std::shared_ptr<ClutterViewModel> viewModel_;
    platform::Scheduler& scheduler_;
    QAbstractButton* restart_;
    QWidget* headline_;
    QAbstractButton* viewAll_;
    QWidget* gridArea_;
    std::vector<ClutterReviewCard*> cards_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
