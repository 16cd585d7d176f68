// Where application bundles lie: the ".app" folder a path runs through, and an
// application looked up by name in a list of folders. Callers decide innermost or
// outermost: a helper application inside another belongs to the outer one when a
// process is matched, to the inner one when its own login item is named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

// "<name>.app" with a non-empty name, the extension in lower case as written.
bool isAppBundleName(std::string_view component);

// The path up to its innermost (or outermost) component named like a bundle, the last
// component included; none when no component is. The text is taken as written, so
// callers standardise it first where "." or ".." may appear.
std::optional<std::string> innermostAppBundlePath(std::string_view path);
std::optional<std::string> outermostAppBundlePath(std::string_view path);

// "<appName>.app" (the extension added when missing) in the first of `folders` where
// anything exists under that name, links followed. None for an empty name or one that
// would reach outside the folders (a "/" in it).
std::optional<std::string> findAppBundle(std::string_view appName,
                                         const std::vector<std::string>& folders);

}  // namespace brivane::platform
