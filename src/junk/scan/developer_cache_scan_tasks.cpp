/*
 * Turns fixed tables of cache folders into the candidate lists that the base task expands,
 * measures and reports. Each task keeps one root folder and, when its candidates are asked for,
 * passes that root, its own localized name as the category and a table of rows to a shared helper.
 * The file system is not touched here; whether a folder exists is found out later by the base
 * task's scan.
 */
#include "junk/scan/developer_cache_scan_tasks.h"

#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

// One table line. The suffix is appended directly to the root, so it has to begin with "/"; the
// options value is handed to ScanOptions as it stands.
struct CandidateRow {
    const char* suffix;
    const char* displayName;
    std::int64_t options;
};

std::vector<JunkDirectoryCandidate> candidatesFromRows(const std::string& folder,
                                                       const std::string& category,
                                                       const std::vector<CandidateRow>& rows) {
    // The root is escaped as literal text, so a folder such as "/Users/a[1]" is not read as a glob
    // pattern. The suffixes are added after the escaping and would be read as pattern text.
    const std::string prefix = literalPatternPrefix(folder);
    std::vector<JunkDirectoryCandidate> candidates;
    candidates.reserve(rows.size());
    for (const CandidateRow& row : rows) {
        // The values are positional and follow the field order of JunkDirectoryCandidate. The two
        // empty ones are the subcategory and the container, which then falls back to each folder's
        // parent; the final false keeps the knowledge base check in force.
        candidates.push_back({prefix + row.suffix, category, std::nullopt, row.displayName,
                              std::nullopt, ScanOptions(row.options), false});
    }
    return candidates;
}

}  // namespace

GradleCacheScanTask::GradleCacheScanTask(std::string gradleHome, FilesystemAdapter& adapter,
                                         std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget), gradleHome(std::move(gradleHome)) {}

std::string GradleCacheScanTask::name() const {
    return platform::L("junk.scan_task.gradle_cache.name", "Gradle Cache");
}

std::vector<JunkDirectoryCandidate> GradleCacheScanTask::candidates() const {
    // With "~/.gradle" as the root, the first row gives the candidate "~/.gradle/caches".
    return candidatesFromRows(gradleHome, name(),
                              {
                                  {"/caches", "Caches", 45},
                                  {"/daemon", "Daemon", 41},
                                  {"/native", "Native", 41},
                                  {"/notifications", "Notifications", 41},
                              });
}

DeveloperCachesScanTask::DeveloperCachesScanTask(std::string home, FilesystemAdapter& adapter,
                                                 std::chrono::milliseconds timeBudget)
    : JunkDirectoryCandidateTask(adapter, timeBudget), home(std::move(home)) {}

std::string DeveloperCachesScanTask::name() const {
    return platform::L("junk.scan_task.developer_caches.name", "Developer Caches");
}

std::vector<JunkDirectoryCandidate> DeveloperCachesScanTask::candidates() const {
    // The npm folders are separate rows, so the rest of ".npm" is not reported.
    return candidatesFromRows(home, name(),
                              {
                                  {"/.npm/_cacache", "npm _cacache", 41},
                                  {"/.npm/_npx", "npm _npx", 41},
                                  {"/.npm/_prebuilds", "npm _prebuilds", 41},
                                  {"/.npm/_logs", "npm _logs", 41},
                                  {"/.yarn/cache", "Yarn cache", 41},
                                  {"/.pnpm-store", "pnpm store", 41},
                                  {"/.cargo/registry", "Cargo registry", 41},
                                  {"/.cargo/git", "Cargo git", 41},
                                  {"/.ivy2/cache", "Ivy2 cache", 41},
                                  {"/.bun/install/cache", "Bun install cache", 41},
                              });
}

}  // namespace brivane
