/*
 * Builds one application record for each usable app manifest in the home folder's Steam library.
 * loadApplications picks the manifest files by name, and steamRecord reads each one, pulls out its
 * values with manifestValue and checks the install folder before making a model. A manifest that
 * fails a check yields no record and does not stop the others.
 */
#include "applications/vendors/steam_application_loader.h"

#include "applications/inventory/directory_entries.h"
#include "applications/vendors/vendor_loader_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/regex.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

constexpr std::string_view kSteamLoader = "steam";

// "key"<space>"value", the key in any letter case.
std::optional<std::string> manifestValue(const std::string& manifest, std::string_view key) {
    // The text is searched, not parsed, and the first match wins even if the key appears again
    // deeper in the manifest. A line holding "AppID" and "123" gives 123 for the key "appid". The
    // key goes into the pattern unescaped, so it must hold no regex characters.
    const platform::Regex pattern = platform::Regex::compile(
        "\"" + std::string(key) + "\"\\s+\"([^\"]*)\"", platform::RegexOptions::caseInsensitive);
    const auto match = pattern.firstMatch(manifest);
    if (!match)
        return std::nullopt;
    return match->group(manifest, 1);
}

std::optional<ApplicationModel> steamRecord(const std::string& manifestPath,
                                            const std::string& steamapps) {
    const auto manifest = readVendorFile(manifestPath);
    if (!manifest)
        return std::nullopt;
    const std::string appid = manifestValue(*manifest, "appid").value_or("");
    const std::string name = manifestValue(*manifest, "name").value_or("Unknown Steam Game");
    const std::string installdir = manifestValue(*manifest, "installdir").value_or("");
    if (appid.empty() || installdir.empty())
        return std::nullopt;
    // An absolute installdir is refused before joining, because "/common" + "/" + "/x" would
    // otherwise read as a path below the library. For "Game" the path tested is
    // steamapps/common/Game, while "../Game" is refused by confinedPath for its parent component.
    const std::string common = steamapps + "/common";
    // The manifest is the vendor's file, not ours: its folder must stay in the library.
    const auto folder =
        installdir.front() == '/' ? std::nullopt : confinedPath(common + "/" + installdir, common);
    if (!folder) {
        traceInvalidEntry(kSteamLoader, "installdirOutsideCommon", manifestPath);
        return std::nullopt;
    }
    // A manifest alone does not make a record. Unlike a refused path, an absent folder is passed
    // over without a trace.
    if (!platform::itemExists(*folder))
        return std::nullopt;
    ApplicationModel model = vendorApplicationModel("com.valvesoftware.steam." + appid, *folder);
    model.name = name;
    model.displayName = name;
    model.buildVersion = appid;
    model.vendor = "Valve / Steam";
    model.lastUsedDate = installFolderDate(*folder);
    model.bundleSize = installFolderSize(*folder);
    return model;
}

}  // namespace

std::vector<ApplicationModel> SteamApplicationLoader::loadApplications(
    const Progress& progress) const {
    const std::string steamapps = platform::homePath("Library/Application Support/Steam/steamapps");
    if (!platform::itemExists(steamapps))
        return {};
    std::vector<ApplicationModel> models;
    for (const DirectoryEntry& entry : listDirectoryEntries(steamapps)) {
        // Leaving the loop still returns the games found before the cancellation.
        if (isCurrentScanCancelled())
            break;
        if (entry.isDirectory || !entry.name.starts_with("appmanifest_") ||
            !entry.name.ends_with(".acf")) {
            continue;
        }
        if (progress)
            progress(entry.path);
        if (auto model = steamRecord(entry.path, steamapps))
            models.push_back(std::move(*model));
    }
    return models;
}

}  // namespace brivane
