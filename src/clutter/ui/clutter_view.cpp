/*
 * Keeps the page on show in step with the view model. A change signal leads to sync, which works
 * out the wanted child and swaps screens only when it differs, or, for the restart confirmation,
 * to syncAlert, which opens or closes the dialog. Both read the view model afresh, and the
 * constructor runs each once to catch up with state set before it subscribed. A replaced screen
 * stays in the stack for its way out and is deleted after a transition has finished.
 */
#include "clutter/ui/clutter_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/app_router.h"
#include "app/kit/alert.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/page_stack.h"
#include "app/shell/animation_transaction.h"
#include "clutter/ui/clutter_cleanup_card.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/ui/clutter_review_view.h"
#include "clutter/ui/clutter_scanning_view.h"
#include "platform/text/localization.h"

namespace brivane::clutter_ui {

using kit::PageTransition;
using platform::L;

namespace {

// A child without an entrance keeps the effect's default values.
PageTransition::Effect effectOf(PageChild child) {
    PageTransition::Effect effect;
    switch (childEntrance(child)) {
        case ChildEntrance::none:
            break;
        case ChildEntrance::fromBottom:
            effect.edge = Qt::BottomEdge;
            effect.fade = true;
            break;
        case ChildEntrance::fromTrailing:
            effect.edge = Qt::RightEdge;
            effect.fade = true;
            break;
    }
    return effect;
}

}  // namespace

ClutterView::ClutterView(std::shared_ptr<ClutterViewModel> viewModel, AppRouter& router,
                         shell::ui::HeroLinkRegistry* heroLinks, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      router_(router),
      heroLinks_(heroLinks),
      stack_(new kit::PageStack(this)) {
    setObjectName(QStringLiteral("clutterPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // Matches the initial value of shown_, so a first sync while idle changes nothing, and any
    // other screen has a page to replace.
    auto* empty = new QWidget(stack_);
    empty->setObjectName(QStringLiteral("clutterIdle"));
    current_ = empty;
    stack_->addPage(empty);
    connect(stack_, &kit::PageStack::transitionFinished, this, [this] {
        // Screens that went out are not kept: each showing starts anew.
        for (QWidget* page :
             stack_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Spares the current screen and any page still visible, which a later transition's end
            // can collect. Deletion is put off because the stack is still in the middle of its
            // signal.
            if (page != current_ && page->isHidden())
                page->deleteLater();
        }
    });
    connection_ = viewModel_->changed.connect([this](ClutterViewModel::Property property) {
        if (property == ClutterViewModel::Property::isRestartConfirmationPresented) {
            syncAlert();
            return;
        }
        sync();
    });
    sync();
    syncAlert();
}

ClutterView::~ClutterView() {
    // Ends the subscription before any member is destroyed, so no change reaches a half torn down
    // page.
    connection_ = {};
}

QWidget* ClutterView::makeScreen(PageChild child) {
    switch (child) {
        case PageChild::none: {
            auto* empty = new QWidget;
            empty->setObjectName(QStringLiteral("clutterIdle"));
            return empty;
        }
        case PageChild::scanning:
            return new ClutterScanningView(viewModel_, heroLinks_);
        case PageChild::review:
            return new ClutterReviewView(viewModel_);
        case PageChild::cleanup:
            return new ClutterCleanupCard(viewModel_);
        case PageChild::manager:
            // sync asks for the manager only when a category is set, so the fallback just keeps
            // this call from failing on an empty value.
            return new ClutterManagerView(viewModel_, viewModel_->managerCategory().value_or(
                                                          ClutterManagerCategory::largeOldFiles));
    }
    return new QWidget;
}

void ClutterView::sync() {
    const PageChild child =
        pageChild(viewModel_->screen(), viewModel_->managerCategory().has_value(),
                  viewModel_->cleanupPresentation().has_value());
    // A change that leads to the same child keeps the screen and what the user did in it. A screen
    // that has been deleted is built again.
    if (child == shown_ && current_ != nullptr)
        return;
    QWidget* screen = makeScreen(child);
    screen->setAttribute(Qt::WA_TranslucentBackground);
    PageTransition transition;
    transition.insertion = effectOf(child);
    // Read before shown_ is overwritten, as the old screen leaves by its own edge: going from
    // review to the manager, the manager uses the right edge and review the bottom.
    transition.removal = effectOf(shown_);
    transition.animation = screenSpring();
    // Both are set before the stack is told, so the clean-up above spares the new screen even if
    // the transition finishes at once.
    shown_ = child;
    current_ = screen;
    stack_->addPage(screen);
    stack_->setCurrentPage(screen, transition);
}

void ClutterView::syncAlert() {
    const bool presented = viewModel_->isRestartConfirmationPresented();
    if (!presented) {
        if (alert_ != nullptr)
            alert_->close();
        return;
    }
    // Repeated signals do not stack up dialogs. The guarded pointer turns null once the dialog is
    // deleted, which lets the next request open a new one.
    if (alert_ != nullptr)
        return;
    kit::AlertSpec spec;
    spec.title =
        L("clutter.restart_confirmation.title", "Reset the current scan results and restart?");
    spec.message = L("clutter.restart_confirmation.message",
                     "The current scan results will not be saved. A new scan must wait for the "
                     "LAOF, duplicate, and similar-image tasks to finish again.");
    // The order matters: the callback takes 1, the second button, as Restart and anything else as
    // a refusal.
    spec.buttons = {{L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel, false},
                    {L("common.restart", "Restart"), kit::AlertButton::Role::standard, true}};
    QPointer<ClutterView> self(this);
    alert_ = kit::openAlert(this, spec, [self](int chosen) {
        if (self == nullptr)
            return;
        // A copy of the shared pointer keeps the view model alive through the calls below.
        const auto viewModel = self->viewModel_;
        // Cleared for every answer, so the flag does not stay set once the question is settled.
        viewModel->setRestartConfirmationPresented(false);
        if (chosen != 1)
            return;
        viewModel->resetScan();
        // Only the move to the dashboard runs inside the spring; the scan has already been reset
        // by then.
        shell::withAnimation(restartSpring(),
                             [&] { self->router_.setCurrentState(AppState::dashboard); });
    });
}

}  // namespace brivane::clutter_ui
