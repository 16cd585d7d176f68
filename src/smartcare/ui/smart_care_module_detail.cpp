#include "smartcare/ui/smart_care_module_detail.h"

#include <QVBoxLayout>

#include "performance/ui/performance_detail_manager_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "platform/text/localization.h"
#include "smartcare/ui/scan_detail_view.h"

namespace brivane::smartcare::ui {

namespace {

// Fills the bridge with one child, edge to edge.
void fill(QWidget* host, QWidget* child) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(child);
}

}  // namespace

SmartCarePerformanceDetailBridge::SmartCarePerformanceDetailBridge(
    AnyScannerModulePtr module, std::shared_ptr<PerformanceOptimizationViewModel> model,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), module_(std::move(module)), model_(std::move(model)) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (const auto& result = module_->scanResult()) {
        auto report =
            SmartCarePerformanceDetail::makeReportFromScanItems(result->items, platform::wallNow());
        auto selected = SmartCarePerformanceDetail::seedSelection(report, *result);
        model_->presentReview(std::move(report), PerformanceDetailCategory::maintenance,
                              std::move(selected));
        follower_.seed(model_->selectedTaskIDs());
    }
    changes_ = model_->changed.connect([this](PerformanceViewModelField field) {
        if (field != PerformanceViewModelField::selectedTaskIDs)
            return;
        if (const auto changed = follower_.take(model_->selectedTaskIDs()))
            module_->applyEditedSelection(
                SmartCarePerformanceDetail::selectedPaths(model_->report(), *changed));
    });
    performance::ui::PerformanceDetailManagerOptions options;
    options.onClose = std::move(onClose);
    options.showsCategoryPane = false;
    options.completionTitle = platform::L("common.done", "Done");
    auto* manager = new performance::ui::PerformanceDetailManagerView(model_, std::move(options));
    manager->reset(PerformanceDetailCategory::maintenance);
    manager_ = manager;
    fill(this, manager);
}

SmartCarePerformanceDetailBridge::~SmartCarePerformanceDetailBridge() = default;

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
        case SmartCareDetailRoute::junk:
        case SmartCareDetailRoute::applications:
        case SmartCareDetailRoute::clutter:
        case SmartCareDetailRoute::scanDetail:
            break;
    }
    return new ScanDetailView(module, std::move(closeDetail), parent);
}

}  // namespace brivane::smartcare::ui
