/*
 * Keeps a page stack in step with the screen the view model names. Every change signal runs
 * sync(), which refreshes the manager's category, builds the next screen if it has not been shown
 * before, hands the stack a transition and then brings two confirmation alerts in line with the
 * view model's flags. Built screens stay in a map and are reused. Answers given in an alert go
 * back to the view model, and a confirmed restart also sends the router to the dashboard.
 */
#include "applications/ui/applications_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/app_router.h"
#include "app/kit/alert.h"
#include "app/kit/kit_color.h"
#include "app/kit/page_stack.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/feature_module.h"
#include "app/shell/ui/shell_widgets.h"
#include "applications/ui/applications_feature_module.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/ui/applications_review_view.h"
#include "applications/ui/applications_scanning_view.h"
#include "applications/ui/uninstall_progress_view.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "platform/text/localization.h"

namespace brivane::apps_ui {

using platform::L;

namespace {

Animation screenSpring() {
    return Animation::springWith(0.55, 0.85);
}

// How a screen comes in and goes out.
kit::PageTransition::Effect effectOf(ApplicationsScreen screen) {
    // One table serves both directions: sync() reads it for the incoming screen's insertion and
    // the outgoing screen's removal. Going from scanning to review, review rises from the bottom
    // edge with a fade while scanning leaves with the default effect.
    kit::PageTransition::Effect effect;
    switch (screen) {
        case ApplicationsScreen::review:
            effect.edge = Qt::BottomEdge;
            effect.fade = true;
            break;
        case ApplicationsScreen::detail:
        case ApplicationsScreen::uninstalling:
            effect.edge = Qt::RightEdge;
            effect.fade = true;
            break;
        case ApplicationsScreen::idle:
        case ApplicationsScreen::scanning:
            break;
    }
    return effect;
}

}  // namespace

// The first page goes onto the stack without a transition. It is in place before the connection is
// made, so sync() can count on shown_ naming a page the stack holds. The closing syncAlerts()
// opens a confirmation that was already asked for before this view existed.
ApplicationsView::ApplicationsView(ApplicationsViewModel& viewModel, AppRouter& router,
                                   shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), router_(router), heroLinks_(heroLinks) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("applicationsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new kit::PageStack(this);
    layout->addWidget(stack_);
    shown_ = viewModel_.screen();
    stack_->addPage(makeScreen(shown_));
    changed_ = viewModel_.changed.connect([this] { sync(); });
    syncAlerts();
}

// Null means the screen has not been built yet, which sync() takes as the cue to build it.
QWidget* ApplicationsView::screenWidget(ApplicationsScreen screen) const {
    const auto found = screens_.find(screen);
    return found == screens_.end() ? nullptr : found->second;
}

// Call this only when screenWidget() gives null: a second call would overwrite the map's entry
// while the earlier page is still on the stack. The widget has no parent here, so the caller must
// hand it to the stack.
QWidget* ApplicationsView::makeScreen(ApplicationsScreen screen) {
    QWidget* widget = nullptr;
    switch (screen) {
        case ApplicationsScreen::idle:
            widget = new QWidget;
            widget->setAttribute(Qt::WA_TranslucentBackground);
            break;
        case ApplicationsScreen::scanning:
            widget = new ApplicationsScanningView(viewModel_, heroLinks_);
            break;
        case ApplicationsScreen::review:
            widget = new ApplicationsReviewView(viewModel_);
            break;
        case ApplicationsScreen::detail:
            widget = new ApplicationsManagerView(
                viewModel_,
                viewModel_.managerCategory().value_or(ApplicationsManagerCategory::uninstall));
            break;
        case ApplicationsScreen::uninstalling:
            widget = new ApplicationsUninstallProgressView(viewModel_);
            break;
    }
    // The raw value's size is passed along with its data, so the conversion does not depend on a
    // terminating zero.
    widget->setObjectName(QStringLiteral("applications_%1")
                              .arg(QString::fromUtf8(rawValue(screen).data(),
                                                     static_cast<int>(rawValue(screen).size()))));
    screens_[screen] = widget;
    return widget;
}

void ApplicationsView::sync() {
    const ApplicationsScreen next = viewModel_.screen();
    // A manager that was built once is kept, so its category is renewed on every signal, even
    // while another screen shows. This comes before the page switch, so a returning manager enters
    // with the right category. With no category set, it keeps its last one.
    if (auto* manager =
            dynamic_cast<ApplicationsManagerView*>(screenWidget(ApplicationsScreen::detail));
        manager != nullptr && viewModel_.managerCategory())
        manager->setCategory(*viewModel_.managerCategory());
    if (next != shown_) {
        QWidget* widget = screenWidget(next);
        if (widget == nullptr) {
            widget = makeScreen(next);
            stack_->addPage(widget);
        }
        kit::PageTransition transition;
        transition.insertion = effectOf(next);
        transition.removal = effectOf(shown_);
        // A change made inside an animation (the manager's close) moves by it.
        transition.animation = !animateChanges_ ? std::nullopt
                               : shell::currentAnimation()
                                   ? shell::currentAnimation()
                                   : std::optional<Animation>(screenSpring());
        // Set after the removal effect was taken from the old value, and before the switch, so a
        // sync() entered during the switch finds nothing left to change.
        shown_ = next;
        stack_->setCurrentPage(widget, transition);
    }
    syncAlerts();
}

void ApplicationsView::syncAlerts() {
    // The pointer doubles as the "already open" mark: repeated signals neither stack a second
    // alert nor close one that is still wanted.
    if (viewModel_.isRestartConfirmationPresented() && restartAlert_ == nullptr) {
        kit::AlertSpec spec;
        spec.title = L("applications.review.restart_confirmation.title",
                       "Reset the current scan result and start over?");
        spec.message = L("applications.review.restart_confirmation.message",
                         "The current scan result will not be saved. You will need to run "
                         "another scan to find the related items again.");
        // The callback gets the position in this list, so 1 is Restart. Reordering the buttons
        // means changing the test below.
        spec.buttons = {{L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel, false},
                        {L("common.restart", "Restart"), kit::AlertButton::Role::standard, true}};
        // The answer may arrive after the page is gone, so the callback holds a guarded pointer
        // instead of a bare this.
        QPointer<ApplicationsView> self(this);
        restartAlert_ = kit::openAlert(this, spec, [self](int chosen) {
            if (self == nullptr)
                return;
            // Cleared before the view model is told, so a syncAlerts() set off by the answer does
            // not try to close this alert again.
            self->restartAlert_ = nullptr;
            if (chosen == 1)
                self->confirmRestart();
            else
                self->viewModel_.setRestartConfirmationPresented(false);
        });
        restartAlert_->setObjectName(QStringLiteral("applicationsRestartAlert"));
    } else if (!viewModel_.isRestartConfirmationPresented() && restartAlert_ != nullptr) {
        restartAlert_->close();
    }

    if (viewModel_.singleUninstallConfirmPresented() && singleAlert_ == nullptr) {
        kit::AlertSpec spec;
        spec.title = singleUninstallTitle(viewModel_.singleUninstallTarget());
        spec.message =
            singleUninstallMessage(viewModel_.singleUninstallTarget(),
                                   viewModel_.deselectedResources(), viewModel_.isDryRun());
        // Here the destructive button comes first, so 0 means uninstall, the reverse of the
        // restart alert. Any other answer cancels.
        spec.buttons = {{removalConfirmText(uninstallActionText(), viewModel_.isDryRun()),
                         kit::AlertButton::Role::destructive, false},
                        {L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel, false}};
        QPointer<ApplicationsView> self(this);
        singleAlert_ = kit::openAlert(this, spec, [self](int chosen) {
            if (self == nullptr)
                return;
            self->singleAlert_ = nullptr;
            if (chosen == 0)
                self->viewModel_.uninstallSingle();
            else
                self->viewModel_.cancelSingleUninstall();
        });
        singleAlert_->setObjectName(QStringLiteral("applicationsSingleUninstallAlert"));
    } else if (!viewModel_.singleUninstallConfirmPresented() && singleAlert_ != nullptr) {
        singleAlert_->close();
    }
}

// The confirmation flag is dropped first, so syncAlerts() no longer asks for the alert during the
// reset. animateChanges_ is off only around resetToIdle(), which makes a sync() run inside it
// switch pages with no animation; later changes animate again.
void ApplicationsView::confirmRestart() {
    viewModel_.setRestartConfirmationPresented(false);
    // The results go at once; only the way back to the landing moves.
    animateChanges_ = false;
    shell::withoutAnimation([this] { viewModel_.resetToIdle(); });
    animateChanges_ = true;
    shell::withAnimation(Animation::springWith(0.6, 0.86),
                         [this] { router_.setCurrentState(AppState::dashboard); });
}

QWidget* makeApplicationsPage(shell::FeatureModule& module, AppRouter& router,
                              shell::ui::HeroLinkRegistry* heroLinks) {
    auto* applications = dynamic_cast<ApplicationsFeatureModule*>(&module);
    if (applications == nullptr)
        return nullptr;
    // The page is made without a parent, so the caller takes ownership.
    return new ApplicationsView(applications->viewModel(), router, heroLinks);
}

}  // namespace brivane::apps_ui
