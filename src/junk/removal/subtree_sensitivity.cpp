/*
 * Walks the contents of a folder breadth-first and returns a verdict at the first descendant that
 * a protection test claims. A queue hands out one path at a time and lists a further folder only
 * when it has no path left, so a walk that stops early leaves the rest of the tree unread. Each
 * path goes through the same ordered tests, and a symbolic link that passes them is judged again
 * by its resolved target. The walk ends as sensitive, as truncated when the budget is spent, or
 * with a default verdict when the queue runs dry.
 */
#include "junk/removal/subtree_sensitivity.h"

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <system_error>

#include "scan/deletion_safety_guard.h"
#include "scan/knowledge_base.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_item.h"
#include "scan/scan_predicates.h"
#include "scan/user_content_landmines.h"

namespace brivane {

namespace {

namespace fs = std::filesystem;

// The first match wins, so the order of the tests decides which tag is reported for a path that
// several rules would claim. The item handed to the process predicate carries nothing but the URL.
std::optional<std::string> reasonTag(const platform::FileURL& url,
                                     const ProcessIgnorePredicate& processes) {
    ScanItem item;
    item.url = url;
    if (processes.evaluate(item) != PredicateResult::accept)
        return kSubtreeTagProcess;
    const std::string& path = url.path();
    if (UserContentLandmines::isLandmine(path))
        return kSubtreeTagLandmine;
    if (isExcludedFromScan(path))
        return kSubtreeTagReserved;
    if (KnowledgeBase::shared().isProtectedPath(path))
        return kSubtreeTagKnowledgeBase;
    return std::nullopt;
}

bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// With root "/a/b", the descendant "/a/b/c/d" gives "c/d". The added slash keeps "/a/bc" from
// counting as inside "/a/b"; a root of "/" already ends in one. A path that does not lie under the
// root once standardized falls back to its last component.
std::string relativeSubpath(const platform::FileURL& descendant, const std::string& root) {
    const std::string path = platform::standardizePath(descendant.path());
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.size() > prefix.size() && path.starts_with(prefix))
        return path.substr(prefix.size());
    return descendant.lastPathComponent();
}

// Breadth-first: every listed child waits to be examined; a child that is a real
// folder (not a link) also waits to be listed.
class DescendantQueue {
  public:
    explicit DescendantQueue(const platform::FileURL& root) { folders_.push_back(root.path()); }

    std::optional<platform::FileURL> next() {
        // A loop, because a listed folder may be empty or unreadable and add nothing; listing goes
        // on until a path is ready or no folder is left.
        while (ready_.empty()) {
            if (folders_.empty())
                return std::nullopt;
            const std::string folder = folders_.front();
            folders_.pop_front();
            list(folder);
        }
        platform::FileURL url(ready_.front());
        ready_.pop_front();
        return url;
    }

  private:
    void list(const std::string& folder) {
        std::error_code error;
        // A listing that fails part-way keeps what it gave so far.
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            const fs::directory_entry& entry = *it;
            const std::string child = entry.path().string();
            ready_.push_back(child);
            // Kept apart from the listing's own error: a child whose status cannot be read is
            // still examined, just not entered, and the loop over its siblings continues.
            std::error_code statusError;
            const fs::file_status status = entry.symlink_status(statusError);
            if (!statusError && fs::is_directory(status))
                folders_.push_back(child);
        }
    }

    std::deque<std::string> ready_;
    std::deque<std::string> folders_;
};

}  // namespace

JunkRemovalSubtreeVerdict evaluateSubtreeSensitivity(const platform::FileURL& root,
                                                     std::size_t nodeBudget) {
    const ProcessIgnorePredicate processes(false);
    const std::string rootPath = platform::standardizePath(root.path());
    DescendantQueue queue(root);
    std::size_t examined = 0;
    while (const std::optional<platform::FileURL> descendant = queue.next()) {
        ++examined;
        std::optional<std::string> tag = reasonTag(*descendant, processes);
        // A link already claimed by its own path keeps that tag. Otherwise the boundary test comes
        // before the target's tags, so a target outside is reported as an escape; one inside that
        // is a landmine gives "symlink-target-landmine".
        if (!tag && isSymbolicLink(descendant->path())) {
            const platform::FileURL target = descendant->resolvingSymlinksInPath();
            if (!DeletionSafetyGuard::isWithinSafeBoundary(target)) {
                tag = kSubtreeTagSymlinkEscape;
            } else if (const auto targetTag = reasonTag(target, processes)) {
                tag = std::string(kSubtreeTagSymlinkTargetPrefix) + *targetTag;
            }
        }
        if (tag) {
            JunkRemovalSubtreeVerdict verdict;
            verdict.sensitive = true;
            verdict.triggerReason = std::move(tag);
            verdict.triggerRelativeSubpath = relativeSubpath(*descendant, rootPath);
            return verdict;
        }
        // Checked after the tests, so the node that uses up the budget is still judged: with a
        // budget of 2, the second descendant can still make the verdict sensitive.
        if (examined >= nodeBudget) {
            JunkRemovalSubtreeVerdict verdict;
            verdict.truncated = true;
            return verdict;
        }
    }
    return {};
}

std::optional<std::string> subtreeReasonTag(const platform::FileURL& url) {
    return reasonTag(url, ProcessIgnorePredicate(false));
}

}  // namespace brivane
