// What the system knows about places on disk: cleanable folders by kind, pattern
// rules for the same kinds, the files of given applications, application cache rules
// with their owners' names, bundle identifiers that must be left alone, and the path
// prefixes no removal may touch. Built from the bundle's resources merged with
// built-in data, so it works with none of them present.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/core/file_url.h"
#include "platform/text/regex.h"
#include "scan/knowledge_base_resources.h"

namespace brivane {

class KnowledgeBase {
  public:
    using AppCacheRule = brivane::AppCacheRule;
    using AppCacheOwnerAlias = brivane::AppCacheOwnerAlias;

    struct RegexRule {
        platform::Regex pattern;
        int groupType = -1;
    };

    // The process-wide instance, built from the main bundle on first use by a
    // thread-safe one-time initialiser and never changed afterwards.
    static const KnowledgeBase& shared();

    // Reads the resources of `bundle` (and lists the home folder's containers).
    explicit KnowledgeBase(const platform::Bundle& bundle);

    std::vector<std::string> userCachePaths;
    std::vector<std::string> userLogPaths;
    std::vector<std::string> systemLogPaths;
    std::vector<std::string> userLaunchAgentPaths;
    std::vector<std::string> systemLaunchAgentPaths;
    std::vector<std::string> systemLaunchDaemonPaths;
    std::vector<std::string> preferencePaths;
    std::vector<std::string> appSupportPaths;
    std::vector<std::string> containerPaths;  // nothing fills it
    std::vector<AppCacheRule> appCacheRules;
    // Lower-case identifier or folder name -> owner display name.
    std::map<std::string, std::string> appCacheOwnerAliases;
    std::vector<RegexRule> regexPatterns;
    std::map<std::string, std::vector<std::string>> appFileMap;
    std::string homeDir;
    std::set<std::string> protectedBundleIDs;

    // The paths stored under the key, else under the first key equal to it when both are
    // lowercased, else none.
    std::vector<std::string> appFilePaths(std::string_view key) const;

    // The 17 prefixes of system and personal folders no removal may touch.
    std::vector<std::string> protectedPathPrefixes() const;

    // A path that begins with a protected prefix, or that the shared default
    // knowledge-base predicate rejects.
    bool isProtectedPath(std::string_view path) const;

    // "CFBundleIdentifier" of the bundle's Contents/Info.plist; none on any failure.
    static std::optional<std::string> bundleIdentifier(const platform::FileURL& appBundle);
    // The application's identifier and those of its login items, plug-ins, XPC services
    // and helpers, without duplicates.
    static std::vector<std::string> collectAppBundleIDs(const platform::FileURL& appBundle);
    // The updater a vendor's applications are kept current by, if one is known.
    static std::optional<std::string> vendorUpdaterName(std::string_view bundleIdentifier);

    static std::vector<AppCacheRule> builtInAppCacheRules();
    static std::map<std::string, std::string> builtInAppCacheOwnerAliases();
    static const std::set<std::string>& builtInProtectedBundleIDs();

  private:
    const std::vector<std::string>& matchablePrefixes() const;
    void loadScanItems(const platform::Bundle& bundle);
    void loadAppFiles(const platform::Bundle& bundle);
    void discoverContainers();
    void loadAppCacheRules(const platform::Bundle& bundle);
    void loadProtectedBundleIDs(const platform::Bundle& bundle);
    std::vector<std::string>* pathListForGroupType(int groupType);
};

}  // namespace brivane
