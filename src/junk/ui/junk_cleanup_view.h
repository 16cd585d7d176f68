// The content of the window's junk page: one page at a time (landing, scanning, review,
// the manager, full-screen execution), chosen by the view model's screen value,
// each built anew when it comes and moving in and out by its own transition, with the
// restart confirmation as an alert and the Trash clean's confirmation as a card on the
// window's overlays. It follows the view
// model after each of its changes; a page's button moves it at once, by the action's
// animation.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

#include "app/core/animation.h"
#include "junk/ui/junk_page.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/core/signal.h"

class QMessageBox;

namespace brivane {
class JunkCleanupViewModel;
class JunkReviewController;
}  // namespace brivane

namespace brivane::kit {
class OverlayHost;
class PageStack;
}  // namespace brivane::kit

namespace brivane::shell::ui {
class HeroLinkRegistry;
}

namespace brivane::junk::ui {

class JunkFileRemovalConfirmationCard;

class JunkCleanupView : public QWidget {
    Q_OBJECT
  public:
    // `windowLinks` (may be null) is the window's, which the scanning page's picture joins
    // as the target of "junkHeroIcon".
    JunkCleanupView(std::shared_ptr<JunkCleanupViewModel> model,
                    shell::ui::HeroLinkRegistry* windowLinks, QWidget* parent = nullptr);
    ~JunkCleanupView() override;

    // Brings the page and the alerts in line with the view model now, by the animation in
    // force (or the change's own).
    void sync(const std::optional<Animation>& animation = std::nullopt);

    JunkCleanupScreen screen() const { return screen_; }
    JunkPage* currentPage() const { return page_; }
    kit::PageStack* pageStack() const { return pages_; }
    JunkReviewController& controller() const { return *controller_; }
    QMessageBox* restartAlert() const;
    // The Trash clean's confirmation card while it shows.
    JunkFileRemovalConfirmationCard* cleanCard() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    JunkPage* makePage(JunkCleanupScreen screen);
    void syncAlerts();
    // The window's overlays, below its running-application prompt; without a window of
    // its own, an overlay host over this view.
    kit::OverlayHost& overlays();
    void closeCleanCard();
    void perform(const std::optional<Animation>& animation, const std::function<void()>& action);

    std::shared_ptr<JunkCleanupViewModel> model_;
    std::unique_ptr<JunkReviewController> controller_;
    shell::ui::HeroLinkRegistry* windowLinks_;
    shell::ui::HeroLinkRegistry* pageLinks_;
    kit::PageStack* pages_;
    QPointer<JunkPage> page_;
    JunkCleanupScreen screen_ = JunkCleanupScreen::idle;
    // Set from any thread that posts a selection change, read on the main thread.
    std::atomic<bool> selectionRefreshPending_ = false;
    QPointer<QWidget> restartAlert_;
    QPointer<QWidget> cleanCardFrame_;
    QPointer<JunkFileRemovalConfirmationCard> cleanCard_;
    QPointer<kit::OverlayHost> overlays_;
    std::vector<platform::ScopedConnection> connections_;
};

}  // namespace brivane::junk::ui
