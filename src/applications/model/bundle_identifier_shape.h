// What an application's own metadata may contribute to a path. Bundle identifiers and
// names come from the application's Info.plist, which anyone can write, so a path built
// from them must stay where it was meant to go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane {

// Labels of letters, digits, "_" and "-" joined by single dots, at least two of them:
// "com.example.App". Nothing else can reach outside a folder or name one of its parents.
bool hasReverseDNSShape(std::string_view bundleIdentifier);

// A name that can only stand for an item directly inside a folder: not empty, no "/",
// no NUL, not beginning with "." (so neither "." nor ".." nor a hidden item).
bool isPlainItemName(std::string_view name);

// `folder` + "/" + `name` when the name is plain; none otherwise.
std::optional<std::string> childPath(std::string_view folder, std::string_view name);

// The folders every account's Library holds (Caches, Preferences, Keychains, ...),
// compared without letter case: never an application's own folder.
bool isStandardLibraryFolderName(std::string_view name);

}  // namespace brivane
