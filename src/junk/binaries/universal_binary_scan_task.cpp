/*
 * Walks the application folders, picks the bundles that may be thinned, and turns their code files
 * with enough bytes for the other architecture into unselected findings. A scan lists each root,
 * sorts it by name, filters the entries, and hands a surviving bundle to a per-application pass,
 * which gathers files from fixed code folders, drops shared ones and asks the Mach-O analyzer for
 * the removable bytes. Cancellation is checked between roots, entries and files and leaves as an
 * exception, so findings gathered up to then are lost with it.
 */
#include "junk/binaries/universal_binary_scan_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/fs/directory_listing.h"
#include "platform/plist/plist.h"
#include "platform/process/running_applications.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/cancellation_error.h"
#include "scan/file_size.h"
#include "scan/knowledge_base.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

constexpr const char* kCodeFolders[] = {"Contents/MacOS",   "Contents/Frameworks",
                                        "Contents/PlugIns", "Contents/XPCServices",
                                        "Contents/Helpers", "Contents/Library"};

// Throws rather than returning a flag, so a cancelled scan unwinds from inside nested loops
// without each level having to test a result.
void throwIfCancelled() {
    if (isCurrentScanCancelled())
        throw CancellationError();
}

std::string resolvedPath(const platform::FileURL& url) {
    return url.resolvingSymlinksInPath().path();
}

// The bundle this program runs from, if it runs from one.
const std::optional<std::string>& ownBundlePath() {
    // Worked out once, on first use; C++ runs a static's initialiser a single time even when
    // threads race for it. The bundle path is resolved as well as the executable's, so it can be
    // compared with the resolved path of a scanned entry.
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        const std::string executable =
            platform::FileURL(platform::currentProcessExecutablePath()).resolvingSymlinksInPath().path();
        const auto bundle = platform::outermostAppBundlePath(executable);
        if (!bundle)
            return std::nullopt;
        return resolvedPath(platform::FileURL(*bundle, true));
    }();
    return path;
}

// A property list that is missing or cannot be read becomes none, so the display name falls back
// to the folder's name and the scan goes on.
std::optional<platform::PlistValue> infoPlist(const platform::FileURL& app) {
    try {
        return platform::readPropertyListFile(app.path() + "/Contents/Info.plist");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string universalBinariesCategory() {
    return platform::L("junk.cleanup.category.universal_binaries.title", "Universal Binaries");
}

}  // namespace

UniversalBinaryScanTask::UniversalBinaryScanTask(bool isResultAutoselectable,
                                                 std::uint64_t minimumRemovableSize,
                                                 std::vector<std::string> roots,
                                                 FilesystemAdapter& adapter)
    : minimumRemovableSize(minimumRemovableSize),
      isResultAutoselectable_(isResultAutoselectable),
      roots_(std::move(roots)),
      adapter_(adapter) {}

std::string UniversalBinaryScanTask::name() const {
    return universalBinariesCategory();
}

const std::set<std::string>& UniversalBinaryScanTask::thinningExcludedBundleIdentifiers() {
    static const std::set<std::string> identifiers{"com.brivane.mac"};
    return identifiers;
}

bool UniversalBinaryScanTask::isThinningCandidateBundle(const platform::FileURL& entry) {
    if (platform::lowercased(entry.pathExtension()) != "app")
        return false;
    // lstat looks at the entry itself, so a link named like an application is refused even when it
    // points to a real bundle.
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Both sides are resolved, so this program's bundle is recognised even when the root is
    // reached through a link. Running from no bundle skips the test.
    if (ownBundlePath() && resolvedPath(entry) == *ownBundlePath())
        return false;
    const auto identifier = KnowledgeBase::bundleIdentifier(entry);
    // Without an identifier neither the prefix nor the exclusion list can match, so the bundle
    // stays a candidate.
    if (!identifier)
        return true;
    // The closing dot matters: "com.apple.example" is refused, while "com.applesauce.tool" passes
    // on to the exclusion list.
    if (identifier->starts_with("com.apple."))
        return false;
    return !thinningExcludedBundleIdentifiers().contains(*identifier);
}

std::string UniversalBinaryScanTask::applicationDisplayName(const platform::FileURL& app) {
    if (const auto info = infoPlist(app)) {
        // The first key with a non-empty value wins; an empty string counts as missing. With
        // neither, "Example.app" is shown as "Example".
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const auto value = info->stringForKey(key);
            if (value && !value->empty())
                return *value;
        }
    }
    return app.deletingPathExtension().lastPathComponent();
}

// "Contents/MacOS/Tool" gives "Tool" and "Contents/Frameworks/libA.dylib" gives
// "Frameworks/libA.dylib". A nested "Contents/Helpers/H.app/Contents/MacOS/H" has the parent
// "MacOS", which says nothing, so it gives "H".
std::string UniversalBinaryScanTask::binaryLabel(const platform::FileURL& file,
                                                 const std::string& relativePath) {
    const std::string fileName = file.lastPathComponent();
    if (relativePath.starts_with("Contents/MacOS/"))
        return fileName;
    const std::string parent = file.deletingLastPathComponent().lastPathComponent();
    if (!parent.empty() && parent != "MacOS" && parent != "/")
        return parent + "/" + fileName;
    return fileName;
}

std::vector<FilesystemFileSnapshot> UniversalBinaryScanTask::bundleCodeFiles(
    const platform::FileURL& app) {
    std::vector<FilesystemFileSnapshot> files;
    for (const char* folder : kCodeFolders) {
        const std::string path = app.path() + "/" + folder;
        // Set afresh for each folder, so a slow one uses up its own six seconds and not the time
        // of those after it.
        const ScanDeadline deadline = platform::monotonicNow() + kFolderListingBudget;
        if (!directoryExists(path))
            continue;
        auto listed = adapter_.listFiles(
            path, ScanOptions::skipHiddenFolders | ScanOptions::allocatedSize, deadline);
        files.insert(files.end(), std::make_move_iterator(listed.begin()),
                     std::make_move_iterator(listed.end()));
    }
    return files;
}

std::vector<ScanItem> UniversalBinaryScanTask::scanApplication(const platform::FileURL& app,
                                                               const std::string& displayName,
                                                               UniversalBinaryArchitecture removed,
                                                               const ScanProgress& progress) {
    std::vector<ScanItem> items;
    std::set<FileIdentity> identities;
    const std::string group = platform::L("junk.cleanup.category.system_junk.title", "System Junk");
    const std::string category = universalBinariesCategory();
    const std::string prefix = app.path() + "/";
    for (const FilesystemFileSnapshot& file : bundleCodeFiles(app)) {
        throwIfCancelled();
        // A file met again under another path has the same device and inode, and counting it twice
        // would overstate what thinning frees.
        if (!identities.insert({file.device, file.inode}).second)
            continue;
        // The thinner refuses a file with several hard links, so it is not offered here either.
        if (file.hardLinkCount > 1)
            continue;
        const platform::FileURL url(file.path);
        const auto removable = UniversalBinaryMachOAnalyzer::removableBytes(url, removed);
        // The minimum itself passes: at the default, 102,400 removable bytes make a finding and
        // 102,399 do not.
        if (!removable || *removable < minimumRemovableSize)
            continue;
        if (progress)
            progress(file.path);
        std::string relative = file.path;
        for (std::size_t at = relative.find(prefix); at != std::string::npos;
             at = relative.find(prefix, at)) {
            relative.erase(at, prefix.size());
        }
        ScanItem item;
        item.url = url;
        // The unsigned sum is capped at the largest signed 64-bit value, as a larger one would
        // turn negative in the cast.
        item.size = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*removable, std::numeric_limits<std::int64_t>::max()));
        item.group = group;
        item.category = category;
        item.subCategory = displayName;
        item.isDefaultSelected = false;
        item.predicateResult = PredicateResult::accept;
        item.displayName = binaryLabel(url, relative) + " \u00B7 " + std::string(rawValue(removed));
        item.containerURL = app;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ScanItem> UniversalBinaryScanTask::scan(const ScanProgress& progress) {
    // Asked once, so the bundles of one scan are all measured for the same architecture.
    const UniversalBinaryArchitecture removed = removedUniversalBinaryArchitecture();
    std::vector<std::string> roots = roots_;
    if (roots.empty())
        roots = {platform::systemPath("/Applications"), platform::homePath("Applications")};
    std::vector<ScanItem> items;
    std::set<std::string> seen;
    for (const std::string& root : roots) {
        throwIfCancelled();
        // A root that gives no listing counts as empty, and the scan moves on to the next one.
        auto entries =
            listFolderForScan(root, true).value_or(std::vector<platform::DirectoryListingEntry>{});
        // Findings follow the names without regard to case inside a root, while the roots keep
        // their given order. Names that compare equal stay in listing order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return platform::caseInsensitiveCompare(a.name, b.name) < 0;
        });
        for (const auto& entry : entries) {
            throwIfCancelled();
            const platform::FileURL url(entry.path, true);
            if (!isThinningCandidateBundle(url))
                continue;
            // Shared by all roots and keyed by resolved path, so a bundle reachable through two of
            // them is scanned just for the first.
            if (!seen.insert(resolvedPath(url)).second)
                continue;
            if (progress)
                progress(url.path());
            auto found = scanApplication(url, applicationDisplayName(url), removed, progress);
            items.insert(items.end(), std::make_move_iterator(found.begin()),
                         std::make_move_iterator(found.end()));
        }
    }
    return items;
}

}  // namespace brivane
