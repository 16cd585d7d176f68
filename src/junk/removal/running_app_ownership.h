// Whether a running application owns a path: a component of the path that names a
// running application's bundle identifier (or begins with it, dot-separated), or the
// owning-application table. The removal asks for each item through a two-second cache
// of the running set; the prompt before a removal lists every owner afresh.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "shared/running_app_owner.h"

namespace brivane {

// This application's own identifier, which never counts as a running owner.
inline constexpr std::string_view kBrivaneBundleIdentifier = "com.brivane.mac";

struct RunningRegularApplication {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;

    bool operator==(const RunningRegularApplication&) const = default;
};

using RunningApplicationsSource = std::function<std::vector<RunningRegularApplication>()>;

// The current user's running applications, each once. Here an application is a
// program run from inside an application bundle ("<name>.app/Contents/..."): its
// identifier and name come from the outermost bundle's Info.plist. Other programs have
// no identifier and so can own nothing. This application itself is left out.
std::vector<RunningRegularApplication> runningRegularApplications();

// The owning-application table: the identifiers of the applications whose known
// folders lie at, above or below a path.
using OwningBundleIDsLookup = std::function<std::set<std::string>(std::string_view path)>;
// The table the live checks consult; none until the table's owner installs one.
void setOwningBundleIDsLookup(OwningBundleIDsLookup lookup);
std::set<std::string> owningBundleIDs(std::string_view path);

class RunningAppsSnapshot {
  public:
    static constexpr std::chrono::milliseconds kCacheLifetime{2000};

    explicit RunningAppsSnapshot(RunningApplicationsSource source = runningRegularApplications,
                                 std::chrono::nanoseconds cacheLifetime = kCacheLifetime);
    RunningAppsSnapshot(const RunningAppsSnapshot&) = delete;
    RunningAppsSnapshot& operator=(const RunningAppsSnapshot&) = delete;

    static RunningAppsSnapshot& shared();

    // The running applications' identifiers, listed again once the cached set is older
    // than the lifetime (by the monotonic clock). The first question always lists.
    std::set<std::string> runningBundleIDs();

  private:
    const RunningApplicationsSource source_;
    const std::chrono::nanoseconds cacheLifetime_;
    std::mutex mutex_;
    std::set<std::string> cached_;
    std::optional<platform::MonotonicTime> stamp_;
};

// The candidate itself when it is running, else its shortest dotted prefix that is;
// none for a candidate of fewer than two pieces or with a space.
std::optional<std::string> matchingRunningBundleID(std::string_view candidate,
                                                   const std::set<std::string>& running);
bool pathBelongsToRunningApp(std::string_view path, const std::set<std::string>& running,
                             const OwningBundleIDsLookup& owners = owningBundleIDs);
// The executor's live check, through the shared snapshot.
bool owningAppIsRunning(const platform::FileURL& url);

std::vector<RunningAppOwner> makeRunningAppOwners(const std::set<std::string>& bundleIDs,
                                                  const std::map<std::string, std::string>& names);
// Every running owner of every path, once each, sorted by name.
std::vector<RunningAppOwner> collectRunningAppOwners(
    const std::vector<std::string>& paths, const std::map<std::string, std::string>& names,
    const OwningBundleIDsLookup& owners = owningBundleIDs);
std::vector<RunningAppOwner> runningAppOwnersForPaths(
    const std::vector<std::string>& paths,
    const RunningApplicationsSource& source = runningRegularApplications);

}  // namespace brivane
