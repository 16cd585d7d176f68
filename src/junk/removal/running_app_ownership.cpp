/*
 * Decides whether running applications own given paths, by listing the user's processes, reducing
 * them to application bundles and matching their identifiers against path components and a
 * replaceable owner table. The live check for one path takes its running set from a shared,
 * mutex-guarded snapshot. The query for several paths calls its source directly and also carries
 * display names. Both then use the same prefix matching and, when one is installed, the same
 * table.
 */
#include "junk/removal/running_app_ownership.h"

#include <unistd.h>

#include <algorithm>

#include "platform/fs/app_bundle_path.h"
#include "platform/plist/plist.h"
#include "platform/process/running_applications.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// A function-local static is built on first use, so a table can be installed even while other
// files' statics are still being initialised.
std::mutex& lookupMutex() {
    static std::mutex mutex;
    return mutex;
}

OwningBundleIDsLookup& installedLookup() {
    static OwningBundleIDsLookup lookup;
    return lookup;
}

// Turning empty text into no value lets the name fallbacks go on to the next key and keeps an
// empty identifier out of the running set.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// The bundle's identifier and the name it shows, from its Info.plist.
RunningRegularApplication describeBundle(const std::string& bundlePath) {
    RunningRegularApplication application;
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(bundlePath + "/Contents/Info.plist");
        application.bundleIdentifier = nonEmpty(info.stringForKey("CFBundleIdentifier"));
        application.localizedName = nonEmpty(info.stringForKey("CFBundleDisplayName"));
        if (!application.localizedName)
            application.localizedName = nonEmpty(info.stringForKey("CFBundleName"));
    } catch (const std::exception&) {
        // A bundle without a readable Info.plist has no identifier.
    }
    if (!application.localizedName) {
        const std::string name = platform::FileURL(bundlePath).lastPathComponent();
        // Drops the four characters of ".app", so "Notes.app" shows as "Notes".
        application.localizedName = name.substr(0, name.size() - 4);
    }
    return application;
}

}  // namespace

std::vector<RunningRegularApplication> runningRegularApplications() {
    std::vector<RunningRegularApplication> applications;
    std::set<std::string> bundles;
    const uid_t user = ::getuid();
    for (const platform::RunningProcess& process : platform::runningProcesses()) {
        if (process.uid != user || !process.hasCommandLine || process.executablePath.empty())
            continue;
        const std::string executable = platform::standardizePath(process.executablePath);
        // Only the executable's folder is searched, so the program's own file name is never taken
        // for a bundle.
        const std::string folder = executable.substr(0, executable.rfind('/'));
        // A helper inside another application's bundle belongs to the outer one.
        const std::optional<std::string> bundle = platform::outermostAppBundlePath(folder);
        // The insert fails for a further process of a bundle already seen, so each Info.plist is
        // read once per listing.
        if (!bundle || !bundles.insert(*bundle).second)
            continue;
        RunningRegularApplication application = describeBundle(*bundle);
        // An application without an identifier compares unequal here and stays in the list;
        // callers that need an identifier skip it later.
        if (application.bundleIdentifier == kBrivaneBundleIdentifier)
            continue;
        applications.push_back(std::move(application));
    }
    return applications;
}

void setOwningBundleIDsLookup(OwningBundleIDsLookup lookup) {
    const std::lock_guard lock(lookupMutex());
    installedLookup() = std::move(lookup);
}

std::set<std::string> owningBundleIDs(std::string_view path) {
    OwningBundleIDsLookup lookup;
    {
        const std::lock_guard lock(lookupMutex());
        // The function is copied under the lock and called after its release, so a slow lookup
        // does not block others and may itself install a new table.
        lookup = installedLookup();
    }
    return lookup ? lookup(path) : std::set<std::string>{};
}

RunningAppsSnapshot::RunningAppsSnapshot(RunningApplicationsSource source,
                                         std::chrono::nanoseconds cacheLifetime)
    : source_(std::move(source)), cacheLifetime_(cacheLifetime) {}

RunningAppsSnapshot& RunningAppsSnapshot::shared() {
    static RunningAppsSnapshot snapshot;
    return snapshot;
}

std::set<std::string> RunningAppsSnapshot::runningBundleIDs() {
    {
        const std::lock_guard lock(mutex_);
        // No stamp means nothing has been stored yet, which differs from a stored empty set: that
        // one is served until it expires.
        if (stamp_ && platform::monotonicNow() - *stamp_ <= cacheLifetime_)
            return cached_;
    }
    // Listed outside the lock: two callers may both list, and the later store wins.
    std::set<std::string> identifiers;
    for (const RunningRegularApplication& application : source_()) {
        if (application.bundleIdentifier)
            identifiers.insert(*application.bundleIdentifier);
    }
    const std::lock_guard lock(mutex_);
    cached_ = identifiers;
    // Stamped after the listing, so the lifetime runs from the store. If the source throws, the
    // old set and stamp remain.
    stamp_ = platform::monotonicNow();
    return identifiers;
}

std::optional<std::string> matchingRunningBundleID(std::string_view candidate,
                                                   const std::set<std::string>& running) {
    const std::vector<std::string> pieces = platform::splitNonEmpty(candidate, '.');
    if (pieces.size() < 2 || candidate.find(' ') != std::string_view::npos)
        return std::nullopt;
    if (running.count(std::string(candidate)) != 0)
        return std::string(candidate);
    std::string prefix;
    // Stops before the last piece, as the whole candidate was tested above. With "com.example.app"
    // running, "com.example.app.plist" tries "com", then "com.example", then matches
    // "com.example.app". Whole pieces are compared, so "com.example.apple.plist" does not match.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0)
            prefix += '.';
        prefix += pieces[i];
        if (running.count(prefix) != 0)
            return prefix;
    }
    return std::nullopt;
}

bool pathBelongsToRunningApp(std::string_view path, const std::set<std::string>& running,
                             const OwningBundleIDsLookup& owners) {
    if (running.empty())
        return false;
    for (const std::string& component : platform::splitNonEmpty(path, '/')) {
        if (matchingRunningBundleID(component, running))
            return true;
    }
    if (!owners)
        return false;
    // Identifiers from the table must equal a running one exactly; the prefix rule is for path
    // components only.
    const std::set<std::string> owning = owners(path);
    return std::any_of(owning.begin(), owning.end(),
                       [&](const std::string& id) { return running.count(id) != 0; });
}

bool owningAppIsRunning(const platform::FileURL& url) {
    return pathBelongsToRunningApp(platform::standardizePath(url.path()),
                                   RunningAppsSnapshot::shared().runningBundleIDs());
}

std::vector<RunningAppOwner> makeRunningAppOwners(const std::set<std::string>& bundleIDs,
                                                  const std::map<std::string, std::string>& names) {
    std::vector<RunningAppOwner> owners;
    for (const std::string& id : bundleIDs) {
        const auto name = names.find(id);
        owners.push_back(RunningAppOwner{id, name != names.end() ? name->second : id});
    }
    return owners;
}

std::vector<RunningAppOwner> collectRunningAppOwners(
    const std::vector<std::string>& paths, const std::map<std::string, std::string>& names,
    const OwningBundleIDsLookup& owners) {
    // The map's keys serve as the running set, so an application missing from it cannot be
    // reported.
    if (names.empty())
        return {};
    std::set<std::string> running;
    for (const auto& entry : names)
        running.insert(entry.first);
    std::set<std::string> found;
    for (const std::string& path : paths) {
        for (const std::string& component : platform::splitNonEmpty(path, '/')) {
            if (auto match = matchingRunningBundleID(component, running))
                found.insert(*match);
        }
        if (!owners)
            continue;
        for (const std::string& id : owners(path)) {
            if (running.count(id) != 0)
                found.insert(id);
        }
    }
    std::vector<RunningAppOwner> result = makeRunningAppOwners(found, names);
    sortRunningAppOwnersByName(result);
    return result;
}

std::vector<RunningAppOwner> runningAppOwnersForPaths(const std::vector<std::string>& paths,
                                                      const RunningApplicationsSource& source) {
    std::map<std::string, std::string> names;
    for (const RunningRegularApplication& application : source()) {
        if (!application.bundleIdentifier)
            continue;
        // If two bundles share an identifier, the one listed later gives the name.
        names[*application.bundleIdentifier] =
            application.localizedName.value_or(*application.bundleIdentifier);
    }
    return collectRunningAppOwners(paths, names);
}

}  // namespace brivane
