/*
 * Compares what the view model asks for with what is on screen and opens or closes the difference,
 * so sync() can run after each change and a repeated call opens nothing twice. The user's choices
 * are only reported to the view model, which the callbacks hold weakly.
 */
#include "performance/ui/performance_modal_presenter.h"

#include <QMessageBox>

#include "app/kit/alert.h"
#include "app/kit/overlay_host.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/text/localization.h"

namespace brivane::performance::ui {

PerformanceModalPresenter::PerformanceModalPresenter(
    QWidget* host, std::shared_ptr<PerformanceOptimizationViewModel> model)
    : host_(host), model_(std::move(model)), overlay_(new kit::OverlayHost(host)) {}

PerformanceModalPresenter::~PerformanceModalPresenter() {
    // A sheet handed back by the overlay has no parent: it is ours to delete.
    if (sheet_ != nullptr && sheet_->parent() == nullptr)
        delete sheet_;
}

// isVisible() is also false while a parent is hidden, so a sheet in a hidden host counts as none.
PerformanceDisabledLaunchItemsSheet* PerformanceModalPresenter::sheet() const {
    return sheet_ != nullptr && sheet_->isVisible() ? sheet_.data() : nullptr;
}

void PerformanceModalPresenter::sync() {
    const auto& pending = model_->pendingExecutionConfirmation();
    if (pending && executionAlert_ == nullptr) {
        kit::AlertSpec spec{
            title(*pending),
            message(*pending),
            {{confirmActionTitle(*pending), kit::AlertButton::Role::destructive},
             {platform::L("common.cancel", "Cancel"), kit::AlertButton::Role::cancel}}};
        // Button 0 is the destructive one in the list above; any other result cancels the pending
        // execution.
        executionAlert_ = kit::openAlert(host_, spec, [weak = std::weak_ptr(model_)](int chosen) {
            if (auto m = weak.lock())
                chosen == 0 ? m->confirmPendingExecution() : m->cancelPendingExecution();
        });
    } else if (!pending && executionAlert_ != nullptr) {
        executionAlert_->close();
    }

    const bool presented = model_->isDisabledLaunchItemsSheetPresented();
    if (presented) {
        // A parent means the overlay holds the sheet. One without is left from an earlier showing
        // and is used again, after prepare().
        const bool showing = sheet_ != nullptr && sheet_->parent() != nullptr;
        if (sheet_ == nullptr)
            sheet_ = new PerformanceDisabledLaunchItemsSheet(model_);
        if (!showing) {
            sheet_->prepare();
            const auto close = [weak = std::weak_ptr(model_)] {
                if (auto m = weak.lock())
                    m->closeDisabledItemsSheet();
            };
            // The handlers don't dismiss anything: the overlay goes when a later sync() finds the
            // flag cleared.
            overlay_->present(sheet_, QColor(0, 0, 0, 115), 10, {close, close});
        }
    } else if (sheet_ != nullptr && sheet_->parent() != nullptr) {
        overlay_->dismiss(sheet_);
    }
}

}  // namespace brivane::performance::ui
