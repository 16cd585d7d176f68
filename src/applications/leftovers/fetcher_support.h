// What the leftover fetchers share: turning candidate paths into resources, the names an
// application goes by, and the tests that keep paths built from an application's own
// metadata where they were meant to go.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applications/leftovers/fetcher_context.h"
#include "applications/model/app_resource.h"
#include "applications/model/application_model.h"
#include "platform/core/clock.h"

namespace brivane {

// A key shorter than this (after normalising) matches nothing by prefix or substring: a
// short name would claim other vendors' files.
inline constexpr std::size_t kMinimumMatchKeyLength = 3;

// The home folder itself, its Library, or one of the folders every Library holds
// (~/Library/Caches, /Library/Keychains, ...): never an application's own.
bool isStandardLibraryLocation(const std::string& path, const FetcherContext& context);

// The resource for an existing entry (a link is the link, even a dangling one): a fresh
// id, size 0 for a folder (measured later) or the file's allocated size (none for a
// link), privilege by group or path. Calls the
// context's progress with the path. None when nothing is there or the path is a
// standard Library location.
std::optional<AppResource> resourceForExistingPath(const std::string& path, AppResource::Kind kind,
                                                   ApplicationGroupType groupType,
                                                   AppResource::Source source,
                                                   const std::string& ownerBundleID,
                                                   const FetcherContext& context);

// resourceForExistingPath for each path in order (a leading "~" expanded), stopping
// when the calling thread's scan is cancelled.
std::vector<AppResource> makeResourcesForExistingPaths(
    const std::vector<std::string>& paths, AppResource::Kind kind, ApplicationGroupType groupType,
    AppResource::Source source, const std::string& ownerBundleID, const FetcherContext& context);

// The display name, the name when it differs, then the bundle's file name without its
// extension when new; no empty names.
std::vector<std::string> appNameCandidates(const ApplicationModel& application);

// `folder`/<the application's bundle identifier> followed by `suffix`, when the
// identifier has the reverse-DNS shape; none otherwise.
std::optional<std::string> bundleIDPath(const std::string& folder, const ApplicationModel& app,
                                        std::string_view suffix = {});

// In a folder other users may write to: the item must be the user's own and not a
// symbolic link.
bool isOwnedByUserAndNotALink(const std::string& path);

// Whole milliseconds since `start` on the monotonic clock, truncated.
std::int64_t wholeMillisecondsSince(platform::MonotonicTime start);

// home + relative.
std::string homeRelative(const FetcherContext& context, std::string_view relative);

}  // namespace brivane
