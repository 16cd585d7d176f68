// System-managed caches the operating system rebuilds by itself: the symbolication
// service's caches, and the subfolders of the per-user Darwin cache folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "junk/scan/junk_directory_candidate_scan.h"
#include "scan/scan_task.h"

namespace brivane {

// The knowledge base protects these folders by name, so it is skipped both in the
// candidate scan and in the predicate stage.
class CoreSymbolicationdCacheScanTask : public JunkDirectoryCandidateTask {
  public:
    // No patterns: the default list, with the Darwin cache folder's entry only when the
    // temporary folder gives one.
    explicit CoreSymbolicationdCacheScanTask(
        std::optional<std::vector<std::string>> patterns = std::nullopt,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
        std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    // Glob patterns with escaped literal text (system locations under the system root).
    static std::vector<std::string> defaultPatterns();

    std::string name() const override;
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override;
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::vector<std::string> patterns;
};

class DarwinUserCachesScanTask : public ScanTask {
  public:
    explicit DarwinUserCachesScanTask(
        std::optional<std::string> cacheRootOverride = std::nullopt,
        FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

    std::string name() const override;
    std::vector<ScanItem> scan(const ScanProgress& progress) override;

    std::optional<std::string> cacheRootOverride;

  private:
    FilesystemAdapter& adapter_;
};

}  // namespace brivane
