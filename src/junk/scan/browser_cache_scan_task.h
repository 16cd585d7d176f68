// The cache folders of the common web browsers: for each browser its outermost existing
// cache folders, measured, one finding per non-empty folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class BrowserCacheScanTask : public ScanTask {
  public:
    struct BrowserTarget {
        std::string name;                // shown as it stands, not localized
        std::vector<std::string> paths;  // cache folders, "~" allowed
        std::string bundleID;

        bool operator==(const BrowserTarget&) const = default;
    };

    // The known browsers, built once.
    static const std::vector<BrowserTarget>& defaultBrowsers();
    // (paths, bundle identifier) of each default browser, in table order, for the
    // resolver that attributes paths below these folders to their browser.
    static std::vector<std::pair<std::vector<std::string>, std::string>> ownerPathEntries();

    explicit BrowserCacheScanTask(std::vector<BrowserTarget> browsers,
                                  FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // Standardised, shallowest first (ties in the file browser's order), without any
    // path that lies at or below one kept before it.
    static std::vector<std::string> outermostExistingPaths(const std::vector<std::string>& paths);

    std::vector<BrowserTarget> browsers;

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
