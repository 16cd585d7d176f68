// The cache folders that applications built on the Electron framework keep in their
// support folder under the user's Application Support folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/file_url.h"
#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class ElectronAppsCacheScanTask : public ScanTask {
  public:
    static const std::vector<std::string>& cacheFolderNames();
    // Two-level paths, shown as their components joined with "/".
    static const std::vector<std::vector<std::string>>& nestedCachePaths();

    // Defaults: /Applications and ~/Applications; ~/Library/Application Support.
    explicit ElectronAppsCacheScanTask(
        std::optional<std::vector<platform::FileURL>> appSearchRoots = std::nullopt,
        std::optional<std::string> appSupportRoot = std::nullopt,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The names of the Electron applications directly in the search roots, in order
    // (an application in two roots is listed twice).
    std::vector<std::string> detectElectronApps() const;

    std::vector<platform::FileURL> appSearchRoots;
    std::string appSupportRoot;

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
