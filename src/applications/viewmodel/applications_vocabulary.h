// The values the applications screens and manager share beside the report: which
// screen shows, the scan lifecycle, the manager's categories, sort orders and sidebar
// filters, and the result of one uninstall run with each row's status.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/model/application_model.h"
#include "applications/model/extension_item.h"
#include "applications/uninstall/uninstallation_outcome.h"
#include "platform/core/uuid.h"

namespace brivane {

// Earlier than any real date, yet far enough from the clock's limits that subtracting it
// from now cannot overflow: 1 January 1770.
inline constexpr platform::WallTime kDistantPast{std::chrono::seconds(-6'311'433'600)};

// The report of no scan: dated in the distant past, every list empty.
const ApplicationsReport& emptyApplicationsReport();

// The current locale's comparison of two texts, letter case and accents significant and
// digits compared as characters; negative, zero or positive.
int localizedCompare(std::string_view a, std::string_view b);
// A byte string whose order is localizedCompare's: for sorting many texts at once.
std::string localizedSortKey(std::string_view text);
// localizedSortKey of textAt(0) .. textAt(count - 1), made on several threads when the list
// is long. `textAt` is called from those threads, so it must only read.
std::vector<std::string> localizedSortKeys(std::size_t count,
                                           const std::function<std::string(std::size_t)>& textAt);

enum class ApplicationsScreen : std::uint8_t { idle, scanning, review, detail, uninstalling };
std::string_view rawValue(ApplicationsScreen screen);

struct ApplicationsState {
    enum class Case : std::uint8_t { idle, preparing, scanning, review, failed, cancelled };

    static ApplicationsState idle() { return {Case::idle, {}}; }
    static ApplicationsState preparing() { return {Case::preparing, {}}; }
    static ApplicationsState scanning(std::string activePath) {
        return {Case::scanning, std::move(activePath)};
    }
    static ApplicationsState review() { return {Case::review, {}}; }
    static ApplicationsState failed(std::string description) {
        return {Case::failed, std::move(description)};
    }
    static ApplicationsState cancelled() { return {Case::cancelled, {}}; }

    Case kind = Case::idle;
    // The active path while scanning, the error's description when failed.
    std::string text;

    bool operator==(const ApplicationsState& other) const {
        const bool carriesText = kind == Case::scanning || kind == Case::failed;
        return kind == other.kind && (!carriesText || text == other.text);
    }
};

enum class ApplicationsManagerCategory : std::uint8_t { uninstall, updates, leftovers, extensions };
inline constexpr ApplicationsManagerCategory kAllManagerCategories[] = {
    ApplicationsManagerCategory::uninstall, ApplicationsManagerCategory::updates,
    ApplicationsManagerCategory::leftovers, ApplicationsManagerCategory::extensions};
std::string title(ApplicationsManagerCategory category);
std::string subtitle(ApplicationsManagerCategory category);

enum class UninstallSortOrder : std::uint8_t { name, size, lastUsed };
inline constexpr UninstallSortOrder kAllUninstallSortOrders[] = {
    UninstallSortOrder::name, UninstallSortOrder::size, UninstallSortOrder::lastUsed};
std::string_view rawValue(UninstallSortOrder order);
std::string title(UninstallSortOrder order);

enum class LeftoverSortKey : std::uint8_t { name, size };
inline constexpr LeftoverSortKey kAllLeftoverSortKeys[] = {LeftoverSortKey::name,
                                                           LeftoverSortKey::size};
std::string_view rawValue(LeftoverSortKey key);
std::string title(LeftoverSortKey key);

// The label of an extension kind in the extensions pane ("Preference Panes").
std::string title(ExtensionKind kind);

struct UninstallSidebarFilter {
    enum class Case : std::uint8_t { all, unused, suspect, selectedOnly, store, vendor };

    static UninstallSidebarFilter all() { return {Case::all, ApplicationModel::Store::unknown, {}}; }
    static UninstallSidebarFilter unused() { return {Case::unused, ApplicationModel::Store::unknown, {}}; }
    static UninstallSidebarFilter suspect() { return {Case::suspect, ApplicationModel::Store::unknown, {}}; }
    static UninstallSidebarFilter selectedOnly() { return {Case::selectedOnly, ApplicationModel::Store::unknown, {}}; }
    static UninstallSidebarFilter byStore(ApplicationModel::Store store) {
        return {Case::store, store, {}};
    }
    static UninstallSidebarFilter byVendor(std::string vendor) {
        return {Case::vendor, ApplicationModel::Store::unknown, std::move(vendor)};
    }

    Case kind = Case::all;
    ApplicationModel::Store store = ApplicationModel::Store::unknown;  // read only for store
    std::string vendor;                                                 // read only for vendor

    bool operator==(const UninstallSidebarFilter& other) const {
        if (kind != other.kind)
            return false;
        if (kind == Case::store)
            return store == other.store;
        if (kind == Case::vendor)
            return vendor == other.vendor;
        return true;
    }
};

// The check box of an application or of a resource category.
enum class UninstallSelectionState : std::uint8_t { selected, unselected, mixed };

// The localized reason shown beside a resource that was not removed; none for removed.
std::optional<std::string> reasonText(const UninstallationOutcome::ResourceResult& result);

struct UninstallResultAppRow {
    enum class Status : std::uint8_t { succeeded, partial, failed, skippedOnly };

    std::string id;
    ApplicationModel app;
    std::vector<UninstallationOutcome> outcomes;
    std::int64_t bytesReclaimed = 0;

    Status status() const;
    // Whether the outcome of the application's own bundle is `removed`: only then is
    // the application gone from where the report lists it.
    bool bundleRemoved() const;

    bool operator==(const UninstallResultAppRow&) const = default;
};

struct UninstallResultReport {
    platform::Uuid id;
    bool cancelled = false;
    // Nothing was moved: the outcomes tell what a real run would have done.
    bool dryRun = false;
    double elapsed = 0;  // seconds
    std::vector<UninstallResultAppRow> apps;

    int succeededCount() const;
    int partialCount() const;
    int failedCount() const;
    int skippedOnlyCount() const;
    // The files of every row that were gone before their turn.
    int alreadyGoneCount() const;
    // The bundle identifiers of the succeeded and partial rows.
    std::set<std::string> removedBundleIDs() const;
    // The paths of the applications whose bundle was removed: what leaves the report.
    std::set<std::string> removedAppPaths() const;

    bool operator==(const UninstallResultReport&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::UninstallSidebarFilter> {
    std::size_t operator()(const brivane::UninstallSidebarFilter& filter) const noexcept;
};
