// Helpers shared by the launchd readers: where a path that a plist names lies on this
// system, whether anything is there, and reading a plist whose top level is a dictionary.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/plist_value.h"

namespace brivane {

// A program path read from a plist, as a path on this system: "~" expanded, and an
// absolute path outside the home folder placed under the system root (a path already
// under it is left alone). With the root "/" only the tilde changes anything.
std::string systemLocationOfNamedPath(std::string_view path);

// Anything exists at the path, following links (a dangling link does not count).
bool namedPathExists(const std::string& path);

// The property list in the file at `path` when it reads and its top level is a
// dictionary; none otherwise. Never throws.
std::optional<platform::PlistValue> readDictionaryPlistFile(const std::string& path);

}  // namespace brivane
