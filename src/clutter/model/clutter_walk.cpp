/*
 * Walks a scope's tree, hands each entry with its URL and status to the visitor, and turns the
 * visitor's answer into the walk's next step. A stack of folder URLs follows the walk's depth, so
 * an entry's URL is its folder's URL plus one name.
 */
#include "clutter/model/clutter_walk.h"

#include "platform/fs/folder_tree_walk.h"
#include "scan/filesystem_adapter.h"

namespace brivane {

bool isClutterPackageName(std::string_view name) {
    return isPackageFolderName(name);
}

platform::FolderTreeWalkResult walkClutterScope(const ClutterScanScope& scope,
                                                const ClutterWalkVisitor& visit) {
    const std::string& rootPath = scope.root.path();
    platform::FolderTreeWalkOptions options;
    options.skipHidden = true;
    options.sortedByName = true;
    // Each entry's URL, built on its folder's, which the walk's folder paths match.
    std::vector<platform::FileURL> folders{platform::FileURL(rootPath, true)};
    std::optional<FileStatus> status;
    return platform::walkFolderTree(
        rootPath, options, [&](const platform::FolderTreeEntry& entry) {
            // Cuts the stack back to the entry's own folder: after /r/a/x at depth 2, the entry
            // /r/b at depth 1 leaves just /r.
            folders.resize(entry.depth);
            status = entry.status ? std::optional(fileStatusFrom(*entry.status)) : std::nullopt;
            const bool isFolder = status && status->isDirectory;
            const platform::FileURL url =
                folders.back().appendingPathComponent(std::string(entry.name), isFolder);
            // Both are passed by reference and hold for this call alone; a visitor that keeps them
            // must copy them.
            const ClutterWalkAction action = visit({url, status});
            if (action == ClutterWalkAction::stop)
                return platform::FolderTreeAction::stop;
            // The visitor has already seen the entry, so a package, or a folder in a non-recursive
            // scope, is reported but not entered.
            if (action != ClutterWalkAction::proceed || !scope.recursive || !isFolder ||
                isClutterPackageName(entry.name))
                return platform::FolderTreeAction::skipDescendants;
            folders.push_back(url);
            return platform::FolderTreeAction::proceed;
        });
}

}  // namespace brivane
