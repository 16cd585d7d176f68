// Runs the clutter tasks of one profile over one scope: duplicate downloads, large and
// old files, exact duplicates and similar images for the clutter screens; the exact
// duplicates of the Downloads folder for Smart Care. Protected findings are dropped and
// the rest converted into clutter items, largest first.
#pragma once

#include <string>
#include <vector>

#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/files/large_old_files_scan_task.h"
#include "clutter/images/similar_images_scan_task.h"
#include "clutter/model/clutter_cancellation_token.h"
#include "clutter/model/clutter_file_item.h"
#include "clutter/model/clutter_scan_scope.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"

namespace brivane {

// The tasks' limits and time budgets; the defaults are the product's.
struct ClutterScanLimits {
    ExactDuplicatesLimits exactDuplicates;
    SimilarImagesLimits similarImages;
    std::vector<LAOFTier> largeOldTiers = LAOFTier::defaultTiers();
};

class ClutterScanEngine : public ScanEngine {
  public:
    explicit ClutterScanEngine(ClutterScanLimits limits = {});

    // "Clutter".
    std::string name() const override;

    // Blocks until the run is over. Throws CancellationError when the token, or the
    // calling thread's scan token, is cancelled, and any other error a task throws.
    // `progress` is called from the tasks' threads, several at once.
    ClutterScanOutput run(ClutterScanProfile profile, const ClutterScanScope& scope,
                          const ClutterCancellationTokenPtr& token,
                          const ScanProgress& progress) const;

    // The Smart Care profile over the home scope, as a findings tree.
    ScanEngineResult scan(const ScanProgress& progress) override;

    // The download extensions the standalone profile lists on their own.
    static const std::set<std::string>& standaloneDownloadExtensions();

  private:
    const ClutterScanLimits limits_;
};

}  // namespace brivane
