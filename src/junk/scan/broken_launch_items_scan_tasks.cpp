/*
 * Reports launch registrations whose program or required files are gone. One task reads the
 * property lists in its folders, extracts the program path and reports a list when nothing exists
 * at that path; the other checks startup item folders for a readable parameter list and an
 * executable. Both skip what the knowledge base rejects before they announce, read or measure it,
 * and both look for cancellation per root and per entry. A finding carries a size of at least 1.
 */
#include "junk/scan/broken_launch_items_scan_tasks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_contents.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

constexpr RemovalClassification kBrokenLaunchItem{
    RemovalContentClass::regenerableJunk, Recoverability::notApplicable,
    RemovalReason::brokenLoginItem, ClassificationConfidence::high};

// Links followed: a link whose target is gone counts as missing.
bool somethingExistsAt(const std::string& path) {
    // The search for a null character matters because c_str() ends at the first one: the system
    // would test a shortened path, and its existence would say nothing about the full one.
    struct stat status {};
    return !path.empty() && path.find('\0') == std::string::npos &&
           ::stat(path.c_str(), &status) == 0;
}

// None when the file does not read as a property list. One the system could not open for
// want of a descriptor is noted in the scan's record, so the task runs again.
std::optional<platform::PlistValue> readPlist(const std::string& path) {
    try {
        return platform::readPropertyListFile(path);
    } catch (const platform::FileReadError& error) {
        // EMFILE and ENFILE mean that the process or the whole system has run out of descriptors.
        // That is a passing shortage and says nothing about the file, so it is recorded apart from
        // files that are unreadable in themselves.
        if (error.reason() == platform::FileReadError::Reason::open &&
            (error.errorNumber() == EMFILE || error.errorNumber() == ENFILE))
            recordWalkEnd(platform::FolderTreeWalkEnd::outOfDescriptors);
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

BrokenLaunchdAgentsItemsScanTask::BrokenLaunchdAgentsItemsScanTask(
    std::vector<std::string> scanRoots)
    : scanRoots(std::move(scanRoots)) {}

std::vector<std::string> BrokenLaunchdAgentsItemsScanTask::defaultScanRoots() {
    return {"~/Library/LaunchAgents", platform::systemPath("/Library/LaunchAgents"),
            platform::systemPath("/Library/LaunchDaemons")};
}

std::string BrokenLaunchdAgentsItemsScanTask::name() const {
    return platform::L("junk.scan_task.broken_launchd_items.name", "Broken Launchd Items");
}

// A "Program" that is empty or not a string does not end the search: with "Program" set to "" and
// "ProgramArguments" set to ["/usr/bin/tool", "-x"], the result is "/usr/bin/tool".
std::optional<std::string> BrokenLaunchdAgentsItemsScanTask::launchdProgramPath(
    const platform::PlistDictionary& plist) {
    if (const auto program = plist.find("Program");
        program != plist.end() && program->second.isString() && !program->second.string().empty()) {
        return program->second.string();
    }
    const auto arguments = plist.find("ProgramArguments");
    if (arguments == plist.end())
        return std::nullopt;
    if (!arguments->second.isArray())
        return std::nullopt;
    const platform::PlistArray& list = arguments->second.array();
    // One element of another type rules out the whole array, even when the first is a string. An
    // empty array passes this test, so the next one must check for emptiness before it calls
    // front().
    if (!std::all_of(list.begin(), list.end(), [](const auto& v) { return v.isString(); }))
        return std::nullopt;
    if (list.empty() || list.front().string().empty())
        return std::nullopt;
    return list.front().string();
}

std::optional<std::string> BrokenLaunchdAgentsItemsScanTask::launchdLabel(
    const std::string& plistPath) {
    const auto plist = readPlist(plistPath);
    if (!plist)
        return std::nullopt;
    return plist->stringForKey("Label");
}

std::vector<ScanItem> BrokenLaunchdAgentsItemsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string category = name();
    std::vector<ScanItem> items;
    for (const std::string& root : scanRoots) {
        throwIfScanCancelled();
        const std::string container = platform::expandingTilde(root);
        // Decided from the root's text as it was given: a root that does not contain
        // "LaunchDaemons" is filed under "LaunchAgents".
        const std::string subCategory =
            root.find("LaunchDaemons") != std::string::npos ? "LaunchDaemons" : "LaunchAgents";
        for (const auto& entry : listFolderEntries(root)) {
            const platform::FileURL url(entry.path);
            if (url.pathExtension() != "plist")
                continue;
            throwIfScanCancelled();
            // Placed before the progress call and the read, so a rejected list is neither
            // announced nor opened.
            if (knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            if (progress)
                progress(entry.path);
            const auto plist = readPlist(entry.path);
            // A file that does not parse, or parses to something other than a dictionary, is
            // passed over: without a program path there is no sign that anything is missing.
            if (!plist || !plist->isDictionary())
                continue;
            const auto program = launchdProgramPath(plist->dictionary());
            if (!program)
                continue;
            // The tilde is expanded before the test for a leading slash, so "~/bin/tool" is judged
            // as a full path, while "tool" or "bin/tool" is left alone.
            const std::string programPath = platform::expandingTilde(*program);
            // Relative paths and bare command names are looked up by launchd; never judged.
            if (!programPath.starts_with("/"))
                continue;
            // From here on the path is absolute and nothing was found at it, which is the one
            // condition that makes a finding in this task.
            if (somethingExistsAt(programPath))
                continue;
            // An allocated size of 0 is raised to 1, so even an empty allocation gives a finding
            // with a positive size.
            ScanItem item =
                makeJunkItem(entry.path, false, std::max<std::int64_t>(allocatedFileSize(url), 1),
                             category, kBrokenLaunchItem);
            item.subCategory = subCategory;
            item.isDefaultSelected = isDefaultSelectablePath(entry.path);
            // Prefers the label inside the list, read from disk again, and falls back to the file
            // name without its extension: "com.example.tool.plist" is then shown as
            // "com.example.tool".
            item.displayName =
                launchdLabel(entry.path).value_or(url.deletingPathExtension().lastPathComponent());
            item.containerURL = platform::FileURL(container, true);
            items.push_back(std::move(item));
        }
    }
    return items;
}

BrokenStartupItemsScanTask::BrokenStartupItemsScanTask(std::vector<std::string> scanRoots,
                                                       FilesystemAdapter& adapter)
    : scanRoots(std::move(scanRoots)), adapter_(adapter) {}

std::vector<std::string> BrokenStartupItemsScanTask::defaultScanRoots() {
    return {platform::systemPath("/Library/StartupItems")};
}

std::string BrokenStartupItemsScanTask::name() const {
    return platform::L("junk.scan_task.broken_startup_items.name", "Broken StartupItems");
}

// The two existence tests come first and the parse last, so the list is read only when both files
// are there. The executable must bear the folder's name: "StartupItems/Foo" needs
// "StartupItems/Foo/Foo". Just its existence is tested, not whether it can run.
bool BrokenStartupItemsScanTask::isBrokenStartupItem(const std::string& folder) {
    const platform::FileURL url(folder, true);
    const std::string parameters = url.appendingPathComponent("StartupParameters.plist").path();
    if (!somethingExistsAt(parameters))
        return true;
    if (!somethingExistsAt(url.appendingPathComponent(url.lastPathComponent()).path()))
        return true;
    return !readPlist(parameters).has_value();
}

// Follows the same course as the launchd scan, but its entries are folders, so the size comes from
// measuring a tree instead of one file.
std::vector<ScanItem> BrokenStartupItemsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string category = name();
    std::vector<ScanItem> items;
    for (const std::string& root : scanRoots) {
        throwIfScanCancelled();
        const std::string container = platform::expandingTilde(root);
        for (const auto& entry : listFolderEntries(root)) {
            throwIfScanCancelled();
            // A startup item is a folder; loose files in the root are passed over and not taken
            // for broken items.
            if (!directoryExists(entry.path))
                continue;
            if (knowledgeBase.evaluate(platform::FileURL(entry.path, true)) ==
                PredicateResult::reject)
                continue;
            if (progress)
                progress(entry.path);
            // Decided before measuring, so that the walk through the folder's contents is spent
            // only on items that will be reported.
            if (!isBrokenStartupItem(entry.path))
                continue;
            const std::int64_t bytes =
                adapter_.measureSize(entry.path, ScanOptions(41), std::nullopt, progress).bytes;
            // Cancellation may arrive while the folder is being measured; asking again here keeps
            // a total from such a scan out of the findings.
            throwIfScanCancelled();
            ScanItem item = makeJunkItem(entry.path, true, std::max<std::int64_t>(bytes, 1),
                                         category, kBrokenLaunchItem);
            item.subCategory = "StartupItems";
            item.isDefaultSelected = isDefaultSelectablePath(entry.path);
            // No label is read here, since the parameter list may be the very thing that is
            // missing; the folder's name serves instead.
            item.displayName = item.url.lastPathComponent();
            item.containerURL = platform::FileURL(container, true);
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace brivane
