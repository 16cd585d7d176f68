// What a Smart Care module's detail shows, by the module's id, and the plain rules of the
// four bridges into the feature managers: each opening fills a private view model of the
// feature from the module's result, seeded with the module's current selection, and
// hands every later change of the selected set back to the module as paths.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "applications/engine/applications_report.h"
#include "helper/model/performance_optimization_report.h"
#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/core/uuid.h"
#include "scan/scan_engine_result.h"
#include "smartcare/any_scanner_module.h"

namespace brivane {

class JunkCleanupViewModel;

enum class SmartCareDetailRoute { junk, performance, applications, clutter, scanDetail };

// Exact ids: "junk", "performance", "apps", "clutter"; anything else is the generic screen.
SmartCareDetailRoute smartCareDetailRoute(std::string_view moduleID);

// The standardised paths of the selected leaves of every group of the result.
std::set<std::string> selectedLeafPaths(const ScanEngineResult& result);

// The write-backs start after the seed: each later value that differs from the last one
// seen is handed on once.
template <class Set>
class SmartCareSelectionFollower {
  public:
    void seed(Set current) { last_ = std::move(current); }
    bool isSeeded() const { return last_.has_value(); }
    // The value to write back, or none when the set is as it was (or not seeded yet).
    std::optional<Set> take(const Set& current) {
        if (!last_ || *last_ == current)
            return std::nullopt;
        last_ = current;
        return current;
    }

  private:
    std::optional<Set> last_;
};

// ---- junk --------------------------------------------------------------------------------

// The first category with items, systemJunk when none has one.
JunkCleanupManagerCategory smartCareJunkCategory(const JunkCleanupViewModel& model);
// The view model takes the module's nodes themselves (an empty result without one), in
// review, focused on smartCareJunkCategory.
void fillSmartCareJunkDetail(JunkCleanupViewModel& model, const AnyScannerModule& module);

// The junk detail refreshes the module's summary once: at the manager's close, or when
// the page goes without it.
class SmartCareSummaryRefresh {
  public:
    // True when this call refreshed.
    bool refresh(AnyScannerModule& module);
    bool didRefresh() const { return done_; }

  private:
    bool done_ = false;
};

// ---- performance -------------------------------------------------------------------------

struct SmartCarePerformanceDetail {
    // One maintenance task per item, in order, each on its own fresh id.
    static PerformanceOptimizationReport makeReportFromScanItems(const std::vector<ScanItem>& items,
                                                                 platform::WallTime now);
    // By the title's words, the localized capability titles first where they are not empty.
    static PerformanceTaskKind taskKind(std::string_view title);
    static std::string helpText(PerformanceTaskKind kind);
    // The tasks whose path is a selected leaf; without a tree, those selected by default.
    static std::set<platform::Uuid> seedSelection(const PerformanceOptimizationReport& report,
                                                  const ScanEngineResult& result);
    // The standardised target paths of the selected maintenance tasks.
    static std::set<std::string> selectedPaths(const PerformanceOptimizationReport& report,
                                               const std::set<platform::Uuid>& selected);
};

// ---- applications ------------------------------------------------------------------------

struct SmartCareApplicationsDetail {
    // The updates whose application is a selected leaf; without a tree, every update.
    static std::set<std::string> seedSelection(const ApplicationsReport& report,
                                               const ScanEngineResult& result);
    // The standardised bundle paths of the selected updates, each once.
    static std::set<std::string> selectedPaths(const ApplicationsReport& report,
                                               const std::set<std::string>& selectedUpdateIDs);
};

// ---- clutter -----------------------------------------------------------------------------

struct SmartCareClutterDetail {
    // The URLs of the items selected in the module (see selectedItems).
    static std::set<platform::FileURL> seedSelection(const ScanEngineResult& result);
    static std::set<std::string> selectedPaths(const std::set<platform::FileURL>& urls);
};

}  // namespace brivane
