// The caches of a few particular applications: the music player's, the file-sync
// client's and the App Store's download caches.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "junk/scan/junk_directory_candidate_scan.h"

namespace brivane {

class SpotifyCacheScanTask : public JunkDirectoryCandidateTask {
  public:
    explicit SpotifyCacheScanTask(std::string home,
                                  FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
                                  std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    std::string name() const override;
    // The four fixed folders, then one per entry of the persistent cache but "Storage".
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::string home;
};

class DropboxCacheScanTask : public JunkDirectoryCandidateTask {
  public:
    explicit DropboxCacheScanTask(std::string home,
                                  FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
                                  std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    std::string name() const override;
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::string home;
};

// Its folders are never judged by the knowledge base: neither in the candidate scan nor
// in the predicate stage.
class AppStoreDownloadsCacheScanTask : public JunkDirectoryCandidateTask {
  public:
    AppStoreDownloadsCacheScanTask(std::string home, std::optional<std::string> darwinCacheRoot,
                                   FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
                                   std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    std::string name() const override;
    std::vector<ScanItem> scanApplyingPredicates(const ScanProgress& progress,
                                                 const ScanPredicates& predicates) override;
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::string home;
    // None: derived from the temporary folder at each scan.
    std::optional<std::string> darwinCacheRoot;
};

}  // namespace brivane
