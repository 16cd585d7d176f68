/*
 * Keeps a copy of a module's state for observers and passes operations on to the module. Changes
 * flow in two ways: mirror() copies status, progress, log and selection after each change signal,
 * while the scan result arrives only at construction, through syncFinalState() or through a
 * setter. The wrapper then edits its own result: applyEditedSelection() marks the nodes and
 * refreshResultSummary() recomputes size and text from what is selected. State is meant to be
 * touched on the main thread, which is why mirroring is posted there.
 */
#include "smartcare/any_scanner_module.h"

#include "junk/viewmodel/junk_review_texts.h"
#include "platform/core/file_url.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "smartcare/scan_result_selection.h"

namespace brivane {
namespace {

std::string skippedText() {
    return platform::L("smart_care.status.skipped", "Skipped");
}

// Walks down to the leaves and sets only those; a node with children is never set directly. An
// empty child list makes the node a leaf.
void applySelection(const ScanNodePtr& node, const std::set<std::string>& paths) {
    const auto& children = node->children();
    if (children && !children->empty()) {
        for (const auto& child : *children)
            applySelection(child, paths);
        return;
    }
    if (node->path()) {
        const bool keep = paths.count(platform::standardizePath(*node->path())) != 0;
        if (node->isSelected() != keep)
            node->setIsSelected(keep);
    } else if (node->isSelected()) {
        // A leaf without a path cannot be named in the set, so it ends up deselected.
        node->setIsSelected(false);
    }
}

}  // namespace

// Junk, clutter and unknown ids count as empty only when both count and size are below 1, so a
// junk result of 0 items and 500 bytes still shows its size. Performance and apps go by the count
// alone.
SummaryLines smartCareSummaryLines(const std::string& id, std::int64_t count, std::int64_t size,
                                   SelectedTrash trash) {
    if (id == "junk") {
        if (count < 1 && size < 1) {
            return {platform::L("smart_care.junk.empty.summary", "No junk to clean"),
                    skippedText()};
        }
        return {platform::Lf("smart_care.junk.cleanable_size", "%@ of junk", formatByteCount(size)),
                trash.count > 0 ? emptiesTrashText(trash.count, trash.bytes)
                                : platform::L("smart_care.junk.cleanable_status", "Cleanable")};
    }
    if (id == "performance") {
        if (count < 1) {
            return {platform::L("smart_care.performance.empty.status", "No tasks to run"),
                    skippedText()};
        }
        // The count is passed twice: first to choose between singular and plural, then to fill the
        // placeholder.
        return {platform::Lpf("smart_care.performance.task_count", count, "%lld task", "%lld tasks",
                              count),
                platform::L("smart_care.performance.run_status", "Ready to run")};
    }
    if (id == "apps") {
        if (count < 1) {
            return {platform::L("smart_care.apps.empty.status", "No updates needed"),
                    skippedText()};
        }
        return {platform::Lpf("smart_care.apps.update_count", count, "%lld important update",
                              "%lld important updates", count),
                platform::L("smart_care.apps.manual_update_status", "Manual update required")};
    }
    if (id == "clutter") {
        if (count < 1 && size < 1) {
            return {platform::L("smart_care.clutter.empty.summary", "No duplicate downloads"),
                    skippedText()};
        }
        return {platform::Lpf("smart_care.clutter.duplicate_file_count", count,
                              "%lld duplicate downloaded file", "%lld duplicate downloaded files",
                              count),
                platform::L("smart_care.clutter.removable_status", "Removable")};
    }
    if (count < 1 && size < 1) {
        return {platform::L("smart_care.generic.empty.summary", "No actionable items"),
                skippedText()};
    }
    return {platform::Lpf("smart_care.generic.item_count", count, "%lld item", "%lld items", count),
            platform::L("smart_care.generic.processable_status", "Ready")};
}

std::shared_ptr<AnyScannerModule> AnyScannerModule::wrap(std::shared_ptr<BaseScanModule> module) {
    std::shared_ptr<AnyScannerModule> wrapper(new AnyScannerModule(std::move(module)));
    // Both references are weak because the wrapper owns the module and the module's signal holds
    // this callback; strong ones would form a cycle and neither would be freed.
    std::weak_ptr<AnyScannerModule> weakWrapper = wrapper;
    std::weak_ptr<BaseScanModule> weakModule = wrapper->module_;
    platform::Scheduler* scheduler = &wrapper->module_->scheduler();
    wrapper->subscription_ =
        wrapper->module_->objectWillChange().connect([weakWrapper, weakModule, scheduler] {
            auto w = weakWrapper.lock();
            auto m = weakModule.lock();
            if (!w || !m)
                return;
            // After the module has applied its change.
            scheduler->postMain([w, m] { w->mirror(); });
        });
    return wrapper;
}

// Members initialise in the order the class declares them, and module_ comes after every member
// read from the parameter. Declaring it earlier would move the pointer away before those reads.
AnyScannerModule::AnyScannerModule(std::shared_ptr<BaseScanModule> module)
    : id_(module->id()),
      name_(module->name()),
      iconName_(module->iconName()),
      themeColor_(module->themeColor()),
      objectDidChange_(module->scheduler()),
      status_(module->status()),
      isSelectedForClean_(module->isSelectedForClean()),
      scanResult_(module->scanResult()),
      cleaningProgress_(module->cleaningProgress()),
      cleaningLog_(module->cleaningLog()),
      module_(std::move(module)) {}

// Each field is compared first, so a change signal that altered nothing here sends no notice. The
// scan result is left out on purpose of the comparison: a summary refreshed in the wrapper is not
// overwritten by a later status change.
void AnyScannerModule::mirror() {
    if (status_ != module_->status())
        publish(status_, module_->status());
    if (cleaningProgress_ != module_->cleaningProgress()) {
        publish(cleaningProgress_, module_->cleaningProgress());
    }
    if (cleaningLog_ != module_->cleaningLog())
        publish(cleaningLog_, module_->cleaningLog());
    if (isSelectedForClean_ != module_->isSelectedForClean()) {
        publish(isSelectedForClean_, module_->isSelectedForClean());
    }
}

Async<void> AnyScannerModule::startScan() {
    // The coroutine's own reference keeps the module alive until the scan ends, even if the
    // wrapper is released meanwhile.
    auto module = module_;
    co_await module->startScan();
}

Async<SmartCareRunResult> AnyScannerModule::runSelectedAction(RunningAppStance stance) {
    auto module = module_;
    co_return co_await module->runSelectedAction(stance);
}

// Publishes without comparing, and replaces the wrapper's result together with any summary
// recomputed in it.
void AnyScannerModule::syncFinalState() {
    publish(status_, module_->status());
    publish(scanResult_, module_->scanResult());
    publish(isSelectedForClean_, module_->isSelectedForClean());
    publish(cleaningProgress_, module_->cleaningProgress());
    publish(cleaningLog_, module_->cleaningLog());
}

void AnyScannerModule::setSelectedByUser(bool selected) {
    if (isSelectedForClean_ != selected)
        publish(isSelectedForClean_, selected);
    // Choosing the card again withdraws an earlier cancellation; deselecting leaves that mark as
    // it is.
    if (selected)
        module_->setWasUserCancelled(false);
    module_->setSelectedForClean(selected);
}

void AnyScannerModule::cancelOngoingScan() {
    module_->cancelOngoingScan();
}
void AnyScannerModule::cancelOngoingAction() {
    module_->cancelOngoingAction();
}
void AnyScannerModule::invalidateInFlightScan() {
    module_->invalidateInFlightScan();
}

// Writes the same values to the module and the wrapper, so a mirror() posted by the module's
// setters finds nothing to change. The mark itself exists only in the wrapper, and the single
// signal and notice cover all the fields together.
void AnyScannerModule::markNotRunAfterCancellation() {
    objectWillChange_.send();
    showsNotRunAfterCancellation_ = true;
    module_->setStatus(ModuleStatus::skipped());
    module_->setCleaningProgress(CleaningProgress::idle());
    module_->setCleaningLog({});
    status_ = ModuleStatus::skipped();
    cleaningProgress_ = CleaningProgress::idle();
    cleaningLog_.clear();
    objectDidChange_.noteChange();
}

// No result counts as empty. Otherwise all four measures must be empty, so a result with a size
// but no items still counts as filled.
bool AnyScannerModule::isResultEmpty() const {
    if (!scanResult_)
        return true;
    const ScanEngineResult& r = *scanResult_;
    return r.items.empty() && r.totalSize <= 0 && selectedLeafNodeCount(r) == 0 &&
           selectedSize(r) <= 0;
}

bool AnyScannerModule::hasSelectedActionableItems() const {
    return scanResult_ && hasActionableItems(id_, *scanResult_);
}

void AnyScannerModule::refreshResultSummary() {
    if (!scanResult_)
        return;
    const ScanEngineResult& r = *scanResult_;
    std::int64_t count = 0;
    // Items are counted after resolving the selection. A result with neither items nor nodes but a
    // positive size counts as 1, so 0 items and 500 bytes do not read as nothing found; in the
    // remaining case the selected leaves are counted.
    if (!r.items.empty()) {
        count = static_cast<std::int64_t>(resolveSelectedItems(r).items.size());
    } else if (r.rootNodes.empty() && r.totalSize > 0) {
        count = 1;
    } else {
        count = static_cast<std::int64_t>(selectedLeafNodeCount(r));
    }
    const std::int64_t size = selectedSize(r);
    SummaryLines lines =
        smartCareSummaryLines(id_, count, size, id_ == "junk" ? selectedTrash(r) : SelectedTrash{});
    // For clutter the first line counts groups instead of files, over all items of the result.
    // Subcategories starting with "s_" are left out: items in "a", "a" and "s_b" make one group.
    if (id_ == "clutter") {
        std::set<std::string> groups;
        for (const auto& item : r.items) {
            if (item.subCategory && item.subCategory->rfind("s_", 0) != 0)
                groups.insert(*item.subCategory);
        }
        lines.line1 =
            groups.empty()
                ? platform::L("smart_care.clutter.empty.summary", "No duplicate downloads")
                : platform::Lpf("smart_care.clutter.duplicate_group_count",
                                static_cast<std::int64_t>(groups.size()),
                                "%lld duplicate download group", "%lld duplicate download groups",
                                static_cast<std::int64_t>(groups.size()));
    }
    // Nothing visible would change, so observers are not disturbed.
    if (size == r.totalSize && lines.line1 == r.summaryLine1 && lines.line2 == r.summaryLine2)
        return;
    // Built aside, so that observers reading during the will-change signal still see the old
    // result in full.
    ScanEngineResult updated = r;
    updated.totalSize = size;
    updated.summaryLine1 = lines.line1;
    updated.summaryLine2 = lines.line2;
    objectWillChange_.send();
    scanResult_ = std::move(updated);
    // A finished status carries the two lines as its text and would otherwise keep the old ones;
    // other states are left alone.
    if (status_.is(ModuleStatus::Case::finished)) {
        status_ = ModuleStatus::finished(lines.line1 + "\n" + lines.line2);
    }
    objectDidChange_.noteChange();
}

// An empty set deselects every leaf. The nodes are changed in place before the summary is
// recomputed from them, and the wrapper sends a notice only if the size or a line differs.
void AnyScannerModule::applyEditedSelection(const std::set<std::string>& paths) {
    if (!scanResult_)
        return;
    for (const auto& root : scanResult_->rootNodes)
        applySelection(root, paths);
    refreshResultSummary();
}

}  // namespace brivane
