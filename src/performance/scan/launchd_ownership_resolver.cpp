/*
 * Finds the application behind a launchd plist by asking four sources in turn: the owner-rules
 * resource, the bundle around a program it starts, well-known words in its label, and the
 * signature of a program. The first source that answers wins and sets the confidence. The rules
 * are loaded on first use and not changed afterwards, so later lookups only read them. The static
 * helpers turn labels and paths into names and do not use the rules, so they work without a
 * resolver.
 */
#include "performance/scan/launchd_ownership_resolver.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "performance/scan/launchd_paths.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/fs/app_bundle_path.h"
#include "platform/text/localization.h"
#include "platform/text/regex.h"
#include "platform/text/text.h"
#include "scan/knowledge_base_resources.h"

namespace brivane {

// One line of the owner-rules resource.
struct LaunchdOwnershipResolver::AppFileRule {
    int groupType = 0;
    std::string prefix;
    std::string value;
    // Tells which of the two members below the match uses: `pattern` when true, `literalPath` when
    // false.
    bool isRegex = false;
    std::string appName;
    // Compiled once at load; a pattern that does not compile makes the rule match nothing.
    std::optional<platform::Regex> pattern;
    // The joined path of a literal rule, on this system.
    std::string literalPath;

    // None for a line with too few fields or one of a group that is not about launch items; such
    // lines leave no rule behind.
    static std::optional<AppFileRule> init(std::string_view line);
};

namespace {

// Only the launch-item groups name owners of launchd plists: system agents (4), system
// daemons (5), user agents (11) and user daemons (12).
bool isLaunchItemGroup(int groupType) {
    return groupType == 4 || groupType == 5 || groupType == 11 || groupType == 12;
}

// `prefix` and `value` as two path components: one slash between them, none at the end.
std::string joinedPathComponents(std::string_view prefix, std::string_view value) {
    std::string joined;
    // Without a prefix the value is taken as it stands, leading slash included, so it may be a
    // whole path.
    if (prefix.empty()) {
        joined = std::string(value);
    } else {
        // The prefix "/Library/LaunchAgents/" and the value "/com.foo.plist" give
        // "/Library/LaunchAgents/com.foo.plist". The size test keeps a prefix of "/" from becoming
        // empty.
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.remove_suffix(1);
        while (value.starts_with('/'))
            value.remove_prefix(1);
        joined = std::string(prefix);
        if (!value.empty()) {
            // A root prefix already ends in the slash: "/" and "a" give "/a", not "//a".
            if (joined != "/")
                joined += '/';
            joined += value;
        }
    }
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    return joined;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    // `stat` follows links, so a link to a folder counts as one. A failed call, as for a missing
    // path, counts as no folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lastPathComponent(std::string_view path) {
    // "/Applications/Foo.app/" gives "Foo.app". The root stays "/", which the test below returns
    // whole because nothing follows its slash.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/")
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::optional<std::string> nonEmptyString(const platform::PlistValue* dictionary,
                                          std::string_view key) {
    // Null stands for a plist that was not read, so callers can pass it on without a test.
    if (dictionary == nullptr)
        return std::nullopt;
    auto text = dictionary->stringForKey(key);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// What an application bundle's Info.plist and its localized strings say about it.
struct AppBundleInfo {
    // Absent when Info.plist does not read; the bundle still opens, and its name can then come
    // from a strings table or the folder.
    std::optional<platform::PlistValue> info;
    // The first language table that could be read, or absent when none could. Tables are not
    // merged.
    std::optional<platform::PlistValue> localized;

    // None when nothing at the path can be a bundle.
    static std::optional<AppBundleInfo> open(const std::string& path) {
        if (!isDirectory(path))
            return std::nullopt;
        AppBundleInfo bundle;
        bundle.info = readDictionaryPlistFile(path + "/Contents/Info.plist");
        // The application speaks one language, so its bundles are read in English, the
        // development region standing in for bundles without an English table.
        std::vector<std::string> languages = {"en", "English"};
        // With the region "de" the order is en, English, de, Base. A bundle without a readable
        // Info.plist or region goes straight from English to Base.
        if (auto region =
                nonEmptyString(bundle.info ? &*bundle.info : nullptr, "CFBundleDevelopmentRegion"))
            languages.push_back(*region);
        languages.push_back("Base");
        for (const auto& language : languages) {
            bundle.localized = readDictionaryPlistFile(path + "/Contents/Resources/" + language +
                                                       ".lproj/InfoPlist.strings");
            // The search ends at the first table that reads, even if it holds no name; the name is
            // then looked for in Info.plist, not in the next language.
            if (bundle.localized)
                break;
        }
        return bundle;
    }

    // The pointers from both accessors lead into this object and are valid only while it lives.
    const platform::PlistValue* infoDictionary() const { return info ? &*info : nullptr; }
    const platform::PlistValue* localizedDictionary() const {
        return localized ? &*localized : nullptr;
    }
};

// The name the file system shows: an application folder without its hidden extension.
std::string fileSystemDisplayName(const std::string& path) {
    std::string name = lastPathComponent(path);
    // Drops the four characters of ".app", so "Foo.app" becomes "Foo". A file or a missing path
    // with such a name keeps the extension.
    if (platform::isAppBundleName(name) && isDirectory(path))
        name.resize(name.size() - 4);
    return name;
}

// The first character upper-cased, the rest as it was.
std::string capitalizingFirstCharacter(std::string_view piece) {
    if (piece.empty())
        return {};
    std::size_t length = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the loop takes in the whole first
    // character. For "é" that is two bytes; upper-casing the first alone would break the text.
    while (length < piece.size() && (static_cast<unsigned char>(piece[length]) & 0xC0) == 0x80)
        ++length;
    return platform::uppercased(piece.substr(0, length)) + std::string(piece.substr(length));
}

PerformanceOwnership withSigning(PerformanceOwnership owner,
                                 const std::optional<CodeSigningResolver::Info>& signing) {
    // Without signing information the owner comes back as it was.
    if (signing) {
        owner.teamIdentifier = signing->teamIdentifier;
        owner.developerName = signing->developerName;
    }
    return owner;
}

}  // namespace

std::optional<LaunchdOwnershipResolver::AppFileRule> LaunchdOwnershipResolver::AppFileRule::init(
    std::string_view line) {
    // The fields used are, in order, group, prefix, value, regex flag and application name.
    // Further fields are ignored.
    const std::vector<std::string> fields = splitResourceFields(line);
    if (fields.size() < 5)
        return std::nullopt;
    AppFileRule rule;
    rule.groupType = parseResourceGroupType(fields[0]);
    if (!isLaunchItemGroup(rule.groupType))
        return std::nullopt;
    rule.prefix = platform::expandingTilde(fields[1]);
    rule.value = fields[2];
    rule.isRegex = isResourceRegexFlag(fields[3]);
    rule.appName = platform::trimmingWhitespace(fields[4]);

    // The joined text is also what a regex rule compiles, so the prefix is part of the expression
    // and a slash at its end is trimmed as for a literal path.
    const std::string candidate = joinedPathComponents(rule.prefix, rule.value);
    if (rule.isRegex) {
        platform::Regex pattern =
            platform::Regex::compile(candidate, platform::RegexOptions::caseInsensitive);
        if (pattern.isValid())
            rule.pattern = std::move(pattern);
    } else {
        // The resource names system folders as they are on the machine.
        rule.literalPath = systemLocationOfNamedPath(candidate);
    }
    return rule;
}

const LaunchdOwnershipResolver& LaunchdOwnershipResolver::shared() {
    // Declared before the resolver that is given it: statics are destroyed in reverse order, so
    // the signing lookups outlive their user.
    static const CodeSigningResolver signing;
    static const LaunchdOwnershipResolver resolver(platform::Bundle::main(), signing);
    return resolver;
}

LaunchdOwnershipResolver::LaunchdOwnershipResolver(platform::Bundle bundle,
                                                   const CodeSigningResolver& signing)
    : bundle_(std::move(bundle)), signing_(signing) {}

// Defaulted here because destroying the rules needs the complete AppFileRule, which is defined
// above and not in the header.
LaunchdOwnershipResolver::~LaunchdOwnershipResolver() = default;

const std::vector<LaunchdOwnershipResolver::AppFileRule>& LaunchdOwnershipResolver::rules() const {
    // Threads that ask at the same time wait for the one that loads. The list is built aside and
    // assigned last, so if loading throws, `rules_` is untouched and the next call tries again.
    std::call_once(rulesLoaded_, [this] {
        auto rules = std::make_unique<std::vector<AppFileRule>>();
        const auto resource = bundle_.resourcePath("app_files", "csv");
        // A missing resource, or one that is not UTF-8 text, means no rules.
        if (const auto text = resource ? readUtf8TextFile(*resource) : std::nullopt) {
            for (const std::string& line : splitResourceLines(*text)) {
                if (auto rule = AppFileRule::init(line))
                    rules->push_back(std::move(*rule));
            }
        }
        rules_ = std::move(rules);
    });
    return *rules_;
}

std::optional<std::string> LaunchdOwnershipResolver::appName(std::string_view plistPath) const {
    // Rule prefixes had their tilde expanded at load, so the plist path needs the same before the
    // two can be compared.
    const std::string path = platform::expandingTilde(plistPath);
    for (const AppFileRule& rule : rules()) {
        // A literal rule needs the exact path, letter case included, while patterns were compiled
        // to ignore case. The first rule that matches wins, so the order of lines in the resource
        // matters.
        const bool matched =
            rule.isRegex ? rule.pattern && rule.pattern->search(path) : rule.literalPath == path;
        if (matched)
            return rule.appName;
    }
    return std::nullopt;
}

std::optional<std::string> LaunchdOwnershipResolver::appPath(std::string_view appName) {
    return platform::findAppBundle(platform::trimmingWhitespace(appName),
                                   {
                                       platform::systemPath("/Applications"),
                                       platform::systemPath("/System/Applications"),
                                       platform::homePath("Applications"),
                                   });
}

std::optional<std::string> LaunchdOwnershipResolver::appBundlePath(std::string_view path) {
    auto bundle = platform::outermostAppBundlePath(platform::expandingTilde(path));
    // A bundle path without a leading slash gets one: "Applications/Foo.app" becomes
    // "/Applications/Foo.app".
    if (bundle && !bundle->starts_with('/'))
        bundle->insert(bundle->begin(), '/');
    return bundle;
}

std::optional<std::string> LaunchdOwnershipResolver::bundleDisplayName(const std::string& path) {
    if (const auto bundle = AppBundleInfo::open(path)) {
        // The strings table is searched for both keys before Info.plist is, so a localized
        // "CFBundleName" wins over a "CFBundleDisplayName" from Info.plist.
        for (const auto* dictionary : {bundle->localizedDictionary(), bundle->infoDictionary()}) {
            for (const std::string_view key : {"CFBundleDisplayName", "CFBundleName"}) {
                if (auto name = nonEmptyString(dictionary, key))
                    return name;
            }
        }
    }
    // Also reached when the path is no folder, so a bundle that is gone still gets a name from its
    // path.
    std::string name = fileSystemDisplayName(path);
    if (name.empty())
        return std::nullopt;
    return name;
}

std::optional<std::string> LaunchdOwnershipResolver::vendorName(std::string_view name) {
    const std::string lower = platform::lowercased(name);
    struct Row {
        std::string_view needle;
        std::string_view vendor;
    };
    static constexpr std::array<Row, 8> kVendors = {{
        {"google", "Google"},
        {"microsoft", "Microsoft"},
        {"adobe", "Adobe"},
        {"dropbox", "Dropbox"},
        {"parallels", "Parallels"},
        {"oracle", "Oracle"},
        {"java", "Oracle"},
        {"intego", "Intego"},
    }};
    // The first row found anywhere in the name decides: a name with both "google" and "adobe" in
    // it gives Google.
    for (const Row& row : kVendors) {
        if (contains(lower, row.needle))
            return std::string(row.vendor);
    }
    return std::nullopt;
}

// The result is more than a title: ownerFromLabel searches the application folders for it, so
// changing a text here also changes which bundle and signature are found.
std::optional<std::string> LaunchdOwnershipResolver::serviceDisplayName(std::string_view label) {
    const std::string lower = platform::lowercased(label);
    if (contains(lower, "google") || contains(lower, "keystone"))
        return platform::L("launchd.vendor.google_update_service", "Google Update Service");
    if (contains(lower, "microsoft"))
        return platform::L("launchd.vendor.microsoft_autoupdate", "Microsoft AutoUpdate");
    if (contains(lower, "dropbox"))
        return "Dropbox";
    if (contains(lower, "adobe"))
        return "Adobe";
    if (contains(lower, "oracle") || contains(lower, "java"))
        return "Java";
    if (contains(lower, "parallels"))
        return "Parallels";
    if (contains(lower, "sunlogin") || contains(lower, "oray"))
        return platform::L("launchd.vendor.sunlogin", "Sunlogin Remote Control");
    return std::nullopt;
}

// Used for titles only, where it goes before the owner's name. The tests run from top to bottom
// and the first hit decides.
std::optional<std::string> LaunchdOwnershipResolver::vendorDisplayName(std::string_view label) {
    const std::string lower = platform::lowercased(label);
    const auto has = [&](std::string_view part) { return contains(lower, part); };
    if (has("sunlogin") || has("oray"))
        return platform::L("launchd.vendor.sunlogin", "Sunlogin Remote Control");
    // The dotted form finds the word as a whole piece inside a label, the other one at its start:
    // "com.sogouinput" matches only the second.
    if (has(".sogou.") || lower.starts_with("com.sogou"))
        return platform::L("launchd.vendor.sogou_input", "Sogou Input Method");
    if (has(".baidu.") || lower.starts_with("com.baidu"))
        return platform::L("launchd.vendor.baidu", "Baidu");
    if (has("tencent.wechat") || has(".weixin."))
        return platform::L("launchd.vendor.wechat", "WeChat");
    if (has("tencent.qq") || has(".tencentqq."))
        return "QQ";
    if (has("qihoo") || has("360safe"))
        return platform::L("launchd.vendor.qihoo_360", "360 Total Security");
    if (has("netease.youdao"))
        return platform::L("launchd.vendor.youdao_dictionary", "Youdao Dictionary");
    if (has("netease.cloudmusic"))
        return platform::L("launchd.vendor.netease_cloud_music", "NetEase Cloud Music");
    if (has("alipay") || has("alibaba.alipay"))
        return platform::L("launchd.vendor.alipay", "Alipay");
    if (has("dingtalk") || has("alibaba.dingtalk"))
        return platform::L("launchd.vendor.dingtalk", "DingTalk");
    return std::nullopt;
}

std::optional<std::string> LaunchdOwnershipResolver::fallbackDisplayName(std::string_view label) {
    std::string text = platform::trimmingWhitespace(label);
    if (text.empty())
        return std::nullopt;
    // "com.foo.agent.plist" loses its last six characters and ends up as "Foo Agent". The size is
    // tested on `text` itself because the suffix was looked for in a lower-cased copy.
    if (platform::lowercased(text).ends_with(".plist") && text.size() >= 6)
        text.resize(text.size() - 6);

    // Empty pieces are dropped, so two dots in a row do not put two spaces in the name.
    std::vector<std::string> pieces = platform::splitNonEmpty(text, '.');
    static constexpr std::array<std::string_view, 9> kDomainWords = {
        "com", "org", "net", "io", "co", "us", "app", "edu", "gov"};
    if (!pieces.empty()) {
        const std::string first = platform::lowercased(pieces.front());
        // Only the first piece is tested and only one is removed: "com.app.foo" gives "App Foo". A
        // label that is just "com" leaves no pieces and therefore no name.
        for (const std::string_view word : kDomainWords) {
            if (first == word) {
                pieces.erase(pieces.begin());
                break;
            }
        }
    }

    std::string name;
    for (const std::string& piece : pieces) {
        if (!name.empty())
            name += ' ';
        name += capitalizingFirstCharacter(piece);
    }
    name = platform::trimmingWhitespace(name);
    if (name.empty())
        return std::nullopt;
    return name;
}

std::string LaunchdOwnershipResolver::displayTitle(
    const LaunchdPlistInfo& info, const std::optional<PerformanceOwnership>& owner) {
    if (auto vendor = vendorDisplayName(info.label))
        return *vendor;
    if (owner)
        return owner->displayName;
    if (auto name = fallbackDisplayName(info.label))
        return *name;
    // Reached when the label gives no name, as with an empty one or just "com". The file name
    // keeps its extension, and the bare label, possibly empty, is the last resort.
    if (std::string file = lastPathComponent(info.plistPath); !file.empty())
        return file;
    return info.label;
}

std::optional<PerformanceOwnership> LaunchdOwnershipResolver::resolve(
    const LaunchdPlistInfo& info) const {
    // A match by rule or by label ends the search even when no application of that name is found;
    // the owner then has a name but no bundle path.
    if (auto owner = ownerFromRule(info))
        return owner;
    if (auto owner = ownerFromContainingApp(info))
        return owner;
    if (auto owner = ownerFromLabel(info))
        return owner;
    return ownerFromSignedProgram(info);
}

std::optional<PerformanceOwnership> LaunchdOwnershipResolver::ownerFromRule(
    const LaunchdPlistInfo& info) const {
    // Rules are matched against the place of the plist, not against its label or programs.
    const auto name = appName(info.plistPath);
    if (!name)
        return std::nullopt;
    return ownerOfNamedApp(*name, kOwnerRuleConfidence);
}

std::optional<PerformanceOwnership> LaunchdOwnershipResolver::ownerFromContainingApp(
    const LaunchdPlistInfo& info) const {
    // The first program that lies in a bundle decides, and later candidates are not looked at.
    for (const std::string& candidate : info.executableCandidates) {
        const auto bundlePath = appBundlePath(candidate);
        if (!bundlePath)
            continue;
        const std::string path = systemLocationOfNamedPath(*bundlePath);
        PerformanceOwnership owner;
        owner.appPath = path;
        owner.displayName = bundleDisplayName(path).value_or(lastPathComponent(path));
        // If the bundle cannot be opened the identifier stays absent, but the owner is still
        // returned with the name taken from its path.
        if (const auto bundle = AppBundleInfo::open(path))
            owner.bundleID = nonEmptyString(bundle->infoDictionary(), "CFBundleIdentifier");
        // The vendor is derived from the display name here, not from the signature, and is absent
        // for names outside the vendor table.
        owner.vendor = vendorName(owner.displayName);
        owner.confidence = kContainingAppConfidence;
        return withSigning(std::move(owner), signing_.info(path));
    }
    return std::nullopt;
}

std::optional<PerformanceOwnership> LaunchdOwnershipResolver::ownerFromLabel(
    const LaunchdPlistInfo& info) const {
    const auto name = serviceDisplayName(info.label);
    if (!name)
        return std::nullopt;
    return ownerOfNamedApp(*name, kWellKnownLabelConfidence);
}

PerformanceOwnership LaunchdOwnershipResolver::ownerOfNamedApp(const std::string& name,
                                                               double confidence) const {
    PerformanceOwnership owner;
    owner.displayName = name;
    // May be none; the owner is returned all the same, with the name, the confidence and any
    // vendor known from the name.
    owner.appPath = appPath(name);
    owner.vendor = vendorName(name);
    owner.confidence = confidence;
    if (owner.appPath)
        owner = withSigning(std::move(owner), signing_.info(*owner.appPath));
    return owner;
}

std::optional<PerformanceOwnership> LaunchdOwnershipResolver::ownerFromSignedProgram(
    const LaunchdPlistInfo& info) const {
    for (const std::string& candidate : info.executableCandidates) {
        const std::string path = systemLocationOfNamedPath(candidate);
        // A candidate that does not exist is passed over before its signature is asked for, and
        // one without signing information is passed over too, so a later program can still answer.
        if (!namedPathExists(path))
            continue;
        const auto signing = signing_.info(path);
        if (!signing)
            continue;
        PerformanceOwnership owner;
        // A signature tells who signed the program, not which application it belongs to. The name
        // therefore comes from the label, the developer serves as vendor, and `appPath` stays
        // unset.
        owner.displayName = fallbackDisplayName(info.label).value_or(info.label);
        owner.vendor = signing->developerName;
        owner.confidence = kSignedProgramConfidence;
        owner.teamIdentifier = signing->teamIdentifier;
        owner.developerName = signing->developerName;
        return owner;
    }
    return std::nullopt;
}

}  // namespace brivane
