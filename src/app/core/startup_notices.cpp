/*
 * Tells the user once about each unreadable settings or store file kept aside, and again at each
 * start about a failure that still stands. findStartupFindings lists the kept copies not yet told,
 * startupNotice words them together with the store's state, and recordStartupNoticeShown saves
 * their names in the defaults. Findings have to be taken after the store was opened, or a store
 * set aside during this start is missed, and recorded only once the notice was shown, or it could
 * go unseen.
 */
#include "app/core/startup_notices.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/fs/set_aside.h"
#include "platform/plist/user_defaults.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

constexpr std::string_view kSetAsideLabel = "unreadable";

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// A missing list, or one that is no array, counts as nothing told, and entries that are not
// strings are skipped; at worst a notice is repeated.
std::set<std::string> toldNames(const platform::UserDefaults& defaults) {
    std::set<std::string> names;
    const auto told = defaults.objectForKey(kToldKeptFilesKey);
    if (told && told->isArray()) {
        for (const platform::PlistValue& name : told->array()) {
            if (name.isString())
                names.insert(name.string());
        }
    }
    return names;
}

std::vector<std::string> keptStoresAt(const std::string& storePath) {
    return platform::keptCopiesOf(storePath, kSetAsideLabel);
}

std::vector<std::string> untold(std::vector<std::string> kept, const std::set<std::string>& told) {
    // Compares the file name without its folder. Settings and store copies share one list of told
    // names.
    std::erase_if(kept, [&](const std::string& path) { return told.contains(fileName(path)); });
    return kept;
}

}  // namespace

StartupFindings findStartupFindings(const platform::UserDefaults& defaults,
                                    const std::string& storePath) {
    const std::set<std::string> told = toldNames(defaults);
    return {untold(defaults.keptUnreadableCopies(), told), untold(keptStoresAt(storePath), told),
            defaults.readFailure()};
}

bool recordStartupNoticeShown(platform::UserDefaults& defaults, const std::string& storePath,
                              const StartupFindings& findings) {
    // With no kept copy there is no name to remember, so nothing is written and that counts as
    // success. Names of removed copies then stay listed until the next write.
    if (findings.keptPreferences.empty() && findings.keptStores.empty())
        return true;
    // Names of copies the user has since removed are not kept.
    const std::set<std::string> toldBefore = toldNames(defaults);
    // Rebuilt from the names told before whose copies still exist, plus those just shown. With "a"
    // and "b" told, "b" since removed and "c" shown, the list becomes "a" and "c".
    std::set<std::string> told;
    for (const auto& kept : {defaults.keptUnreadableCopies(), keptStoresAt(storePath)}) {
        for (const std::string& path : kept) {
            // A copy that is neither told before nor among the findings is left out, so a later
            // start still tells of it.
            if (toldBefore.contains(fileName(path)))
                told.insert(fileName(path));
        }
    }
    for (const auto& shown : {findings.keptPreferences, findings.keptStores}) {
        for (const std::string& path : shown)
            told.insert(fileName(path));
    }
    platform::PlistArray names(told.begin(), told.end());
    return defaults.setObject(kToldKeptFilesKey, platform::PlistValue(std::move(names)));
}

std::optional<StartupNotice> startupNotice(const ScanRecordStore& store,
                                           const StartupFindings& findings) {
    std::vector<std::string> paragraphs;
    for (const std::string& kept : findings.keptPreferences) {
        paragraphs.push_back(platform::Lf(
            "startup.notice.preferences_reset",
            "Your settings could not be read, so they were reset. The old file is kept as %@.",
            kept));
    }
    if (findings.preferencesReadFailure) {
        paragraphs.push_back(platform::Lf(
            "startup.notice.preferences_not_read",
            "Brivane could not read your settings, so it runs with its default settings and "
            "leaves the file as it is. Changes you make now are not saved: %@",
            *findings.preferencesReadFailure));
    }
    for (const std::string& kept : findings.keptStores) {
        paragraphs.push_back(platform::Lf("startup.notice.store_kept",
                                          "Brivane's store of scan records could not be read, "
                                          "so it was set aside. The old file is kept as %@.",
                                          kept));
    }
    // An empty optional equals no enumerator, so these comparisons are false when there is no
    // failure.
    if (store.failure == ModelStoreFailure::noSpace) {
        paragraphs.push_back(platform::L(
            "startup.notice.store_no_space",
            "The disk is full, so Brivane could not create its store of scan records and runs "
            "without it. Once there is free space, the next start makes it."));
    } else if (store.failure == ModelStoreFailure::newerVersion) {
        paragraphs.push_back(platform::L(
            "startup.notice.store_newer",
            "Brivane's store of scan records was made by a newer version of Brivane. This "
            "version runs without it and leaves it as it is."));
    } else if (store.failure) {
        paragraphs.push_back(platform::Lf("startup.notice.store_unavailable",
                                          "Brivane could not open its store of scan records "
                                          "and runs without it: %@",
                                          store.failureDescription));
    }
    // Past this point at least one finding or failure exists, and the choice of title relies on
    // that.
    if (paragraphs.empty()) {
        return std::nullopt;
    }
    const bool storeAsItWas = findings.keptStores.empty() && !store.failure;
    const bool settingsAsTheyWere =
        findings.keptPreferences.empty() && !findings.preferencesReadFailure;
    std::string title;
    // A full disk decides the title whatever else was found; the other paragraphs still appear in
    // the message.
    if (store.failure == ModelStoreFailure::noSpace) {
        title = platform::L("startup.notice.title.no_space", "Your disk is full");
    } else if (storeAsItWas && !findings.preferencesReadFailure) {
        // The store has nothing to report and the settings had no read failure, so a kept settings
        // copy must be what filled the paragraphs.
        title = platform::L("startup.notice.title.preferences_reset", "Your settings were reset");
    } else if (storeAsItWas && findings.keptPreferences.empty()) {
        title = platform::L("startup.notice.title.preferences_not_read",
                            "Your settings could not be read");
    } else if (settingsAsTheyWere && findings.keptStores.empty() &&
               store.failure == ModelStoreFailure::newerVersion) {
        title = platform::L("startup.notice.title.store_newer",
                            "Brivane's store is from a newer version");
    } else {
        // Mixed cases end here, such as reset settings together with a store from a newer version,
        // and so do a kept store and the remaining store failures.
        title = platform::L("startup.notice.title.files_unreadable",
                            "Some of Brivane's files could not be read");
    }
    std::string message;
    for (const auto& paragraph : paragraphs) {
        // A blank line goes between paragraphs, with none before the first.
        message += (message.empty() ? "" : "\n\n") + paragraph;
    }
    return StartupNotice{std::move(title), std::move(message)};
}

}  // namespace brivane
