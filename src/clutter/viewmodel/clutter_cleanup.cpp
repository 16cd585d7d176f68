/*
 * Moves one clutter finding to the Trash or records why it stays. The identity read by
 * readClutterFileIdentity at the start of the removal goes to trashClutterItem, which checks
 * protection, compares the file again, honours the dry run and only then calls the mover. The
 * resulting outcomes are what failedCount and removedCount tally.
 */
#include "clutter/viewmodel/clutter_cleanup.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/text/localization.h"
#include "scan/execution_mode.h"
#include "scan/file_size.h"
#include "scan/scan_exclusions.h"

namespace brivane {

int ClutterCleanupPresentation::failedCount() const {
    return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                          [](const Outcome& o) { return !o.success; }));
}

// Counted as the rest, so the two tallies add up to outcomes.size(): 5 outcomes with 2 failed give
// 3.
int ClutterCleanupPresentation::removedCount() const {
    return static_cast<int>(outcomes.size()) - failedCount();
}

std::optional<ClutterFileIdentity> readClutterFileIdentity(const platform::FileURL& url) {
    struct stat status {};
    // lstat, not stat: stat would describe a link's target, and recheckRefusal would miss a link
    // put in the file's place. Any failure gives none, not just a missing file.
    if (::lstat(url.path().c_str(), &status) != 0)
        return std::nullopt;
    ClutterFileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.byteSize = status.st_size;
    identity.allocatedSize = allocatedFileSize(status);
    identity.isSymbolicLink = S_ISLNK(status.st_mode);
    return identity;
}

namespace {

bool isProtected(const platform::FileURL& url) {
    return isProtectedContent(url) || matchesProtectedPathRegex(url.path());
}

// Why the file may not be moved now; none when it is still the one the scan found.
std::optional<std::string> recheckRefusal(const ClutterFileItem& item,
                                          const std::optional<ClutterFileIdentity>& expected,
                                          const platform::FileURL& scopeRoot) {
    const std::optional<ClutterFileIdentity> now = readClutterFileIdentity(item.url);
    // Later lines dereference both, and trashClutterItem reads expected again for the mover, so an
    // empty one has to end here.
    if (!expected || !now) {
        return platform::L("clutter.cleanup.error.missing",
                           "The file is no longer where the scan found it.");
    }
    if (now->isSymbolicLink || expected->isSymbolicLink) {
        return platform::L("clutter.cleanup.error.link",
                           "The file was replaced by a link and was left in place.");
    }
    // The scan measured either the bytes on disk or the length; one must still agree.
    const bool sizeAsScanned =
        expected->allocatedSize == item.size || expected->byteSize == item.size;
    // With item.size 5000, a file of length 5000 that takes 8192 bytes on disk passes. Had it
    // grown to 6000 between scan and start, now and expected would agree but neither size would
    // match.
    if (!(*now == *expected) || !sizeAsScanned) {
        return platform::L("clutter.cleanup.error.changed",
                           "The file changed since the scan and was left in place.");
    }
    // lstat reports only on the last path component, so a parent folder turned into a link shows
    // up here. The root is resolved too, or a scope reached through a link would not match its own
    // files.
    const auto resolved = item.url.resolvingSymlinksInPathStrictly();
    const auto root = scopeRoot.resolvingSymlinksInPathStrictly();
    if (!resolved || !root || !platform::isPathAtOrBelow(resolved->path(), root->path())) {
        return platform::L("clutter.cleanup.error.outside_scope",
                           "The file no longer lies in the scanned folder and was left in place.");
    }
    return std::nullopt;
}

}  // namespace

ClutterCleanupPresentation::Outcome trashClutterItem(
    const ClutterFileItem& item, const std::optional<ClutterFileIdentity>& expected,
    const platform::FileURL& scopeRoot, const ClutterTrashMover& mover) {
    // Filled before the first check, so a refused item still has a name, folder and size to show.
    ClutterCleanupPresentation::Outcome outcome;
    outcome.id = item.url;
    outcome.name = item.url.lastPathComponent();
    outcome.parentDisplayName = item.parentDisplayName();
    outcome.size = item.size;
    if (isProtected(item.url)) {
        outcome.error = std::string(kClutterProtectedSkipText);
        return outcome;
    }
    if (auto refusal = recheckRefusal(item, expected, scopeRoot)) {
        outcome.error = std::move(refusal);
        return outcome;
    }
    if (isDryRun()) {
        outcome.success = true;
        return outcome;
    }
    // A throwing mover, or an empty one (std::bad_function_call), becomes this item's failure.
    try {
        // The move itself takes the file only while it is still the one checked here.
        const platform::TrashResult result =
            mover(item.url.path(), platform::ExpectedEntry{expected->device, expected->inode});
        if (result.succeeded()) {
            outcome.success = true;
        } else {
            outcome.error = result.error;
        }
    } catch (const std::exception& error) {
        outcome.error = std::string(error.what());
    }
    return outcome;
}

}  // namespace brivane
