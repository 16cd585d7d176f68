// The installed add-ons outside application bundles: preference panes, audio plug-ins,
// Spotlight importers and internet plug-ins in fourteen fixed folders, system-wide and
// in the user's Library, each sized and dated.
#pragma once

#include <string>
#include <vector>

#include "applications/model/extension_item.h"
#include "scan/filesystem_adapter.h"

namespace brivane {

struct ExtensionFolder {
    ExtensionKind kind;
    std::string folder;  // expanded: under the system root, or the user's home
    bool isSystemLocation;
};

// The fourteen rows, system folder before the user's, expanded now.
std::vector<ExtensionFolder> extensionFolders();
// The lower-case file extensions accepted for a kind; none for `other`.
const std::vector<std::string>& extensionFileExtensions(ExtensionKind kind);

// In table order, each folder's items in listing order. Synchronous; never fails. Sizes
// come from the adapter (allocated sizes, package folders not entered, cached).
std::vector<ExtensionItem> scanExtensions(
    FilesystemAdapter& sizer = DefaultFilesystemAdapter::shared());

}  // namespace brivane
