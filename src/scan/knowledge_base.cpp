/*
 * Builds a store of path lists, pattern rules, cache rules, owner names and protected identifiers,
 * then answers questions from it. The constructor runs the loaders in turn: two read CSV rows into
 * shared path lists, one adds container folders found on disk and removes duplicates, and two lay
 * JSON manifests over built-in data. A missing or undecodable resource leaves its part at the
 * built-in or empty state. Protection checks compare several spellings of a path with a per-thread
 * set of prefixes, then ask the default predicate. The static helpers read application bundles or
 * return fixed tables and do not use the loaded state.
 */
#include "scan/knowledge_base.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/core/locations.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/app_cache_rule_paths.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// Lets `unique_ptr` close the directory on every way out of a function. A `unique_ptr` holding
// null does not call its deleter, so a failed `opendir` never leads to `closedir`.
struct FolderCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// `stat` follows links, so a link whose target is gone counts as absent. Any other failure, such
// as a parent folder that may not be searched, also gives false.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Names in a folder, sorted; a folder that cannot be listed gives none.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(path.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // `readdir` promises no order; sorting makes the lists built from these names come out the
    // same for the same folder contents.
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the first of each set of equal strings and the order of the rest: {a, b, a} becomes {a,
// b}. The comparison is exact, so two spellings of one folder both stay.
void removeDuplicates(std::vector<std::string>& paths) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    for (std::string& path : paths) {
        // `insert` copies the string into `seen` before it is moved on, so the move does not
        // disturb the set.
        if (seen.insert(path).second)
            unique.push_back(std::move(path));
    }
    paths = std::move(unique);
}

std::string qqMusicName() {
    // Application display name for QQ Music used in scan ownership and cache rules.
    return platform::L("applications.known_app.qq_music", "QQ Music");
}

std::string tencentVideoName() {
    // Application display name for Tencent Video used in scan ownership and cache rules.
    return platform::L("applications.known_app.tencent_video", "Tencent Video");
}

}  // namespace

const KnowledgeBase& KnowledgeBase::shared() {
    static const KnowledgeBase instance(platform::Bundle::main());
    return instance;
}

// The order matters: `homeDir` is set before any loader runs because row paths and container paths
// are built from it, and both CSV loaders run before `discoverContainers`, whose duplicate removal
// must see their paths as well as its own.
KnowledgeBase::KnowledgeBase(const platform::Bundle& bundle) : homeDir(platform::homeDirectory()) {
    loadScanItems(bundle);
    loadAppFiles(bundle);
    discoverContainers();
    loadAppCacheRules(bundle);
    loadProtectedBundleIDs(bundle);
}

// Several group types share one list; 10, 18 and 28, for instance, all end in `userCachePaths`.
// Null means that the type has no list, and callers must test for it before adding a path.
std::vector<std::string>* KnowledgeBase::pathListForGroupType(int groupType) {
    switch (groupType) {
        case 1:
        case 9:
            return &appSupportPaths;
        case 4:
            return &systemLaunchAgentPaths;
        case 5:
            return &systemLaunchDaemonPaths;
        case 8:
        case 14:
            return &preferencePaths;
        case 10:
        case 18:
        case 28:
            return &userCachePaths;
        case 11:
            return &userLaunchAgentPaths;
        case 20:
            return &systemLogPaths;
        case 21:
        case 25:
        case 26:
        case 27:
            return &userLogPaths;
        default:
            return nullptr;
    }
}

void KnowledgeBase::loadScanItems(const platform::Bundle& bundle) {
    const auto resource = bundle.resourcePath("scan_items", "csv");
    const auto text = resource ? readUtf8TextFile(*resource) : std::nullopt;
    if (!text)
        return;
    for (const std::string& line : splitResourceLines(*text)) {
        const std::vector<std::string> fields = splitResourceFields(line);
        // Index 3 is read below, so a row needs at least four fields; shorter rows are skipped
        // without stopping the load.
        if (fields.size() < 4)
            continue;
        const int groupType = parseResourceGroupType(fields[0]);
        // For a pattern row, field 2 holds the expression and field 1 is not used. The rule keeps
        // its group type even when `pathListForGroupType` has no list for it.
        if (isResourceRegexFlag(fields[3])) {
            platform::Regex pattern =
                platform::Regex::compile(fields[2], platform::RegexOptions::caseInsensitive);
            if (pattern.isValid())
                regexPatterns.push_back(RegexRule{std::move(pattern), groupType});
            // This applies to invalid patterns too: such a row is dropped and must not fall
            // through to be stored as a literal path.
            continue;
        }
        if (auto* list = pathListForGroupType(groupType))
            list->push_back(resourceRowPath(fields[1], fields[2], homeDir));
    }
}

void KnowledgeBase::loadAppFiles(const platform::Bundle& bundle) {
    const auto resource = bundle.resourcePath("app_files", "csv");
    const auto text = resource ? readUtf8TextFile(*resource) : std::nullopt;
    if (!text)
        return;
    for (const std::string& line : splitResourceLines(*text)) {
        const std::vector<std::string> fields = splitResourceFields(line);
        // These rows need a fifth field, the key they are stored under. Pattern rows are left out,
        // since the map holds literal paths.
        if (fields.size() < 5 || isResourceRegexFlag(fields[3]))
            continue;
        const int groupType = parseResourceGroupType(fields[0]);
        const std::string path = resourceRowPath(fields[1], fields[2], homeDir);
        // The path is stored under its key whatever its group type, and joins a shared list only
        // if the type has one. The key is trimmed but keeps its case, which is why `appFilePaths`
        // has a second, case-blind search.
        appFileMap[platform::trimmingWhitespace(fields[4])].push_back(path);
        if (auto* list = pathListForGroupType(groupType))
            list->push_back(path);
    }
}

// Adds the log folders of containers and the cache folders of group containers, which depend on
// what is present in the home folder and so cannot come from fixed rows. A container without the
// wanted subfolder adds nothing, and an unlistable parent folder yields no names.
void KnowledgeBase::discoverContainers() {
    const std::string containers = homeDir + "/Library/Containers";
    for (const std::string& name : folderEntries(containers)) {
        const std::string logs = containers + "/" + name + "/Data/Library/Logs";
        if (exists(logs))
            userLogPaths.push_back(logs);
    }
    const std::string groupContainers = homeDir + "/Library/Group Containers";
    for (const std::string& name : folderEntries(groupContainers)) {
        const std::string caches = groupContainers + "/" + name + "/Library/Caches";
        if (exists(caches))
            userCachePaths.push_back(caches);
    }
    // The CSV rows may already name a folder found above, or repeat one another. Only these three
    // lists are made unique; the launch agent, daemon, preference and support lists keep repeated
    // rows.
    removeDuplicates(userCachePaths);
    removeDuplicates(userLogPaths);
    removeDuplicates(systemLogPaths);
    // Runs over the whole list, so it also drops container roots that came from CSV rows, not just
    // those found here.
    std::erase_if(userCachePaths, [](const std::string& path) { return isContainerRoot(path); });
}

void KnowledgeBase::loadAppCacheRules(const platform::Bundle& bundle) {
    // The built-in data goes in first, so each early return below leaves a usable set of rules and
    // aliases in place.
    appCacheRules = builtInAppCacheRules();
    appCacheOwnerAliases = builtInAppCacheOwnerAliases();
    const auto resource = bundle.resourcePath("AppCacheRules", "json");
    const auto text = resource ? readUtf8TextFile(*resource) : std::nullopt;
    const auto manifest = text ? decodeAppCacheRulesManifest(*text) : std::nullopt;
    if (!manifest || (manifest->version != 1 && manifest->version != 2))
        return;

    // Accepted rules are gathered apart from `appCacheRules`, so that the built-in ones are
    // replaced only once at least one manifest rule has passed the checks.
    std::vector<AppCacheRule> rules;
    std::unordered_set<std::string> seenPaths;
    for (AppCacheRule& rule : manifest->candidateRules()) {
        if (platform::trimmingWhitespace(rule.name).empty() ||
            platform::trimmingWhitespace(rule.path).empty() || !isAllowedCacheRulePath(rule.path)) {
            continue;
        }
        // The key is the expanded, standardised path, so a path written with "~" and the same path
        // written in full count as one. The first such rule wins, and it keeps its path as it was
        // written.
        const std::string key = platform::standardizePath(platform::expandingTilde(rule.path));
        if (seenPaths.insert(key).second)
            rules.push_back(std::move(rule));
    }

    if (manifest->ownerAliases) {
        std::map<std::string, std::string> aliases;
        // When two entries share an identifier after trimming and lowercasing, the later one wins.
        // An entry with a blank identifier or name is ignored and cannot erase a built-in alias.
        for (const AppCacheOwnerAlias& alias : *manifest->ownerAliases) {
            const std::string key =
                platform::lowercased(platform::trimmingWhitespace(alias.identifier));
            const std::string name = platform::trimmingWhitespace(alias.name);
            if (!key.empty() && !name.empty())
                aliases[key] = name;
        }
        // Aliases are merged over the built-in ones key by key, unlike the rules, which are
        // replaced as a whole. This happens even if no manifest rule was accepted.
        for (auto& [key, name] : aliases)
            appCacheOwnerAliases[key] = std::move(name);
    }
    // An empty result, such as a manifest whose paths are all disallowed, leaves the built-in
    // rules in force.
    if (!rules.empty())
        appCacheRules = std::move(rules);
}

void KnowledgeBase::loadProtectedBundleIDs(const platform::Bundle& bundle) {
    protectedBundleIDs = builtInProtectedBundleIDs();
    const auto resource = bundle.resourcePath("kb_protected_bundle_ids", "json");
    const auto text = resource ? readUtf8TextFile(*resource) : std::nullopt;
    const auto manifest = text ? decodeProtectedBundleIDsManifest(*text) : std::nullopt;
    if (!manifest || manifest->version != 1)
        return;
    // The manifest can only add identifiers; it has no way to take a built-in one out.
    protectedBundleIDs.insert(manifest->ids.begin(), manifest->ids.end());
}

// An exact match wins before any case folding. Otherwise the map is walked in key order: with keys
// "Foo" and "foo", asking for "FOO" gives the paths of "Foo", because capitals sort first. The
// walk lowercases each key it passes, so a miss costs a pass over the whole map.
std::vector<std::string> KnowledgeBase::appFilePaths(std::string_view key) const {
    if (const auto found = appFileMap.find(std::string(key)); found != appFileMap.end())
        return found->second;
    const std::string lower = platform::lowercased(key);
    for (const auto& [candidate, paths] : appFileMap) {
        if (platform::lowercased(candidate) == lower)
            return paths;
    }
    return {};
}

// The system folders go through `systemPath`, while the personal ones hang off `homeDir`. The
// first group ends in "/" and the second does not; `matchablePrefixes` evens this out before
// comparing.
std::vector<std::string> KnowledgeBase::protectedPathPrefixes() const {
    std::vector<std::string> prefixes;
    for (const char* system :
         {"/System/", "/usr/", "/sbin/", "/bin/", "/private/var/db/", "/private/etc/",
          "/Library/Application Support/Apple/", "/Library/Apple/"}) {
        prefixes.push_back(platform::systemPath(system));
    }
    for (const char* personal :
         {"/Documents", "/Desktop", "/Pictures", "/Movies", "/Music", "/Library/Mail",
          "/Library/Photos", "/Library/Messages", "/Library/Keychains"}) {
        prefixes.push_back(homeDir + personal);
    }
    return prefixes;
}

// The prefixes in both normalisation forms, as folders without their trailing "/". They
// follow only the system root and the home folder, so each thread keeps the last set it
// worked out (a scan asks for every finding) and works it out again when either differs.
const std::vector<std::string>& KnowledgeBase::matchablePrefixes() const {
    struct Kept {
        std::string root;
        std::string home;
        bool made = false;
        std::vector<std::string> prefixes;
    };
    // Being per thread, the set needs no lock. It is shared by every `KnowledgeBase` used on the
    // thread, so the returned reference holds its contents only until a call there with another
    // root or home rebuilds it.
    thread_local Kept kept;
    std::string root = platform::systemRoot();
    // `made` tells a set that was worked out from the initial empty one, whose blank root and home
    // could otherwise match real values.
    if (kept.made && kept.root == root && kept.home == homeDir)
        return kept.prefixes;
    std::vector<std::string> prefixes = protectedPathPrefixes();
    // The count is taken before the loop appends, so added forms are not normalised again.
    // Indexing is needed because `push_back` may move the vector's storage and invalidate
    // iterators.
    const std::size_t count = prefixes.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (std::string composed = platform::normalizeNFC(prefixes[i]); composed != prefixes[i])
            prefixes.push_back(std::move(composed));
    }
    // A prefix names a folder: it covers that folder and what lies below it, never a
    // sibling whose name merely begins the same ("Mail" is not "Mail Downloads").
    for (std::string& prefix : prefixes) {
        // "/System/" becomes "/System", so the folder itself is matched too. The size test stops a
        // lone "/" from being cut down to an empty string.
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
    }
    kept = Kept{std::move(root), homeDir, true, std::move(prefixes)};
    return kept.prefixes;
}

bool KnowledgeBase::isProtectedPath(std::string_view path) const {
    // The file system here keeps names as written, so a name may arrive in either
    // normalisation form; a protection must hold for both. "/var/..." and "/etc/..."
    // are tested in their "/private" form too, which resolving links gives on systems
    // where those folders are links.
    std::vector<std::string> forms{std::string(path)};
    if (std::string composed = platform::normalizeNFC(path); composed != forms.front())
        forms.push_back(std::move(composed));
    // Marks where the given and composed forms end, giving one or two. The loop below can add a
    // "/private" form for each, so at most four are compared. For example, "/var/db/x" also
    // becomes "/private/var/db/x", which lies below the protected "/private/var/db" when the
    // system root adds nothing in front.
    const std::size_t written = forms.size();
    for (std::size_t i = 0; i < written; ++i) {
        if (std::string canonical = canonicalPrivatePath(forms[i]); canonical != forms[i])
            forms.push_back(std::move(canonical));
    }

    const std::vector<std::string>& prefixes = matchablePrefixes();
    for (const std::string& form : forms) {
        for (const std::string& prefix : prefixes) {
            if (platform::isPathAtOrBelow(form, prefix))
                return true;
        }
    }

    // Reached only when no prefix matched. The predicate sees just the first `written` forms, not
    // the added "/private" ones, and only an outright reject protects the path; other results
    // leave it unprotected.
    const KnowledgeBasePredicate& predicate = *KnowledgeBasePredicate::defaultInstance();
    for (std::size_t i = 0; i < written; ++i) {
        if (predicate.evaluate(platform::FileURL(forms[i])) == PredicateResult::reject)
            return true;
    }
    return false;
}

// Turns a read failure thrown as a standard exception into none, so one damaged nested bundle does
// not stop `collectAppBundleIDs` from going through the others.
std::optional<std::string> KnowledgeBase::bundleIdentifier(const platform::FileURL& appBundle) {
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(appBundle.appendingPathComponent("Contents")
                                               .appendingPathComponent("Info.plist")
                                               .path());
        return info.stringForKey("CFBundleIdentifier");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The application's own identifier comes first when it has one, then those of nested bundles, in
// the order of the folders listed and by sorted name within each. A bundle without an identifier
// is passed over.
std::vector<std::string> KnowledgeBase::collectAppBundleIDs(const platform::FileURL& appBundle) {
    std::vector<std::string> identifiers;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::optional<std::string>& identifier) {
        if (identifier && seen.insert(*identifier).second)
            identifiers.push_back(*identifier);
    };
    add(bundleIdentifier(appBundle));
    const platform::FileURL contents = appBundle.appendingPathComponent("Contents");
    for (const char* folder : {"Library/LoginItems", "PlugIns", "XPCServices", "Helpers"}) {
        const platform::FileURL parent = contents.appendingPathComponent(folder);
        for (const std::string& name : folderEntries(parent.path())) {
            const platform::FileURL nested = parent.appendingPathComponent(name);
            const std::string extension = nested.pathExtension();
            // Only direct children of the four folders are looked at, and the extension must match
            // in exactly this case.
            if (extension == "app" || extension == "appex" || extension == "xpc")
                add(bundleIdentifier(nested));
        }
    }
    return identifiers;
}

// The identifier is lowercased once, so each literal here must be lower case or it can never
// match. The first two tests take a whole family by prefix, whose final dot keeps out a longer
// vendor name that begins the same; the others need the full identifier.
std::optional<std::string> KnowledgeBase::vendorUpdaterName(std::string_view bundleIdentifier) {
    const std::string id = platform::lowercased(bundleIdentifier);
    const auto isOneOf = [&](std::initializer_list<std::string_view> list) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    if (id.starts_with("com.microsoft."))
        return "Microsoft AutoUpdate";
    if (id.starts_with("com.adobe."))
        return "Adobe Creative Cloud";
    if (isOneOf({"com.google.drive", "com.google.driveclient", "com.google.googleearthpro",
                 "com.google.android.studio"})) {
        return "Google Keystone";
    }
    if (isOneOf({"com.brave.browser", "com.brave.browser.beta", "com.brave.browser.nightly",
                 "com.vivaldi.vivaldi", "company.thebrowser.browser"})) {
        return "Chromium Component Updater";
    }
    if (id == "org.mozilla.thunderbird")
        return "Mozilla Updater";
    return std::nullopt;
}

// `loadAppCacheRules` takes these as they stand, without the allowed-path and duplicate checks
// that manifest rules go through, so a new entry must be right as written. The list is built on
// each call, and two of its names are looked up through `platform::L` each time.
std::vector<KnowledgeBase::AppCacheRule> KnowledgeBase::builtInAppCacheRules() {
    return {
        {"Spotify", std::nullopt, "~/Library/Application Support/Spotify/PersistentCache/Storage",
         "com.spotify.client", false},
        {"Adobe", std::nullopt, "~/Library/Application Support/Adobe/Common/Media Cache Files",
         std::nullopt, false},
        {qqMusicName(), std::nullopt,
         "~/Library/Containers/com.tencent.QQMusicMac/Data/Library/Application "
         "Support/QQMusicMac/iMusic",
         "com.tencent.QQMusicMac", false},
        {tencentVideoName(), std::nullopt,
         "~/Library/Containers/com.tencent.tenvideo/Data/Library/Application "
         "Support/Download/video",
         "com.tencent.tenvideo", false},
        {"Dropbox", std::nullopt, "~/.dropbox/cache", "com.getdropbox.dropbox", false},
    };
}

// Keys must be written in lower case: manifest identifiers are lowercased before they are merged,
// so a key with capitals would stay beside its replacement rather than be overridden. Several keys
// may lead to one name, as when an application and its helper share an owner.
std::map<std::string, std::string> KnowledgeBase::builtInAppCacheOwnerAliases() {
    // Application display name for WeChat used in scan ownership and cache rules.
    const std::string weChat = platform::L("applications.known_app.wechat", "WeChat");
    const std::string qqMusic = qqMusicName();
    const std::string tencentVideo = tencentVideoName();
    return {
        {"wetype", "WeType"},
        {"com.tencent.inputmethod.wetype", "WeType"},
        {"com.tencent.wetypesettings", "WeType"},
        {"com.tencent.xinwechat", weChat},
        {"com.tencent.xinwechat.wechatmacshare", weChat},
        {"com.tencent.xinwechat.wechatfileproviderextension", weChat},
        {"com.tencent.qqmusicmac", qqMusic},
        {"com.tencent.tenvideo", tencentVideo},
        {"ru.keepcoder.telegram", "Telegram"},
        {"6n38vws5bx.ru.keepcoder.telegram", "Telegram"},
        {"com.microsoft.vscode", "Visual Studio Code"},
        {"com.microsoft.vscode.shipit", "Visual Studio Code"},
        {"code", "Visual Studio Code"},
        {"com.microsoft.vscodeinsiders", "Visual Studio Code - Insiders"},
        {"com.microsoft.vscodeinsiders.shipit", "Visual Studio Code - Insiders"},
        {"code - insiders", "Visual Studio Code - Insiders"},
        {"cursor", "Cursor"},
        {"com.todesktop.230313mzl4w4u92", "Cursor"},
        {"org.llvm.clang", "clang"},
        {"org.llvm.clangd", "clang"},
        {"com.getdropbox.dropbox", "Dropbox"},
        {"com.spotify.client", "Spotify"},
        {"google", "Google"},
    };
}

// The set is made once and returned by reference; `loadProtectedBundleIDs` copies it before adding
// manifest identifiers, so the built-in set stays unchanged. Entries keep their mixed case and the
// set compares exactly, so an identifier must be given here in the spelling it will be looked up
// by.
const std::set<std::string>& KnowledgeBase::builtInProtectedBundleIDs() {
    static const std::set<std::string> identifiers = {
        "com.objective-see.lulu",
        "com.objective-see.blockblock",
        "com.crowdstrike.falcon.Agent",
        "com.norton.Sense",
        "com.malwarebytes.Malwarebytes",
        "com.bitdefender.bitdefenderappformac",
        "com.kaspersky.kav",
        "com.eset.endpointsecurity",
        "com.tunnelblick.tunnelblick",
        "com.wireguard.macos",
        "com.apple.dt.Xcode",
        "com.tencent.inputmethod.wetype",
        "com.sogou.inputmethod.sogou",
        "im.fcitx.inputmethod.Fcitx5",
        "com.logitech.manager.daemon",
        "com.razer.synapse3",
        "com.elgato.controlcenter",
        "com.apple.backupd",
        "com.getdropbox.dropbox",
        "com.google.drivefs",
        "com.microsoft.OneDrive",
        "com.brivane.mac",
    };
    return identifiers;
}

}  // namespace brivane
