// The junk scan task that finds code files of installed applications carrying a slice
// for the processor architecture this machine does not run. Each such file is one
// unselected finding whose size is what thinning it would give back.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "junk/binaries/universal_binary_macho_analyzer.h"
#include "scan/filesystem_adapter.h"
#include "scan/scan_task.h"

namespace brivane {

class UniversalBinaryScanTask : public ScanTask {
  public:
    static constexpr std::uint64_t kDefaultMinimumRemovableSize = 102'400;
    static constexpr std::chrono::seconds kFolderListingBudget{6};

    // No roots: "/Applications" (under the system root), then "~/Applications".
    UniversalBinaryScanTask(bool isResultAutoselectable = true,
                            std::uint64_t minimumRemovableSize = kDefaultMinimumRemovableSize,
                            std::vector<std::string> roots = {},
                            FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    bool isResultAutoselectable() const override { return isResultAutoselectable_; }
    // Throws CancellationError when the scan is cancelled.
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    // The findings of one application bundle.
    std::vector<ScanItem> scanApplication(const platform::FileURL& app,
                                          const std::string& displayName,
                                          UniversalBinaryArchitecture removed,
                                          const ScanProgress& progress);
    // The regular files of the bundle's code folders, each folder within its budget.
    std::vector<FilesystemFileSnapshot> bundleCodeFiles(const platform::FileURL& app);

    // A real ".app" folder (not a link), not this application, and not Apple's or an
    // excluded one by its identifier.
    static bool isThinningCandidateBundle(const platform::FileURL& entry);
    static std::string applicationDisplayName(const platform::FileURL& app);
    // The executable's name for the main executable, else "<parent folder>/<name>".
    static std::string binaryLabel(const platform::FileURL& file, const std::string& relativePath);
    // The identifiers never thinned: this application's own.
    static const std::set<std::string>& thinningExcludedBundleIdentifiers();

    const std::uint64_t minimumRemovableSize;

  private:
    bool isResultAutoselectable_;
    std::vector<std::string> roots_;
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
