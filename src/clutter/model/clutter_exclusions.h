// The places every clutter task stays out of: the system's folders, the user's Library
// and Trash, developer caches and package stores, version-control and build folders,
// and bundles whose insides are not the user's loose files.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/file_url.h"

namespace brivane {

// 21 folders below the home folder, then 6 system folders.
const std::vector<std::string>& clutterExcludedPathPrefixes();
// Folder names skipped at any level, compared exactly.
const std::set<std::string, std::less<>>& clutterSkippedDirectoryNames();
// Lower-case extensions of bundles, united with the protected bundle extensions.
const std::set<std::string>& clutterSkippedPackageExtensions();

// Works on the path text alone; reads nothing from the disk.
bool isExcludedFromClutterScan(const platform::FileURL& url);

}  // namespace brivane
