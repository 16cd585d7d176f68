// The shared routine of the tasks that know in advance which cache folders they look
// for: each folder (or folder pattern) is expanded, checked, measured within a time
// budget and reported as one "System Junk" finding.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/filesystem_adapter.h"
#include "scan/scan_item.h"
#include "scan/scan_task.h"

namespace brivane {

// How long one folder's measurement may take.
inline constexpr std::chrono::milliseconds kJunkDirectoryTimeBudget{10000};

struct JunkDirectoryCandidate {
    // A folder path or a glob pattern whose literal text is escaped; may begin with "~".
    std::string path;
    std::string category;  // already localized
    std::optional<std::string> subCategory;
    std::string displayName;
    // The folder recorded as the items' container ("~" allowed); none: each folder's parent.
    std::optional<std::string> containerPath;
    ScanOptions options;
    // The knowledge base's protection is not consulted for this candidate's folders.
    bool bypassWhitelist = false;
};

// The existing paths a candidate path stands for (see expandGlobPattern).
std::vector<std::string> expandPathPattern(std::string_view path);

// The items in order, each path kept once (the first wins), paths compared after "."
// and ".." are resolved.
std::vector<ScanItem> uniqueItemsByStandardizedPath(std::vector<ScanItem> items);

// One item per existing, non-empty folder, in candidate order and then expansion order.
// A measurement the budget cuts short keeps the bytes counted so far and is marked
// partial. Throws CancellationError when the thread's scan token is cancelled, dropping
// everything found.
std::vector<ScanItem> scanJunkDirectoryCandidates(
    const std::vector<JunkDirectoryCandidate>& candidates, const ScanProgress& progress,
    std::chrono::milliseconds timeBudget = kJunkDirectoryTimeBudget,
    FilesystemAdapter& adapter = DefaultFilesystemAdapter::shared());

// A task whose findings are a fixed list of candidate folders, built afresh for each
// scan and handed to scanJunkDirectoryCandidates.
class JunkDirectoryCandidateTask : public ScanTask {
  public:
    std::vector<ScanItem> scan(const ScanProgress& progress) override;
    virtual std::vector<JunkDirectoryCandidate> candidates() const = 0;

  protected:
    JunkDirectoryCandidateTask(FilesystemAdapter& adapter, std::chrono::milliseconds timeBudget)
        : adapter_(adapter), timeBudget_(timeBudget) {}

    FilesystemAdapter& adapter_;

  private:
    std::chrono::milliseconds timeBudget_;
};

}  // namespace brivane
