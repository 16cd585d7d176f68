/*
 * Builds resource records and decides whether a path needs privilege to change. It also translates
 * kinds and vendors between their enum values and stored names, gives kinds a localized title and
 * hashes resources and their sources. The name tables are tied to the enums by position. The
 * fetchers' make calls end here, where the group type and the path together set the privilege
 * mark.
 */
#include "applications/model/app_resource.h"

#include <array>
#include <utility>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"
#include "platform/text/localization.h"
#include "scan/scan_exclusions.h"

namespace brivane {

namespace {

// Position links a name to its kind, and kKindTexts has to keep the same order: crashLog, for
// instance, is entry 4 in both tables. A new kind needs a row at the same place in each. The names
// also feed the hash of a resource.
constexpr std::array<std::string_view, 24> kKindNames = {
    "binary",        "cache",          "preference",
    "log",           "crashLog",       "savedState",
    "container",     "groupContainer", "applicationSupport",
    "cookie",        "launchAgent",    "launchDaemon",
    "loginItem",     "dockEntry",      "helpFile",
    "savedDownload", "pluginEntry",    "scriptingAddition",
    "prefPane",      "audioPlugin",    "pdfService",
    "temp",          "receipt",        "other",
};

// One row of the title table: the localization key and the English text passed along with it.
struct KindText {
    std::string_view key;
    std::string_view english;
};

// In case order; the key holds the kind's name in snake case.
constexpr std::array<KindText, 24> kKindTexts = {{
    {"residual.resource_kind.binary.name", "App"},
    {"residual.resource_kind.cache.name", "Cache"},
    {"residual.resource_kind.preference.name", "Preferences"},
    {"residual.resource_kind.log.name", "Logs"},
    {"residual.resource_kind.crash_log.name", "Crash Reports"},
    {"residual.resource_kind.saved_state.name", "Saved State"},
    {"residual.resource_kind.container.name", "Sandbox Container"},
    {"residual.resource_kind.group_container.name", "Shared Container"},
    {"residual.resource_kind.application_support.name", "Application Support"},
    {"residual.resource_kind.cookie.name", "Cookies"},
    {"residual.resource_kind.launch_agent.name", "Launch Agents"},
    {"residual.resource_kind.launch_daemon.name", "Launch Daemons"},
    {"residual.resource_kind.login_item.name", "Login Items"},
    {"residual.resource_kind.dock_entry.name", "Dock Entries"},
    {"residual.resource_kind.help_file.name", "Help Files"},
    {"residual.resource_kind.saved_download.name", "Installers"},
    {"residual.resource_kind.plugin_entry.name", "Plug-ins"},
    {"residual.resource_kind.scripting_addition.name", "Scripting Additions"},
    {"residual.resource_kind.pref_pane.name", "Preference Panes"},
    {"residual.resource_kind.audio_plugin.name", "Audio Plug-ins"},
    {"residual.resource_kind.pdf_service.name", "PDF Services"},
    {"residual.resource_kind.temp.name", "Temporary Files"},
    {"residual.resource_kind.receipt.name", "Receipts"},
    {"residual.resource_kind.other.name", "Other"},
}};

constexpr std::array<std::string_view, 5> kVendorNames = {"steam", "blizzard", "jetBrainsToolbox",
                                                          "mobile", "audioPlugin"};

// Tested in this order; "/var/" is how this platform spells "/private/var/".
constexpr std::array<std::string_view, 7> kPrivilegedPrefixes = {
    "/System/",
    "/usr/",
    "/Library/LaunchDaemons/",
    "/Library/LaunchAgents/",
    "/Library/PrivilegedHelperTools/",
    "/private/var/",
    "/var/",
};

}  // namespace

// Compares the path as seen from the system root, so the prefixes also work when that root lies
// elsewhere; a path with no such form needs no privilege. For example,
// "/Library/LaunchDaemons/org.example.tool.plist" gives true and
// "/Library/QuickLook/Tool.qlgenerator" gives false. The prefixes end in a slash, so the folder
// "/Library/LaunchDaemons" itself doesn't match, nor does "/usrlocal".
bool pathRequiresPrivilege(std::string_view path) {
    const std::optional<std::string> seen = systemRootRelativePath(path);
    if (!seen)
        return false;
    for (const std::string_view prefix : kPrivilegedPrefixes) {
        if (std::string_view(*seen).starts_with(prefix))
            return true;
    }
    return false;
}

// Each call draws a new random id, so two resources made for the same path are still told apart by
// it. A caller may raise the privilege mark afterwards, as the plug-in and receipt fetchers do.
AppResource AppResource::make(platform::FileURL url, Kind kind, ApplicationGroupType groupType,
                              std::int64_t size, Source source,
                              std::optional<std::string> ownerBundleID) {
    AppResource resource;
    resource.id = platform::Uuid::random();
    // Has to come before the move of `url` below, which may leave its path empty. The `brivane::`
    // is needed because the data member of the same name would otherwise hide the function.
    resource.requiresPrivilege =
        brivane::requiresPrivilege(groupType) || pathRequiresPrivilege(url.path());
    resource.url = std::move(url);
    resource.kind = kind;
    resource.groupType = groupType;
    resource.size = size;
    resource.source = source;
    resource.ownerBundleID = std::move(ownerBundleID);
    return resource;
}

std::string_view rawValue(AppResource::Kind kind) {
    return platform::enumName(kKindNames, kind);
}

std::optional<AppResource::Kind> appResourceKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<AppResource::Kind>(kKindNames, raw);
}

std::string localizedName(AppResource::Kind kind) {
    // The kind is used directly as an index with no range check, so it has to be one of the 24
    // declared cases.
    const KindText& text = kKindTexts[static_cast<std::size_t>(kind)];
    return platform::L(text.key, text.english);
}

// True for the two kinds that stand for an entry in a system list, the Dock's or the login items'.
bool isRegistration(AppResource::Kind kind) {
    return kind == AppResource::Kind::dockEntry || kind == AppResource::Kind::loginItem;
}

std::string_view rawValue(AppResource::VendorKind vendor) {
    return platform::enumName(kVendorNames, vendor);
}

std::optional<AppResource::VendorKind> vendorKindFromRawValue(std::string_view raw) {
    return platform::enumFromName<AppResource::VendorKind>(kVendorNames, raw);
}

}  // namespace brivane

std::size_t std::hash<brivane::AppResource::Source>::operator()(
    const brivane::AppResource::Source& source) const noexcept {
    std::size_t seed = std::hash<int>{}(static_cast<int>(source.kind));
    // The vendor counts only for a vendorLoader source. In the other cases the field has no
    // meaning, so a value left in it doesn't change the hash.
    if (source.kind == brivane::AppResource::Source::Case::vendorLoader)
        brivane::model_hash::combine(
            seed, std::hash<std::string_view>{}(brivane::rawValue(source.vendor)));
    return seed;
}

// Mixes in the size and the privilege mark along with the id, so a resource must not be changed
// while it is a key in a hashed container: filling in a size of 0 after insertion would make it
// impossible to find. Remove it first and insert the measured copy.
std::size_t std::hash<brivane::AppResource>::operator()(
    const brivane::AppResource& resource) const noexcept {
    std::size_t seed = std::hash<brivane::platform::Uuid>{}(resource.id);
    brivane::model_hash::combine(seed, std::hash<std::string>{}(resource.url.path()));
    brivane::model_hash::combine(seed,
                                 std::hash<std::string_view>{}(brivane::rawValue(resource.kind)));
    brivane::model_hash::combine(seed,
                                 std::hash<std::int32_t>{}(brivane::rawValue(resource.groupType)));
    brivane::model_hash::combine(seed, std::hash<std::int64_t>{}(resource.size));
    brivane::model_hash::combine(seed, std::hash<brivane::AppResource::Source>{}(resource.source));
    brivane::model_hash::combine(seed, std::hash<bool>{}(resource.requiresPrivilege));
    brivane::model_hash::combine(seed,
                                 std::hash<std::optional<std::string>>{}(resource.ownerBundleID));
    return seed;
}
