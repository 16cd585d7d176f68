/*
 * Reads the Battle.net configuration file and makes an application record for each listed game
 * that is still on disk. The file is parsed as JSON, the object holding the games is looked up in
 * two places, and each entry's install path is checked before the disk is touched at that path. A
 * missing or malformed file gives an empty list, while a bad entry costs only that entry.
 */
#include "applications/vendors/blizzard_application_loader.h"

#include "applications/vendors/vendor_loader_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

namespace {

constexpr std::string_view kLoader = "blizzard";

// Makes a readable name from a key: "wow_classic_era" becomes "Wow Classic Era". Empty pieces are
// dropped, so doubled underscores add no extra spaces and each piece has a first letter to raise.
std::string prettifiedProductKey(std::string_view key) {
    std::string name;
    for (const std::string& piece : platform::splitNonEmpty(key, '_')) {
        if (!name.empty())
            name += ' ';
        const std::string lowered = platform::lowercased(piece);
        name += platform::uppercased(lowered.substr(0, 1)) + lowered.substr(1);
    }
    return name;
}

// An install path names an absolute folder by design; it has to be one of the
// applications folders' own.
std::optional<std::string> confinedInstallPath(const std::string& path) {
    // The system folder is tried before the user's own, and the first one that contains the path
    // decides.
    for (const std::string& root :
         {platform::systemPath("/Applications"), platform::expandingTilde("~/Applications")}) {
        if (auto confined = confinedPath(path, root))
            return confined;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ApplicationModel> BlizzardApplicationLoader::loadApplications(
    const Progress& progress) const {
    const std::string configuration =
        platform::homePath("Library/Application Support/Battle.net/Battle.net.config");
    const auto text = readVendorFile(configuration);
    if (!text)
        return {};
    platform::Json root;
    try {
        root = platform::parseJson(*text);
    } catch (const platform::JsonError&) {
        // Malformed JSON is treated like a missing file, so the exception does not leave this
        // loader.
        return {};
    }
    if (!root.is_object())
        return {};
    if (progress)
        progress(configuration);

    // Starts as an empty object so that the loop below does nothing when neither place holds
    // games. "Games" wins whenever it is an object, even an empty one; only otherwise is
    // "GameLaunchHelper" inside "Client" read.
    platform::Json games = platform::Json::object();
    if (const auto found = root.find("Games"); found != root.end() && found->is_object()) {
        games = *found;
    } else if (const auto client = root.find("Client");
               client != root.end() && client->is_object()) {
        if (const auto helper = client->find("GameLaunchHelper");
            helper != client->end() && helper->is_object()) {
            games = *helper;
        }
    }

    std::vector<ApplicationModel> models;
    for (const auto& [key, game] : games.items()) {
        // Stops the loop but keeps the games already collected.
        if (isCurrentScanCancelled())
            break;
        if (!game.is_object())
            continue;
        const std::string installPath =
            platform::optionalString(game, "InstallPath")
                .value_or(platform::optionalString(game, "installPath").value_or(""));
        if (installPath.empty())
            continue;
        // The path is text from a file, so from here on only the confined folder is used. One
        // outside the applications folders is traced and skipped.
        const auto folder = confinedInstallPath(installPath);
        if (!folder) {
            traceInvalidEntry(kLoader, "installPathOutsideApplications", installPath);
            continue;
        }
        // The configuration can still list a game whose folder is gone; that gives no record.
        if (!platform::itemExists(*folder))
            continue;
        // The entry's own name is preferred, and the key is prettified for a game without one.
        const std::string name =
            platform::optionalString(game, "GameName").value_or(prettifiedProductKey(key));
        ApplicationModel model =
            vendorApplicationModel("com.blizzard." + platform::lowercased(key), *folder);
        model.name = name;
        model.displayName = name;
        model.shortVersion = platform::optionalString(game, "Version");
        model.vendor = "Blizzard Entertainment";
        model.lastUsedDate = installFolderDate(*folder);
        model.bundleSize = installFolderSize(*folder);
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace brivane
