/*
 * Shows a module's full manager view inside Smart Care's detail page and ties the two together.
 * Each bridge holds the module and a view model, fills the model from the module's scan result,
 * and puts the manager into the host's column, behind a spinner where the findings arrive through
 * a callback. The performance, applications and clutter bridges pass later changes of the
 * selection back to the module as paths, while the junk bridge refreshes the module when its page
 * is left. The factory at the end picks the bridge by the module's route and falls back to the
 * plain scan detail.
 */
#include "smartcare/ui/smart_care_module_detail.h"

#include <QHideEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/kit/spinner.h"
#include "applications/ui/applications_manager_view.h"
#include "applications/viewmodel/applications_view_model.h"
#include "clutter/ui/clutter_manager_view.h"
#include "clutter/viewmodel/clutter_view_model.h"
#include "junk/ui/manager/junk_manager_view.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "performance/ui/performance_detail_manager_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/text/localization.h"
#include "smartcare/ui/scan_detail_view.h"

namespace brivane::smartcare::ui {

namespace {

std::string doneTitle() {
    return platform::L("common.done", "Done");
}

}  // namespace

SmartCareDetailBridgeHost::SmartCareDetailBridgeHost(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// The stretches above and below keep the spinner in the middle. This has to come before
// showManager, which takes the waiting widget away again.
void SmartCareDetailBridgeHost::showWaiting() {
    waiting_ = new QWidget(this);
    auto* column = new QVBoxLayout(waiting_);
    column->addStretch(1);
    column->addWidget(new kit::Spinner(waiting_), 0, Qt::AlignCenter);
    column->addStretch(1);
    layout()->addWidget(waiting_);
}

// Takes the place of the spinner when there is one, and works just as well without. The manager
// may come without a parent, since adding it to the layout makes it a child of this host.
void SmartCareDetailBridgeHost::showManager(QWidget* manager) {
    if (waiting_ != nullptr) {
        // deleteLater removes the widget only once control is back in the event loop. Hiding it
        // now takes it out of the layout at once, so it does not share the column with the
        // manager.
        waiting_->hide();
        waiting_->deleteLater();
        waiting_ = nullptr;
    }
    manager_ = manager;
    layout()->addWidget(manager_);
}

// ---- junk --------------------------------------------------------------------------------

SmartCareJunkDetailBridge::SmartCareJunkDetailBridge(AnyScannerModulePtr module,
                                                     std::shared_ptr<JunkCleanupViewModel> model,
                                                     std::function<void()> onClose, QWidget* parent)
    : SmartCareDetailBridgeHost(parent), module_(std::move(module)), model_(std::move(model)) {
    // The model is filled before the view is made over it, so the view starts with the module's
    // findings.
    fillSmartCareJunkDetail(*model_, *module_);
    JunkManagerOptions options;
    // The module is refreshed before the caller's onClose runs, so whoever reacts to the closing
    // finds that done. onClose may be empty.
    options.onClose = [this, onClose = std::move(onClose)] {
        refresh_.refresh(*module_);
        if (onClose)
            onClose();
    };
    options.showsCategoryRail = true;
    options.showsDiagnosticsEntry = false;
    options.completionTitle = doneTitle();
    showManager(new junk::ui::JunkCleanupManagerView(model_, std::move(options), {}, this));
}

// Covers a page that is destroyed without having been closed or hidden first. After a close or a
// hide the refresh simply runs again.
SmartCareJunkDetailBridge::~SmartCareJunkDetailBridge() {
    refresh_.refresh(*module_);
}

void SmartCareJunkDetailBridge::hideEvent(QHideEvent* event) {
    // The window's own page change, not a minimised window.
    if (!event->spontaneous())
        refresh_.refresh(*module_);
    SmartCareDetailBridgeHost::hideEvent(event);
}

SmartCarePerformanceDetailBridge::SmartCarePerformanceDetailBridge(
    AnyScannerModulePtr module, std::shared_ptr<PerformanceOptimizationViewModel> model,
    std::function<void()> onClose, QWidget* parent)
    : SmartCareDetailBridgeHost(parent), module_(std::move(module)), model_(std::move(model)) {
    // Without a scan result nothing is put into the model, and the manager opens on what the model
    // already holds.
    if (const auto& result = module_->scanResult()) {
        auto report =
            SmartCarePerformanceDetail::makeReportFromScanItems(result->items, platform::wallNow());
        // Must come before presentReview, which is handed the report by move; the selection is
        // worked out from that report.
        auto selected = SmartCarePerformanceDetail::seedSelection(report, *result);
        model_->presentReview(std::move(report), PerformanceDetailCategory::maintenance,
                              std::move(selected));
        // Seeded from the model rather than from the set passed in, so the follower starts from
        // what the model really holds after the review was presented.
        follower_.seed(model_->selectedTaskIDs());
    }
    // Connected only after the review and the seed are in place, so filling the model does not
    // come back to the module as an edit by the user.
    changes_ = model_->changed.connect([this](PerformanceViewModelField field) {
        if (field != PerformanceViewModelField::selectedTaskIDs)
            return;
        // The module is told only when the follower hands back a selection. The task IDs are
        // turned into paths through the model's current report, as the module takes its selection
        // by path.
        if (const auto changed = follower_.take(model_->selectedTaskIDs()))
            module_->applyEditedSelection(
                SmartCarePerformanceDetail::selectedPaths(model_->report(), *changed));
    });
    performance::ui::PerformanceDetailManagerOptions options;
    options.onClose = std::move(onClose);
    options.showsCategoryPane = false;
    options.completionTitle = doneTitle();
    auto* manager = new performance::ui::PerformanceDetailManagerView(model_, std::move(options));
    manager->reset(PerformanceDetailCategory::maintenance);
    showManager(manager);
}

SmartCarePerformanceDetailBridge::~SmartCarePerformanceDetailBridge() = default;

// ---- applications ------------------------------------------------------------------------

SmartCareApplicationsDetailBridge::SmartCareApplicationsDetailBridge(
    AnyScannerModulePtr module, std::shared_ptr<ApplicationsViewModel> model,
    std::function<void()> onClose, QWidget* parent)
    : SmartCareDetailBridgeHost(parent),
      module_(std::move(module)),
      model_(std::move(model)),
      onClose_(std::move(onClose)) {
    // This signal does not say what changed, so the follower is asked after each change of the
    // model, whether or not it concerned the selection.
    changes_ = model_->changed.connect([this] {
        if (const auto changed = follower_.take(model_->selectedUpdateIDs()))
            module_->applyEditedSelection(
                SmartCareApplicationsDetail::selectedPaths(model_->report(), *changed));
    });
    const auto& result = module_->scanResult();
    if (!result) {
        showManager(makeManager());
        return;
    }
    // Shown before the findings are asked for. If the callback ran within that call, a spinner
    // added afterwards would stay beside the manager.
    showWaiting();
    // The page can be gone by the time the findings arrive. The guarded pointer turns null when
    // the page is deleted, where a captured this would dangle.
    QPointer<SmartCareApplicationsDetailBridge> self = this;
    model_->showSmartCareFindings({result->items}, [self] {
        if (self == nullptr || !self->module_->scanResult())
            return;
        const ApplicationsReport& report = self->model_->report();
        // The first update becomes the one in focus, and with no updates the focus is cleared.
        // This is separate from the set of selected updates below.
        self->model_->setSelectedUpdateID(
            report.updates.empty() ? std::nullopt : std::optional(report.updates.front().id()));
        self->model_->setSelectedUpdateIDs(
            SmartCareApplicationsDetail::seedSelection(report, *self->module_->scanResult()));
        // Comes after the selection was set and reads it back from the model, so the follower
        // starts from the set the manager is about to show.
        self->follower_.seed(self->model_->selectedUpdateIDs());
        self->showManager(self->makeManager());
    });
}

SmartCareApplicationsDetailBridge::~SmartCareApplicationsDetailBridge() = default;

// Called from two places: at once when there is no scan result, or after the findings are in. That
// is why onClose_ is kept as a member and copied into the options.
QWidget* SmartCareApplicationsDetailBridge::makeManager() {
    apps_ui::ApplicationsManagerOptions options;
    options.onClose = onClose_;
    options.showsCategoryRail = false;
    options.completionTitle = doneTitle();
    return new apps_ui::ApplicationsManagerView(*model_, ApplicationsManagerCategory::updates,
                                                std::move(options), this);
}

// ---- clutter -----------------------------------------------------------------------------

SmartCareClutterDetailBridge::SmartCareClutterDetailBridge(AnyScannerModulePtr module,
                                                           std::shared_ptr<ClutterViewModel> model,
                                                           std::function<void()> onClose,
                                                           QWidget* parent)
    : SmartCareDetailBridgeHost(parent),
      module_(std::move(module)),
      model_(std::move(model)),
      onClose_(std::move(onClose)) {
    changes_ = model_->changed.connect([this](ClutterViewModel::Property property) {
        // A notice for all properties may include the selection, so it counts as well; the other
        // properties are passed over before the follower is asked.
        if (property != ClutterViewModel::Property::selectedItemURLs &&
            property != ClutterViewModel::Property::all)
            return;
        if (const auto changed = follower_.take(model_->selectedItemURLs()))
            module_->applyEditedSelection(SmartCareClutterDetail::selectedPaths(*changed));
    });
    const auto& result = module_->scanResult();
    if (!result) {
        showManager(makeManager());
        return;
    }
    showWaiting();
    QPointer<SmartCareClutterDetailBridge> self = this;
    // The selection goes in together with the findings, so the callback has only to seed the
    // follower from the model and swap the spinner for the manager.
    model_->showSmartCareFindings(result->items, SmartCareClutterDetail::seedSelection(*result),
                                  [self] {
                                      if (self == nullptr)
                                          return;
                                      self->follower_.seed(self->model_->selectedItemURLs());
                                      self->showManager(self->makeManager());
                                  });
}

SmartCareClutterDetailBridge::~SmartCareClutterDetailBridge() = default;

QWidget* SmartCareClutterDetailBridge::makeManager() {
    return new clutter_ui::ClutterManagerView(model_, ClutterManagerCategory::duplicates, onClose_,
                                              false, doneTitle(), this);
}

// Gives nullptr for a null module, so the caller has to check. Otherwise there is a widget for
// each route: when the service that makes a route's model is empty, the case breaks out to the
// scan detail.
QWidget* makeSmartCareModuleDetail(const AnyScannerModulePtr& module,
                                   const SmartCareDetailServices& services,
                                   std::function<void()> closeDetail, QWidget* parent) {
    if (!module)
        return nullptr;
    switch (smartCareDetailRoute(module->id())) {
        case SmartCareDetailRoute::performance:
            if (services.makePerformanceModel)
                return new SmartCarePerformanceDetailBridge(module, services.makePerformanceModel(),
                                                            std::move(closeDetail), parent);
            break;
        case SmartCareDetailRoute::applications:
            if (services.makeApplicationsModel)
                return new SmartCareApplicationsDetailBridge(
                    module, services.makeApplicationsModel(), std::move(closeDetail), parent);
            break;
        case SmartCareDetailRoute::clutter:
            if (services.makeClutterModel)
                return new SmartCareClutterDetailBridge(module, services.makeClutterModel(),
                                                        std::move(closeDetail), parent);
            break;
        case SmartCareDetailRoute::junk:
            if (services.makeJunkModel)
                return new SmartCareJunkDetailBridge(module, services.makeJunkModel(),
                                                     std::move(closeDetail), parent);
            break;
        case SmartCareDetailRoute::scanDetail:
            break;
    }
    // closeDetail is still whole here, because the cases above move it only in the statement that
    // returns.
    return new ScanDetailView(module, std::move(closeDetail), parent);
}

}  // namespace brivane::smartcare::ui
