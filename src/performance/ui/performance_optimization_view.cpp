/*
 * Keeps the page in line with the view model: sync() picks the screen, refreshes it, switches the
 * stack, shows or drops the toast and lets the modals and the restart alert follow. A change of
 * the display path skips that and refreshes just the scanning screen. The screen last shown is
 * remembered, so the stack moves when the screen changes and not on each sync. The toast stands
 * outside the layout and is placed by hand from the present value of its animation.
 */
#include "performance/ui/performance_optimization_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/kit/alert.h"
#include "app/kit/animated_value.h"
#include "app/kit/kit_color.h"
#include "app/kit/kit_font.h"
#include "app/kit/overlay_host.h"
#include "app/kit/page_stack.h"
#include "app/kit/painting.h"
#include "app/shell/animation_transaction.h"
#include "app/shell/dashboard_pages.h"
#include "app/shell/ui/hero_link_registry.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/ui/performance_execution_view.h"
#include "performance/ui/performance_modal_presenter.h"
#include "performance/ui/performance_review_view.h"
#include "performance/ui/performance_scanning_view.h"
#include "performance/ui/performance_widgets.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_screen_values.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

using Screen = PerformanceOptimizationScreen;
using platform::L;

namespace {

// The toast's capsule: black glass with a faint rim and a soft shadow.
// It drops in from the top edge with the toast's spring and leaves by the way it came
// with a short ease-out, fading as it goes.
class ToastLabel final : public QLabel {
  public:
    explicit ToastLabel(QWidget* parent)
        : QLabel(parent), presence_(new kit::AnimatedValue(this, 0)) {
        setObjectName(QStringLiteral("performanceToast"));
        setTextFormat(Qt::PlainText);
        setFont(kit::systemFont(15, FontWeight::semibold));
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TranslucentBackground);
        // Clicks go through to the page beneath; the widget reaches past the visible capsule on
        // each side, and that margin would otherwise swallow them too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(presence_, &kit::AnimatedValue::changed, this, [this] {
            // A target of 0 with the animation at rest means the exit is over. Testing the target
            // alone would hide the label at the start of its way out.
            if (presence_->target() == 0 && !presence_->isAnimating())
                hide();
            if (onMoved_)
                onMoved_();
            update();
        });
    }
    void onMoved(std::function<void()> moved) { onMoved_ = std::move(moved); }
    // Shown: in with the spring (a new text while shown stays in place); gone: out.
    void present(bool shown) {
        if (shown) {
            // A label on its way out is still visible, so a toast that returns then turns round
            // from where it is instead of jumping back to 0.
            if (!isVisible()) {
                presence_->setValue(0);
                show();
            }
            presence_->animateTo(1, PerformanceMotion::toast());
        } else if (isVisible()) {
            presence_->animateTo(0, PerformanceMotion::toastRemoval());
        }
    }
    // Where it stands now, on its way from above the top edge.
    PerformanceEdgeMotion motion() const {
        // The distance is the 22 points above the capsule plus the widget's height, enough to
        // carry the whole widget past the top edge.
        return PerformanceMotion::edgeInsertion(presence_->value(), 22 + sizeHint().height());
    }
    // The capsule has 22 points beside the text and 12 above and below, and the margin for the
    // shadow lies outside that. Text 200 wide and 18 high gives a widget of 276 by 74 around a
    // capsule of 244 by 42.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 44 + 2 * kMargin,
                metrics.height() + 24 + 2 * kMargin};
    }
    static constexpr int kMargin = 16;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(motion().opacity);
        // Takes off the margin sizeHint() added, which leaves the shadow room to spread without
        // being clipped by the widget.
        const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const QPainterPath capsule = kit::continuousRoundedRect(box, box.height() / 2);
        kit::paintShadow(painter, capsule, QColor(0, 0, 0, 82), 14, QPointF(0, 6));
        painter.fillPath(capsule, QColor(0, 0, 0, 184));
        kit::strokeContinuousOutline(painter, box, box.height() / 2, kit::white(0.18));
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }

  private:
    kit::AnimatedValue* presence_;
    std::function<void()> onMoved_;
};

// How a screen comes in and goes out: the review by the bottom edge, the manager and
// the run by the trailing one, each fading; the scanning screen and the empty page have
// no motion of their own.
kit::PageTransition::Effect effectOf(Screen screen) {
    kit::PageTransition::Effect effect;
    switch (screen) {
        case Screen::review:
            effect.edge = Qt::BottomEdge;
            effect.fade = true;
            break;
        case Screen::detail:
        case Screen::execution:
            effect.edge = Qt::RightEdge;
            effect.fade = true;
            break;
        case Screen::idle:
        case Screen::scanning:
            break;
    }
    return effect;
}

}  // namespace

kit::PageTransition performanceScreenTransition(PerformanceOptimizationScreen from,
                                                PerformanceOptimizationScreen to) {
    kit::PageTransition transition;
    // The two halves are independent: from review to execution, the review leaves by the bottom
    // edge while the run enters by the right one.
    transition.insertion = effectOf(to);
    transition.removal = effectOf(from);
    // The screen's spring, or the animation the change was made in (opening a category).
    transition.animation = shell::currentAnimation().value_or(PerformanceMotion::screenSwitch());
    return transition;
}

PerformanceOptimizationView::PerformanceOptimizationView(
    std::shared_ptr<PerformanceOptimizationViewModel> model, shell::ui::HeroLinkRegistry* heroLinks,
    std::function<void()> leaveToDashboard, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), leaveToDashboard_(std::move(leaveToDashboard)) {
    setObjectName(QStringLiteral("performanceOptimization"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new kit::PageStack(this);
    column->addWidget(stack_);
    empty_ = new QWidget;
    empty_->setAttribute(Qt::WA_TranslucentBackground);
    scanning_ = new PerformanceScanningView(model_);
    review_ =
        new PerformanceReviewView(model_, PerformanceOptimizationViewModel::isHelperStripForced());
    execution_ = new PerformanceExecutionProgressView(model_);
    PerformanceDetailManagerOptions detailOptions;
    detailOptions.stripForced = PerformanceOptimizationViewModel::isHelperStripForced();
    detail_ = new PerformanceDetailManagerView(model_, std::move(detailOptions));
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* page : {empty_, static_cast<QWidget*>(scanning_), static_cast<QWidget*>(review_),
                          static_cast<QWidget*>(execution_), static_cast<QWidget*>(detail_)})
        stack_->addPage(page);
    // Held in a QPointer, so a registry deleted before this page reads as null and sync() leaves
    // it out.
    heroLinks_ = heroLinks;
    modals_ = std::make_unique<PerformanceModalPresenter>(this, model_);
    auto* toast = new ToastLabel(this);
    toast->hide();
    // The toast's position depends on its animation, so each new value has to move the widget as
    // well as repaint it.
    toast->onMoved([this] { placeToast(); });
    toast_ = toast;
    subscription_ = model_->changed.connect([this](PerformanceViewModelField field) {
        using Field = PerformanceViewModelField;
        // The path line changes many times a second: only the scanning screen follows it.
        if (field == Field::currentDisplayPath) {
            scanning_->refresh();
            return;
        }
        // Neither field has a part in what sync() decides, so the refresh of the whole page is
        // spared.
        if (field == Field::selectedTaskIDs || field == Field::kickstartInFlight)
            return;
        sync();
    });
    // The first run finds no screen shown yet, so the first page appears without a transition.
    sync();
}

// Defined here because the header only declares the modal presenter, and its unique_ptr needs the
// complete type to delete it. The subscription is the last member and so is destroyed first,
// before the presenter and the view model it works with.
PerformanceOptimizationView::~PerformanceOptimizationView() = default;

PerformanceDisabledLaunchItemsSheet* PerformanceOptimizationView::sheet() const {
    return modals_->sheet();
}

QWidget* PerformanceOptimizationView::currentScreen() const {
    return stack_->currentPage();
}

void PerformanceOptimizationView::sync() {
    const Screen screen = model_->screen();
    // Taken first: what a screen does as it comes in may change the view model again,
    // and the sync that follows must see the screen as already shown.
    const auto previous = shown_;
    shown_ = screen;
    QWidget* page = empty_;
    // Only the screen about to show is refreshed, and before the stack switches to it, so it comes
    // in with present values; the others catch up when their turn comes.
    switch (screen) {
        case Screen::scanning:
            scanning_->refresh();
            page = scanning_;
            break;
        case Screen::review:
            review_->refresh();
            page = review_;
            break;
        case Screen::execution:
            execution_->refresh();
            if (model_->executionPresentation())
                page = execution_;
            break;
        case Screen::detail:
            // Shown anew, the manager starts from the category opened.
            if (previous != screen && model_->detailCategory())
                detail_->reset(*model_->detailCategory());
            if (model_->detailCategory())
                page = detail_;
            break;
        case Screen::idle:
            break;
    }
    // The dashboard's picture lands on the hero of the screen it comes to: the running
    // or finished run's while one shows, the scanning picture otherwise.
    if (heroLinks_ != nullptr)
        heroLinks_->setTarget(shell::HeroNamespace::performance,
                              QStringLiteral("performanceHeroIcon"),
                              page == execution_ ? execution_->hero() : scanning_->hero());
    // Compared with the local copy, since `shown_` already holds the new screen and would never
    // differ.
    if (previous != screen)
        stack_->setCurrentPage(page, previous ? performanceScreenTransition(*previous, screen)
                                              : kit::PageTransition::none());
    // The text is set before the toast is presented and placed, because its size and travel are
    // measured from it. When the toast is gone the old text stays on the label, so the capsule
    // doesn't go blank while it leaves.
    const auto& toast = model_->inlineToast();
    if (toast) {
        toast_->setText(kit::qtText(*toast));
        toast_->raise();
    }
    // The header knows the toast as a plain QLabel, as its class is local to this source; the
    // constructor puts nothing but a ToastLabel there, which the cast relies on.
    static_cast<ToastLabel*>(toast_)->present(toast.has_value());
    // A new text may change the width while the animation stands still at 1, and then no animation
    // step would centre the toast again.
    placeToast();
    modals_->sync();
    syncAlerts();
}

void PerformanceOptimizationView::placeToast() {
    const QSize size = toast_->sizeHint();
    const double offset = static_cast<ToastLabel*>(toast_)->motion().offset;
    // At an offset of 0 the widget's top is at 22 - 16 = 6, which puts the capsule itself 22 below
    // the page's edge. A positive offset moves it up. On a page 1000 wide, a toast of 276 starts
    // at x = 362.
    toast_->setGeometry((width() - size.width()) / 2,
                        22 - ToastLabel::kMargin - static_cast<int>(std::lround(offset)),
                        size.width(), size.height());
}

// No layout manages the toast, so a new page width has to centre it here.
void PerformanceOptimizationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void PerformanceOptimizationView::syncAlerts() {
    const bool restart = model_->isRestartConfirmationPresented();
    // The pointer keeps a second alert from opening when sync() runs again while the first is up.
    if (restart && restartAlert_ == nullptr) {
        kit::AlertSpec spec{
            L("performance.scan.restart.confirmation.title",
              "Reset the current scan results and restart?"),
            L("performance.scan.restart.confirmation.message",
              "The current scan results will not be saved. You will need to run another scan to "
              "find relevant items."),
            {{L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel},
             {L("performance.review.restart_scan", "Restart"), kit::AlertButton::Role::standard,
              true}}};
        // Cancel comes first in this alert, so Restart is button 1, unlike the execution alert,
        // where 0 confirms. The handler captures the view model weakly and a copy of the leave
        // step, and doesn't need this view to exist.
        restartAlert_ = kit::openAlert(
            this, spec, [weak = std::weak_ptr(model_), leave = leaveToDashboard_](int chosen) {
                auto m = weak.lock();
                if (!m)
                    return;
                // Cleared whatever was chosen; a flag left set would have the next sync() open the
                // alert again once this one is gone.
                m->setRestartConfirmationPresented(false);
                if (chosen != 1)
                    return;
                // The results are dropped before the page is left, and only the step back to the
                // dashboard runs in the restart's animation.
                m->resetToIdle();
                if (leave)
                    shell::withAnimation(PerformanceMotion::restart(), leave);
            });
    } else if (!restart && restartAlert_ != nullptr) {
        // Covers a flag cleared by something other than the alert's own buttons.
        restartAlert_->close();
    }
}

}  // namespace brivane::performance::ui
