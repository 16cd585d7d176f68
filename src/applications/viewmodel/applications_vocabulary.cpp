/*
 * Turns the enums of the applications screens into stable identifiers and localized labels, and
 * condenses the outcomes of an uninstall run into statuses, counts and sets. Labels come from
 * switches that pair a localization key with English text. For results, each app row derives its
 * status from its own outcomes, and the report then tallies or filters rows by that status.
 * Nothing is cached, so every query reflects the outcomes as they stand when it is called. A hash
 * for the sidebar filter closes the code and reuses the identifier functions.
 */
#include "applications/viewmodel/applications_vocabulary.h"

#include <algorithm>

#include "platform/text/localization.h"

namespace brivane {

using platform::L;
using Result = UninstallationOutcome::ResourceResult::Case;

// Returns a view of a string literal, so the result stays valid for the whole program and callers
// need not copy it. The switch has no default, which lets a compiler that checks enum switches
// point out a newly added screen; the final return covers values outside the enumerators.
std::string_view rawValue(ApplicationsScreen screen) {
    switch (screen) {
        case ApplicationsScreen::idle: return "idle";
        case ApplicationsScreen::scanning: return "scanning";
        case ApplicationsScreen::review: return "review";
        case ApplicationsScreen::detail: return "detail";
        case ApplicationsScreen::uninstalling: return "uninstalling";
    }
    return "idle";
}

std::string title(ApplicationsManagerCategory category) {
    switch (category) {
        case ApplicationsManagerCategory::uninstall:
            return L("applications.manager.category.uninstall.title", "Uninstaller");
        case ApplicationsManagerCategory::updates:
            return L("applications.manager.category.updates.title", "Updater");
        case ApplicationsManagerCategory::leftovers:
            return L("applications.manager.category.leftovers.title", "Leftovers");
        case ApplicationsManagerCategory::extensions:
            return L("applications.manager.category.extensions.title", "Extensions");
    }
    // Reached only for a value that matches no enumerator; the caller then gets an empty title.
    return {};
}

std::string subtitle(ApplicationsManagerCategory category) {
    switch (category) {
        case ApplicationsManagerCategory::uninstall:
            return L("applications.manager.category.uninstall.subtitle",
                     "Correctly remove entire apps and all associated files.");
        case ApplicationsManagerCategory::updates:
            return L("applications.manager.category.updates.subtitle",
                     "Keep your apps on their latest and most reliable versions.");
        case ApplicationsManagerCategory::leftovers:
            return L("applications.manager.category.leftovers.subtitle",
                     "When an app is deleted manually, its leftovers can remain on your system. "
                     "Brivane helps you find and remove those leftovers even after the main app "
                     "is gone.");
        case ApplicationsManagerCategory::extensions:
            return L("applications.manager.category.extensions.subtitle",
                     "Review and manage preference panes, audio components, Spotlight importers, "
                     "and internet plug-ins.");
    }
    return {};
}

std::string_view rawValue(UninstallSortOrder order) {
    switch (order) {
        case UninstallSortOrder::name: return "name";
        case UninstallSortOrder::size: return "size";
        case UninstallSortOrder::lastUsed: return "lastUsed";
    }
    return "name";
}

std::string title(UninstallSortOrder order) {
    switch (order) {
        case UninstallSortOrder::name: return L("applications.uninstall.sort.name", "Name");
        case UninstallSortOrder::size: return L("applications.uninstall.sort.size", "Size");
        case UninstallSortOrder::lastUsed:
            return L("applications.uninstall.sort.last_used", "Last Used");
    }
    return {};
}

// A two-way choice: every key other than name reads as "size", so a third sort key would need its
// own branch here and in the title function below.
std::string_view rawValue(LeftoverSortKey key) {
    return key == LeftoverSortKey::name ? "name" : "size";
}

std::string title(LeftoverSortKey key) {
    return key == LeftoverSortKey::name ? L("applications.leftovers.sort.name", "Name")
                                        : L("applications.leftovers.sort.size", "Size");
}

std::string title(ExtensionKind kind) {
    switch (kind) {
        case ExtensionKind::prefPane:
            return L("applications.extensions.kind.pref_pane", "Preference Panes");
        case ExtensionKind::audioUnit:
            return L("applications.extensions.kind.audio_unit", "Audio Components");
        case ExtensionKind::spotlightImporter:
            return L("applications.extensions.kind.spotlight_importer", "Spotlight Importers");
        case ExtensionKind::internetPlugin:
            return L("applications.extensions.kind.internet_plugin", "Internet Plug-ins");
        case ExtensionKind::other:
            return L("applications.extensions.kind.other", "Other Extensions");
    }
    return {};
}

// An empty optional means there is no reason to give, as for a removed resource. A failure passes
// on the reason recorded in the result, while skipped and privilege cases get a fixed localized
// sentence chosen by kind.
std::optional<std::string> reasonText(const UninstallationOutcome::ResourceResult& result) {
    switch (result.kind) {
        case Result::removed: return std::nullopt;
        case Result::failed: return result.reason;
        case Result::skippedRunning:
            return L("applications.uninstall.outcome.reason.running", "App is running");
        case Result::skippedSoftReject:
            return L("applications.uninstall.outcome.reason.soft_reject",
                     "Skipped by safety policy");
        case Result::skippedShared:
            return L("applications.uninstall.outcome.reason.shared", "Still used by another app");
        case Result::skippedProtected:
            return L("applications.uninstall.outcome.reason.protected", "System-protected file");
        case Result::requiresPrivilege:
            return L("applications.uninstall.outcome.reason.requires_privilege",
                     "Administrator privileges required");
    }
    return std::nullopt;
}

// Failure outranks everything else: removed plus failed gives failed, removed plus skippedShared
// gives partial, and skippedRunning alone gives skippedOnly. A row with no outcomes is also
// skippedOnly, since nothing was removed and nothing failed.
UninstallResultAppRow::Status UninstallResultAppRow::status() const {
    const auto any = [this](auto predicate) {
        return std::any_of(outcomes.begin(), outcomes.end(),
                           [&](const UninstallationOutcome& o) { return predicate(o.result.kind); });
    };
    const bool removed = any([](Result r) { return r == Result::removed; });
    const bool failed = any([](Result r) { return r == Result::failed; });
    if (!removed && !failed)
        return Status::skippedOnly;
    if (failed)
        return Status::failed;
    // By now at least one resource was removed and none failed, so a kind other than removed can
    // only be a skip or a missing privilege.
    if (any([](Result r) { return r != Result::removed; }))
        return Status::partial;
    return Status::succeeded;
}

// True only if the app's own path is among the removed resources; removing just its associated
// files does not count. The paths are compared for equality exactly as path() returns them.
bool UninstallResultAppRow::bundleRemoved() const {
    return std::any_of(outcomes.begin(), outcomes.end(), [this](const UninstallationOutcome& o) {
        return o.result.kind == Result::removed && o.resource.url.path() == app.url.path();
    });
}

namespace {

// Each row has exactly one status, so the four counts built on this helper add up to the number of
// rows. Statuses are recomputed on every call.
int countRows(const std::vector<UninstallResultAppRow>& rows, UninstallResultAppRow::Status status) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [status](const auto& row) {
        return row.status() == status;
    }));
}

}  // namespace

int UninstallResultReport::succeededCount() const {
    return countRows(apps, UninstallResultAppRow::Status::succeeded);
}
int UninstallResultReport::partialCount() const {
    return countRows(apps, UninstallResultAppRow::Status::partial);
}
int UninstallResultReport::failedCount() const {
    return countRows(apps, UninstallResultAppRow::Status::failed);
}
int UninstallResultReport::skippedOnlyCount() const {
    return countRows(apps, UninstallResultAppRow::Status::skippedOnly);
}

// Counts outcomes, not apps: rows with two and one such outcomes give 3. The flag is read
// independently of the result kind.
int UninstallResultReport::alreadyGoneCount() const {
    int count = 0;
    for (const UninstallResultAppRow& row : apps) {
        count += static_cast<int>(std::count_if(row.outcomes.begin(), row.outcomes.end(),
                                                [](const auto& o) { return o.alreadyGone; }));
    }
    return count;
}

// Selects by status, so a row with any failure is left out even if its bundle was removed. The set
// merges rows that share a bundle ID.
std::set<std::string> UninstallResultReport::removedBundleIDs() const {
    std::set<std::string> ids;
    for (const UninstallResultAppRow& row : apps) {
        const auto status = row.status();
        if (status == UninstallResultAppRow::Status::succeeded ||
            status == UninstallResultAppRow::Status::partial)
            ids.insert(row.app.bundleID);
    }
    return ids;
}

// Selects by bundleRemoved() rather than by status, so it can differ from removedBundleIDs(): a
// failed row still appears here if its bundle went, and a partial row is absent if its bundle
// stayed.
std::set<std::string> UninstallResultReport::removedAppPaths() const {
    std::set<std::string> paths;
    for (const UninstallResultAppRow& row : apps)
        if (row.bundleRemoved())
            paths.insert(row.app.url.path());
    return paths;
}

}  // namespace brivane

std::size_t std::hash<brivane::UninstallSidebarFilter>::operator()(
    const brivane::UninstallSidebarFilter& filter) const noexcept {
    using Case = brivane::UninstallSidebarFilter::Case;
    // Starting from the kind keeps a store and a vendor with the same text from sharing a starting
    // seed.
    std::size_t seed = static_cast<std::size_t>(filter.kind);
    // Folds the text's hash into the seed together with shifted copies of the seed. With a seed of
    // 2 the shifts contribute 128 and 0.
    const auto mix = [&seed](const std::string_view text) {
        seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    // Only the field belonging to the kind is mixed in; other kinds hash to their numeric value
    // alone. Filters that compare equal must hash equal, so a new field that takes part in
    // equality may be added here, but one that equality ignores must not be.
    if (filter.kind == Case::store)
        mix(brivane::rawValue(filter.store));
    else if (filter.kind == Case::vendor)
        mix(filter.vendor);
    return seed;
}
