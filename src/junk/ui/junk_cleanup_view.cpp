/*
 * Shows the page for the model's current screen and keeps the restart alert and the clean
 * confirmation in step with the model and the review controller. Model changes, page actions and
 * showing the view all end in sync, which refreshes the page when the screen is the same and
 * otherwise builds a new one and moves to it. Alerts work the same way: syncAlerts compares what
 * should be open with what is open, so it can be called at any time. Selection changes take a
 * shorter path that refreshes the page once on a later turn of the event loop.
 */
#include "junk/ui/junk_cleanup_view.h"

#include <QBoxLayout>
#include <QMessageBox>

#include "app/kit/alert.h"
#include "app/kit/kit_color.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/feature_module.h"
#include "app/shell/ui/hero_link_registry.h"
#include "junk/ui/cards/junk_file_removal_cards.h"
#include "junk/ui/junk_execution_view.h"
#include "junk/ui/junk_review_view.h"
#include "junk/ui/junk_scan_pages.h"
#include "junk/ui/junk_visual_kit.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/viewmodel/junk_cleanup_pages.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "junk/viewmodel/junk_review_controller.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "platform/dispatch/notification_center.h"
#include "platform/text/localization.h"
#include "scan/execution_mode.h"
#include "scan/scan_node.h"

namespace brivane::junk::ui {

namespace {

using kit::qtText;
using kit::white;

// Below the window's running-application prompt, which may come up over the card.
constexpr int kCleanCardLayer = 5;

kit::PageTransition::Effect toKit(const JunkPageEffect& effect) {
    kit::PageTransition::Effect kitEffect;
    switch (effect.edge) {
        case JunkPageEffect::Edge::bottom:
            kitEffect.edge = Qt::BottomEdge;
            break;
        case JunkPageEffect::Edge::trailing:
            kitEffect.edge = Qt::RightEdge;
            break;
        // No edge is set, so the page does not slide; scale and fade still apply.
        case JunkPageEffect::Edge::none:
            break;
    }
    kitEffect.scale = effect.scale;
    kitEffect.fade = effect.fade;
    return kitEffect;
}

// The page coming in brings its insertion, the page going out its removal.
kit::PageTransition transitionBetween(JunkCleanupScreen from, JunkCleanupScreen to,
                                      const std::optional<Animation>& animation) {
    // Without an animation the pages are exchanged with no transition, whatever effects their
    // screens have.
    if (!animation) {
        return kit::PageTransition::none();
    }
    kit::PageTransition transition;
    transition.insertion = toKit(junkPageEffect(to));
    transition.removal = toKit(junkPageEffect(from));
    transition.animation = animation;
    return transition;
}

// The manager over the page's view model: its rail when the manager spans every
// category, the diagnostics entry, and Back through the page's animation.
class JunkManagerPage final : public JunkPage {
  public:
    JunkManagerPage(JunkPageContext context, std::shared_ptr<JunkCleanupViewModel> model) {
        setObjectName(QStringLiteral("junkManagerPage"));
        setAttribute(Qt::WA_TranslucentBackground);
        JunkManagerOptions options;
        // Must be read before the model is moved into the manager below, as the pointer is empty
        // after that.
        options.showsCategoryRail = model->managerShowsAllCategories();
        options.showsDiagnosticsEntry = true;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        manager_ =
            new JunkCleanupManagerView(std::move(model), std::move(options), context.perform, this);
        layout->addWidget(manager_);
    }
    void refresh(const std::optional<Animation>&) override { manager_->sync(); }
    JunkCleanupManagerView* manager() const { return manager_; }

  private:
    JunkCleanupManagerView* manager_;
};

}  // namespace

JunkCleanupView::JunkCleanupView(std::shared_ptr<JunkCleanupViewModel> model,
                                 shell::ui::HeroLinkRegistry* windowLinks, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      controller_(std::make_unique<JunkReviewController>(*model_)),
      windowLinks_(windowLinks),
      pageLinks_(new shell::ui::HeroLinkRegistry(this)),
      pages_(new kit::PageStack(this)) {
    setObjectName(QStringLiteral("junkCleanupView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // The pages that left go once their transition is over.
    connect(pages_, &kit::PageStack::transitionFinished, this, [this] {
        // Everything but page_ goes, not just the last page left, so quick changes of screen leave
        // no old pages behind. Only direct children are looked at, which keeps the search out of
        // the pages themselves.
        for (QWidget* child : pages_->findChildren<JunkPage*>(Qt::FindDirectChildrenOnly)) {
            if (child != page_) {
                child->deleteLater();
            }
        }
    });
    connections_.emplace_back(model_->objectDidChange().connect(
        [this](const std::optional<Animation>& animation) { sync(animation); }));
    // A change in the controller alone can open or close an alert but does not refresh the page.
    connections_.emplace_back(controller_->changed.connect([this] { syncAlerts(); }));
    // Selection changes live in the findings tree, which announces them by name; the page
    // re-reads its counts and sizes on the next turn, once for a burst of them.
    connections_.emplace_back(platform::NotificationCenter::defaultCenter().addObserver(
        kScanNodeSelectionChangedNotification, [this](const platform::Notification&) {
            if (selectionRefreshPending_) {
                return;
            }
            selectionRefreshPending_ = true;
            // Queued on this view, so the call is dropped if the view is destroyed first.
            // Selecting a folder that announces 500 nodes leads to one refresh, because the other
            // 499 find the flag set.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the refresh, so a selection change made during it queues
                    // another one instead of being lost.
                    selectionRefreshPending_ = false;
                    if (page_ != nullptr) {
                        page_->refresh(std::nullopt);
                    }
                },
                Qt::QueuedConnection);
        }));
    screen_ = model_->screen();
    // The first page is put in directly, without a transition; from here on sync compares against
    // screen_.
    page_ = makePage(screen_);
    pages_->addPage(page_);
}

JunkCleanupView::~JunkCleanupView() {
    // The subscriptions go first, so that no change calls into the view while it is being taken
    // apart.
    connections_.clear();
    if (restartAlert_ != nullptr) {
        // The alert's answer calls back into this view, so it is cut off before the alert is let
        // go.
        restartAlert_->disconnect();
        restartAlert_->deleteLater();
    }
    // The card may sit in the window's overlay host, which outlives this view, so it would not go
    // away by itself.
    closeCleanCard();
}

QMessageBox* JunkCleanupView::restartAlert() const {
    return qobject_cast<QMessageBox*>(restartAlert_.data());
}

JunkFileRemovalConfirmationCard* JunkCleanupView::cleanCard() const {
    return cleanCard_.data();
}

kit::OverlayHost& JunkCleanupView::overlays() {
    // Looked up at the first card, as the view may not be in a window when it is built. A host
    // inside this view is passed over, since a card there would cover just a part of it; if the
    // window has no other, the view makes its own.
    if (overlays_ == nullptr && window() != this) {
        for (auto* host : window()->findChildren<kit::OverlayHost*>()) {
            if (!isAncestorOf(host)) {
                overlays_ = host;
                break;
            }
        }
    }
    if (overlays_ == nullptr)
        overlays_ = new kit::OverlayHost(this);
    return *overlays_;
}

void JunkCleanupView::closeCleanCard() {
    QWidget* frame = cleanCardFrame_;
    // Both pointers are cleared before the dismissal, so code that runs during it finds no card
    // open.
    cleanCardFrame_ = nullptr;
    cleanCard_ = nullptr;
    dismissJunkCard(overlays_, frame);
}

JunkPage* JunkCleanupView::makePage(JunkCleanupScreen screen) {
    // Pages get perform along with the model and the controller, so an action they run through it
    // ends in a sync of this view.
    JunkPageContext context{
        *model_, *controller_,
        [this](const std::optional<Animation>& animation, const std::function<void()>& action) {
            perform(animation, action);
        }};
    switch (screen) {
        case JunkCleanupScreen::idle:
            return new JunkCleanupLandingView(pageLinks_);
        case JunkCleanupScreen::scanning:
            return new JunkCleanupScanningView(context, windowLinks_, pageLinks_);
        case JunkCleanupScreen::review:
            return new JunkCleanupReviewView(context);
        case JunkCleanupScreen::detail:
            return new JunkManagerPage(context, model_);
        case JunkCleanupScreen::execution:
            return new JunkExecutionView(context);
    }
    return new JunkCleanupLandingView(pageLinks_);
}

void JunkCleanupView::perform(const std::optional<Animation>& animation,
                              const std::function<void()>& action) {
    // The transaction lives to the end of the function, so a sync set off by the model during the
    // action and the final one both see this animation.
    shell::AnimationTransaction transaction(animation);
    action();
    sync();
}

void JunkCleanupView::sync(const std::optional<Animation>& changeAnimation) {
    // An animation already running around the call wins over the one the change itself brings.
    const std::optional<Animation> animation =
        shell::currentAnimation() ? shell::currentAnimation() : changeAnimation;
    const JunkCleanupScreen screen = model_->screen();
    if (screen == screen_ && page_ != nullptr) {
        page_->refresh(animation);
    } else {
        const JunkCleanupScreen previous = screen_;
        // The new screen and page are stored before the transition starts, so the clean-up when it
        // finishes spares the new page and a nested sync compares against the right screen.
        screen_ = screen;
        page_ = makePage(screen);
        pages_->addPage(page_);
        pages_->setCurrentPage(page_, transitionBetween(previous, screen, animation));
        const QString heroID =
            QString::fromLatin1(kJunkHeroLinkID.data(), static_cast<int>(kJunkHeroLinkID.size()));
        // The flight belongs to the step from landing to scanning alone, the two pages that share
        // pageLinks_, and needs an animation and a visible view. It starts after the new page has
        // been added.
        if (animation && isVisible() && previous == JunkCleanupScreen::idle &&
            screen == JunkCleanupScreen::scanning) {
            pageLinks_->fly(shell::HeroNamespace::junk, heroID, this, *animation);
        }
    }
    syncAlerts();
}

void JunkCleanupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the page, the alert and the card up to the model's state each time the view appears.
    sync();
}

void JunkCleanupView::syncAlerts() {
    const bool restart = model_->isRestartConfirmationPresented();
    if (restart && restartAlert_ == nullptr) {
        kit::AlertSpec spec{
            restartConfirmationTitle(),
            restartConfirmationMessage(),
            {{restartConfirmationCancelTitle(), kit::AlertButton::Role::cancel, true},
             {restartConfirmationRestartTitle()}}};
        // Return and Escape both give Cancel: Restart throws the results away.
        restartAlert_ = kit::openAlert(this, spec, [this](int chosen) {
            // Cleared before the controller is told, so a syncAlerts set off by the answer does
            // not treat this alert as still open.
            restartAlert_ = nullptr;
            // chosen is the position in the button list above: 1 is Restart, and all other values
            // count as Cancel.
            if (chosen == 1) {
                controller_->confirmRestart();
            } else {
                controller_->cancelRestart();
            }
        });
    } else if (!restart && restartAlert_ != nullptr) {
        QWidget* alert = restartAlert_;
        restartAlert_ = nullptr;
        // Closed by the model's state and not by an answer, so the callback is cut first;
        // otherwise closing could count as a Cancel.
        alert->disconnect();
        alert->close();
    }

    const auto& pending = controller_->pendingCleanConfirmation();
    if (pending && cleanCard_ == nullptr) {
        const JunkCleanupManagerCategory category = pending->category;
        // The targets are gathered when the card opens; while it stays open, later calls leave it
        // as it is.
        auto* card = new JunkFileRemovalConfirmationCard(
            category, selectedFileRemovalTargets(model_->rootNodes(category)), isDryRun(),
            [this] {
                closeCleanCard();
                controller_->cancelPendingClean();
            },
            [this] {
                closeCleanCard();
                // Runs inside perform so that a change of page caused by the confirmation moves
                // with this spring.
                perform(cleanCategorySpring(), [this] { controller_->confirmPendingClean(); });
            });
        // Stored before the card is presented, so a nested call does not open a second one.
        cleanCard_ = card;
        cleanCardFrame_ = presentJunkCard(overlays(), card, kCleanCardLayer);
        // Focus starts on the dismiss button, so Space pressed just as the card opens does not
        // confirm the removal.
        card->dismissButton()->setFocus(Qt::OtherFocusReason);
    } else if (!pending && cleanCard_ != nullptr) {
        closeCleanCard();
    }
}

}  // namespace brivane::junk::ui
