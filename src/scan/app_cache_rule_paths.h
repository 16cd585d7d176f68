// The shapes of folders that really hold application caches. Cache rules that come
// from a resource are checked against them before they are accepted; the user-cache
// scan uses the location patterns the same way. Only the path text is looked at.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/regex.h"

namespace brivane {

const std::set<std::string>& appSupportRejectedFirstComponents();
const std::set<std::string>& appSupportRejectedComponents();
const std::set<std::string>& cacheFolderNames();
const std::set<std::string>& appSupportAllowedTails();

const std::vector<std::string>& cacheLocationRegexTexts();
// The cache-location patterns, compiled case-sensitively once. Search a tilde-expanded
// path with each; any match marks a cache location.
const std::vector<platform::Regex>& cacheLocationRegexes();
// Compiles each text case-sensitively; a text that does not compile is left out
// without a message.
std::vector<platform::Regex> compileCacheLocationRegexes(const std::vector<std::string>& texts);

// The home folder's ".dropbox/cache" or anything below it (both sides standardised).
bool isDropboxCachePath(std::string_view standardizedPath);

// Whether a cache rule's path (a leading "~" allowed) has the shape of a cache folder.
bool isAllowedCacheRulePath(std::string_view path);

}  // namespace brivane
