// The walk every clutter task makes over its scope: the whole tree or only the root's
// direct entries, hidden entries left out, package insides never entered, symbolic
// links never followed, unreadable folders passed over and counted. Each folder's
// entries come in byte order of their names, so two walks of one tree see the same
// entries in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "clutter/model/clutter_scan_scope.h"
#include "clutter/model/file_status.h"
#include "platform/core/file_url.h"
#include "platform/fs/folder_walk_result.h"

namespace brivane {

struct ClutterWalkEntry {
    const platform::FileURL& url;
    // The entry's own status; none when it cannot be read.
    const std::optional<FileStatus>& status;
};

enum class ClutterWalkAction {
    proceed,          // go on, into the entry when it is a folder that may be entered
    skipDescendants,  // go on, but not into this folder
    stop,             // end the walk
};

using ClutterWalkVisitor = std::function<ClutterWalkAction(const ClutterWalkEntry&)>;

// Whether a folder name marks a package, whose contents a walk does not enter.
bool isClutterPackageName(std::string_view name);

// Visits the entries of the scope; a recursive scope visits folders before their
// contents, and returns the walk's result as it came (rootUnreadable, nothing visited,
// when the root could not be listed; the folders whose files are missing). The visitor
// may throw; the walk closes what it opened and lets the exception pass.
platform::FolderTreeWalkResult walkClutterScope(const ClutterScanScope& scope,
                                                const ClutterWalkVisitor& visit);

}  // namespace brivane
