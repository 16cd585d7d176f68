// Shell-style path patterns ("*", "?", "[...]") expanded with the system glob. A pattern
// built from a folder the system or the user names (the home folder, the temporary
// folder) escapes that folder first, so characters in its name never act as wildcards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

// `text` with every character the glob treats specially ("*", "?", "[", "]" and "\")
// behind a backslash, so the result matches only `text` itself.
std::string escapeGlobPattern(std::string_view text);

// Whether the pattern holds a "*", "?" or "[" that is not escaped.
bool hasGlobWildcards(std::string_view pattern);

// The literal text of a pattern: every backslash escape taken back.
std::string unescapeGlobPattern(std::string_view pattern);

// The paths that match, in the order the folders list them (not sorted). There is no
// tilde expansion: callers put the home folder in front themselves, escaped. No match,
// an error and a pattern holding a NUL byte all give nothing.
std::vector<std::string> expandGlob(std::string_view pattern);

}  // namespace brivane::platform
