// The download and build caches of developer tools, which the tools re-create on
// demand: the Gradle home's caches, and the package managers' caches in the home
// folder (npm, Yarn, pnpm, Cargo, Ivy, Bun).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "junk/scan/junk_directory_candidate_scan.h"

namespace brivane {

class GradleCacheScanTask : public JunkDirectoryCandidateTask {
  public:
    // `gradleHome` may begin with "~"; the rest of it is taken literally.
    explicit GradleCacheScanTask(std::string gradleHome,
                                 FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
                                 std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    std::string name() const override;
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::string gradleHome;
};

class DeveloperCachesScanTask : public JunkDirectoryCandidateTask {
  public:
    // `home` is the user's home folder, absolute.
    explicit DeveloperCachesScanTask(
        std::string home, FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared(),
        std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget);

    std::string name() const override;
    std::vector<JunkDirectoryCandidate> candidates() const override;

    std::string home;
};

}  // namespace brivane
