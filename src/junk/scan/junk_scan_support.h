// What the junk scan tasks share: the group they file into, the default-selection
// rule, the per-user Darwin cache folder, the cancellation check, path patterns and
// the predicate pass of the tasks the knowledge base must not judge.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/directory_listing.h"
#include "scan/filesystem_adapter.h"
#include "scan/removal_classification.h"
#include "scan/scan_item.h"
#include "scan/scan_task.h"

namespace brivane {

// "System Junk", the group of most junk findings.
std::string systemJunkGroupName();

// A path is selected by default unless it is excluded from scans or looks like user
// content. Findings that fail the rule are still reported, unselected.
bool isDefaultSelectablePath(std::string_view path);

// The sibling "C" of a per-user temporary folder ".../T" or ".../T/"; none for any other
// temporary folder (this platform's "/tmp" among them).
std::optional<std::string> darwinUserCacheFolder(std::string_view temporaryFolder);
// The same for the temporary folder the platform gives this process.
std::optional<std::string> darwinUserCacheFolder();

// Throws CancellationError when the calling thread's scan token is cancelled.
void throwIfScanCancelled();

// The paths a pattern stands for. A leading "~" is the home folder (escaped); the rest
// is a glob pattern whose literal text is escaped (platform::escapeGlobPattern). Without
// wildcards the path alone comes back when something exists there (links followed);
// with them, the matches in the order the glob gives. Never fails.
std::vector<std::string> expandGlobPattern(std::string_view pattern);

// Reports the folder to `progress`, measures it without a deadline (the walker's paths
// passed on to `progress`) and throws CancellationError when the scan was cancelled
// meanwhile, since a cancelled walk returns a short count.
std::int64_t measureJunkFolder(FilesystemAdapter& adapter, const std::string& path,
                               const ScanProgress& progress, ScanOptions options = ScanOptions(41));

// measureJunkFolder of each folder, several at once (each on a thread holding the
// scan's token), the counts in the folders' order; a walk that ran short of descriptors
// beside the others is walked again alone after them.
std::vector<std::int64_t> measureJunkFolders(FilesystemAdapter& adapter,
                                             const std::vector<std::string>& paths,
                                             const ScanProgress& progress,
                                             ScanOptions options = ScanOptions(41));

// measureJunkFolder for a folder (links followed); for anything else, reported the same
// way, its allocated size (0 unless it is a regular file). `isFolder` receives which.
std::int64_t measureJunkEntry(FilesystemAdapter& adapter, const std::string& path,
                              const ScanProgress& progress, bool& isFolder,
                              ScanOptions options = ScanOptions(41));

// The direct entries of an existing folder ("~" expanded), in listing order; nothing
// when it is missing, not a folder or cannot be listed (then noted in the calling
// thread's scan record).
std::vector<platform::DirectoryListingEntry> listFolderEntries(std::string_view folder,
                                                               bool skipHidden = true);

// A folder given as a literal path, ready to have pattern text appended: a leading "~"
// stays for expandGlobPattern, everything else is escaped.
std::string literalPatternPrefix(std::string_view folder);

// The standard predicate pass without the knowledge base: for tasks whose folders the
// knowledge base protects by name but which are theirs to report.
std::vector<ScanItem> applyPredicatesSkippingKnowledgeBase(std::vector<ScanItem> items,
                                                           const ScanPredicates& predicates);

// The classification most junk findings carry: regenerable, rebuilt by the system.
RemovalClassification regenerableJunkClassification(RemovalReason reason);

// A finding with the fields every junk task fills the same way: the group, accept,
// no privileged removal; the caller sets the rest.
ScanItem makeJunkItem(const std::string& path, bool isDirectory, std::int64_t size,
                      std::string category, RemovalClassification classification);

}  // namespace brivane
