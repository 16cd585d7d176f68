// The screen after a scan: the headline with the number of files found, View All, and
// four glass cards that each sum up one list and open the manager on it; Restart asks
// before the results go.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "clutter/ui/clutter_card_chrome.h"
#include "clutter/viewmodel/clutter_review_summary.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "platform/core/signal.h"

class QHBoxLayout;
class QLabel;

namespace brivane {
class PermissionManager;
}
namespace brivane::shell::ui {
class FullDiskAccessBanner;
}

namespace brivane::clutter_ui {

// What the four cards share: a glass card that sums up one list of one report, with its
// Check button.
class ClutterReviewCard : public ClutterGlassCard {
    Q_OBJECT
  public:
    ClutterManagerCategory category() const { return category_; }
    ClutterSecondaryButton* checkButton() const { return check_; }
    // The badges shown, in order (none in the empty state).
    std::vector<BadgePicture*> badges() const;
    // The title's and subtitle's lines as drawn.
    QStringList titleLines() const;
    QStringList subtitleLines() const;

  signals:
    void checkClicked();

  protected:
    ClutterReviewCard(const ClutterReviewCardSummary& summary, const ClutterReport& report,
                      platform::Scheduler& scheduler, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

  private:
    ClutterManagerCategory category_;
    ClutterSecondaryButton* check_ = nullptr;
    // The small cards' texts, which take a third line where the card has room.
    QWidget* title_ = nullptr;
    QWidget* subtitle_ = nullptr;
};

// One card by the part of the summary it shows; the four have no more of their own.
template <ClutterReviewCardSummary ClutterReviewSummary::*Part>
class ClutterReviewCardOf final : public ClutterReviewCard {
  public:
    ClutterReviewCardOf(const ClutterReviewSummary& summary, const ClutterReport& report,
                        platform::Scheduler& scheduler, QWidget* parent = nullptr)
        : ClutterReviewCard(summary.*Part, report, scheduler, parent) {}
};
using ClutterDuplicatesCard = ClutterReviewCardOf<&ClutterReviewSummary::duplicates>;
using ClutterSimilarImagesCard = ClutterReviewCardOf<&ClutterReviewSummary::similarImages>;
using ClutterLargeOldFilesCard = ClutterReviewCardOf<&ClutterReviewSummary::largeOldFiles>;
using ClutterDownloadsCard = ClutterReviewCardOf<&ClutterReviewSummary::downloads>;

// The small cards' row of badges: the first `maxItems` files at `itemSize`, `spacing`
// apart, or the category's glyph when there are none, standing at the trailing edge of a
// frame `frameWidth` wide.
class ClutterFilePreviewStack final : public QWidget {
    Q_OBJECT
  public:
    ClutterFilePreviewStack(const std::vector<ClutterFileItem>& items,
                            ClutterManagerCategory category, int maxItems, double itemSize,
                            int spacing, int frameWidth, platform::Scheduler& scheduler,
                            QWidget* parent = nullptr);
};

// The duplicates card's fanned badges, drawn here so they can be tilted.
class ClutterDuplicatesPreviewStack final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 112;
    static constexpr int kShadowRoom = 24;  // the 24 of padding above and below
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

// Where the screen's Full Disk Access banner reads the access from, and whether the
// launch switch shows it whatever the access.
struct ClutterReviewBanner {
    PermissionManager* permissions = nullptr;  // the shared manager when null
    std::optional<bool> forced;                // the launch switch when empty
};

class ClutterReviewView final : public QWidget {
    Q_OBJECT
  public:
    ClutterReviewView(std::shared_ptr<ClutterViewModel> viewModel,
                      platform::Scheduler& scheduler = platform::Scheduler::live(),
                      ClutterReviewBanner banner = {}, QWidget* parent = nullptr);

    QAbstractButton* restartButton() const { return restart_; }
    shell::ui::FullDiskAccessBanner* accessBanner() const { return banner_; }
    QAbstractButton* viewAllButton() const { return viewAll_; }
    const std::vector<ClutterReviewCard*>& cards() const { return cards_; }
    ClutterReviewCard* card(ClutterManagerCategory category) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void placeCards();
    void fitBannerRow();

    std::shared_ptr<ClutterViewModel> viewModel_;
    platform::Scheduler& scheduler_;
    QAbstractButton* restart_;
    shell::ui::FullDiskAccessBanner* banner_;
    QHBoxLayout* bannerRow_;
    QWidget* headline_;
    QAbstractButton* viewAll_;
    QWidget* gridArea_;
    std::vector<ClutterReviewCard*> cards_;
    platform::ScopedConnection connection_;
};

}  // namespace brivane::clutter_ui
