/*
 * Keeps the page's visible screen in step with the view model. The model's state is mapped to a
 * screen kind, a widget is built for it, and the page stack fades from the old widget to the new
 * one. Changes of state or dropped application run the full sync, while an icon that becomes ready
 * refreshes just the scanning screen. The current widget is held by a guarded pointer, so its
 * deletion elsewhere reads as null.
 */
#include "radar/ui/residual_radar_view.h"

#include <QVBoxLayout>

#include "app/kit/kit_color.h"
#include "app/kit/page_stack.h"
#include "platform/qt/file_icons.h"
#include "radar/residual_radar_view_model.h"
#include "radar/ui/radar_drop_zone.h"
#include "radar/ui/radar_review_view.h"
#include "radar/ui/radar_waiting_screens.h"

namespace brivane::radar::ui {

namespace {

using Property = ResidualRadarViewModel::Property;

}  // namespace

// The model must not be null, as its state is read at once to pick the first screen. That screen
// is added without a transition, before the signals are connected.
ResidualRadarView::ResidualRadarView(std::shared_ptr<ResidualRadarViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), stack_(new kit::PageStack(this)) {
    setObjectName(QStringLiteral("residualRadarPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    shown_ = screenFor();
    current_ = makeScreen(shown_);
    stack_->addPage(current_);
    connections_.emplace_back(model_->changed.connect([this](Property property) {
        if (property == Property::state || property == Property::droppedApp)
            sync();
    }));
    connections_.emplace_back(platform::qt::IconCache::shared().iconReady().connect(
        [this](const std::string&) { syncScanning(); }));
    syncScanning();
}

ResidualRadarView::~ResidualRadarView() = default;

// A state that is none of the three tested kinds shows the drop zone.
ResidualRadarView::Screen ResidualRadarView::screenFor() const {
    const RadarState& state = model_->state();
    if (state.is<RadarState::Scanning>())
        return Screen::scanning;
    if (state.is<RadarState::Failed>())
        return Screen::failed;
    if (state.is<RadarState::Review>())
        return Screen::review;
    return Screen::idle;
}

QWidget* ResidualRadarView::makeScreen(Screen screen) {
    switch (screen) {
        case Screen::idle:
            return new RadarDropZoneView(model_);
        case Screen::scanning:
            return new RadarScanningView();
        case Screen::failed: {
            // std::get throws if the state is not Failed, so this case must be asked for while the
            // state that screenFor() judged still stands.
            const auto& failed = std::get<RadarState::Failed>(model_->state().value);
            // Held weakly so the error screen's callback does not keep the model alive; once the
            // model is gone, Back does nothing.
            const std::weak_ptr<ResidualRadarViewModel> weak = model_;
            return new RadarErrorView(kit::qtText(failed.message), [weak] {
                if (const auto model = weak.lock())
                    model->resetToIdle();
            });
        }
        case Screen::review:
            return new RadarReviewView(model_);
    }
    return nullptr;
}

// Does nothing unless the scanning screen is current, so both signal handlers can call it at any
// time. A missing name becomes an empty string, and a missing icon clears the one set before.
void ResidualRadarView::syncScanning() {
    auto* scanning = qobject_cast<RadarScanningView*>(current_.data());
    if (scanning == nullptr)
        return;
    if (const auto* state = std::get_if<RadarState::Scanning>(&model_->state().value))
        scanning->setMessage(kit::qtText(state->message));
    scanning->setAppName(kit::qtText(model_->droppedAppName().value_or(std::string())));
    std::optional<QIcon> icon;
    if (const auto& dropped = model_->droppedAppIcon())
        icon = platform::qt::IconCache::shared().icon(
            platform::qt::IconRequest::application(dropped->path));
    scanning->setIcon(icon);
}

// Builds a new widget when the kind of screen changes, or when the error screen has been deleted
// from outside. A second failure in a row changes the text in place, without a fade, and a new
// progress line within the same scan goes through syncScanning().
void ResidualRadarView::sync() {
    const Screen screen = screenFor();
    if (screen != shown_ || (screen == Screen::failed && current_ == nullptr)) {
        shown_ = screen;
        // Taken before current_ is overwritten, since the old widget must still be retired after
        // the stack has switched.
        QPointer<QWidget> previous = current_;
        current_ = makeScreen(screen);
        stack_->addPage(current_);
        stack_->setCurrentPage(current_, kit::PageTransition::fade(Animation::easeInOut(0.3)));
        if (previous != nullptr) {
            // Gone once the cross-fade no longer draws it.
            previous->hide();
            // Deferred to the event loop, so the error screen also survives the rest of its own
            // Back click if that click is what led here.
            previous->deleteLater();
        }
    } else if (screen == Screen::failed) {
        const auto& failed = std::get<RadarState::Failed>(model_->state().value);
        if (auto* error = qobject_cast<RadarErrorView*>(current_.data()))
            error->setMessage(kit::qtText(failed.message));
    }
    syncScanning();
}

}  // namespace brivane::radar::ui
