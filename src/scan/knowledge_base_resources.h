// Readers of the knowledge base's resources: the "|"-separated path lists
// (scan_items, app_files) and the two JSON manifests (application cache rules,
// protected bundle identifiers). They decide only what a line or a document says;
// the knowledge base decides what to do with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

// One cache folder of an application that may be offered for cleaning.
struct AppCacheRule {
    std::string name;
    std::optional<std::string> cacheName;
    std::string path;  // may begin with "~" and hold glob wildcards
    std::optional<std::string> bundleID;
    bool defaultSelected = false;
    bool operator==(const AppCacheRule&) const = default;
};

struct AppCacheOwnerAlias {
    std::string identifier;
    std::string name;
    bool operator==(const AppCacheOwnerAlias&) const = default;
};

struct AppCacheRuleLocation {
    std::optional<std::string> cacheName;
    std::string path;
    std::optional<std::string> bundleID;
    std::optional<bool> defaultSelected;
};

struct AppCacheRuleGroup {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> bundleID;
    bool defaultSelected = false;
    std::vector<AppCacheRuleLocation> locations;
};

struct AppCacheRulesManifest {
    std::int64_t version = 0;
    std::optional<std::vector<AppCacheRule>> rules;
    std::optional<std::vector<AppCacheRuleGroup>> groups;
    std::optional<std::vector<AppCacheOwnerAlias>> ownerAliases;

    // The rules, then one rule per location of each group, in order: the group's name,
    // the location's cache name and path, and the location's identifier and selection
    // falling back to the group's.
    std::vector<AppCacheRule> candidateRules() const;
};

struct ProtectedBundleIDsManifest {
    std::int64_t version = 0;
    std::vector<std::string> ids;
};

// Strict decoding, as the platform's JSON decoder does it: a required key that is
// missing or null, a value of the wrong type, or text that is not JSON gives no value.
// Unknown keys are ignored. The version is not judged here.
std::optional<AppCacheRulesManifest> decodeAppCacheRulesManifest(std::string_view json);
std::optional<ProtectedBundleIDsManifest> decodeProtectedBundleIDsManifest(std::string_view json);

// The whole file as UTF-8 text; no value when it cannot be read or is not UTF-8.
std::optional<std::string> readUtf8TextFile(const std::string& path);

// The text split at every line-end character (LF, CR, VT, FF, NEL, LS, PS), empty
// lines left out, so CR LF files read like LF files.
std::vector<std::string> splitResourceLines(std::string_view text);

// The fields of one line, split at "|" with nothing trimmed or unquoted.
std::vector<std::string> splitResourceFields(std::string_view line);

// A decimal integer with an optional sign and nothing around it; anything else, also
// a number out of range, gives -1.
int parseResourceGroupType(std::string_view field);

// Set only when the field, trimmed of white space and line ends, is exactly "true".
bool isResourceRegexFlag(std::string_view field);

// `base` with every "~" replaced by the home folder (a base not written with "~" is a
// system location, under the system root), then `relative` appended as one path
// component.
std::string resourceRowPath(std::string_view base, std::string_view relative,
                            const std::string& homeDir);

}  // namespace brivane
