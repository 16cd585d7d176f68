// The walk every clutter task makes over its scope: the whole tree or only the root's
// direct entries, hidden entries left out, package insides never entered, symbolic
// links never followed, unreadable folders passed over. Each folder's entries come in
// byte order of their names, so two walks of one tree see the same entries in the
// same order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "clutter/model/clutter_scan_scope.h"
#include "clutter/model/file_status.h"
#include "platform/core/file_url.h"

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

struct ClutterWalkResult {
    // False, nothing visited, when the root could not be listed.
    bool listed = false;
    // Folders the walk would have entered but could not read: their files are missing.
    std::int64_t unreadableFolders = 0;

    explicit operator bool() const { return listed; }
};

// Visits the entries of the scope; a recursive scope visits folders before their
// contents. The visitor may throw; the walk closes what it opened and lets the
// exception pass.
ClutterWalkResult walkClutterScope(const ClutterScanScope& scope, const ClutterWalkVisitor& visit);

}  // namespace brivane
