// What the applications manager's panes and sidebars show beside the uninstall rows, as
// plain values: the sidebar buttons with their counts, the three Select values, the
// update-source badge, the leftovers and extensions texts, and every confirmation's title
// and message. The widgets only paint these.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/model/extension_item.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/applications_vocabulary.h"

namespace brivane {

// ---- Sidebars ---------------------------------------------------------------------------

// One button or section header of a sidebar, top to bottom.
struct SidebarButton {
    enum class Kind : std::uint8_t { button, header };
    Kind kind = Kind::button;
    std::string title;
    int count = 0;
    bool primary = false;
    bool selected = false;
    bool operator==(const SidebarButton&) const = default;
};

// The uninstall sidebar: each count is the length of its filter's list before the search;
// "Suspicious", "App Store" and "Other" only when their count is above 0; the six vendors
// with the most apps. `filters` holds the filter of each entry (headers: none).
struct UninstallSidebar {
    std::vector<SidebarButton> entries;
    std::vector<std::optional<UninstallSidebarFilter>> filters;
};
UninstallSidebar uninstallSidebar(const ApplicationsViewModel& viewModel);
inline constexpr std::size_t kSidebarVendorLimit = 6;
// The vendors of the manageable ones of these apps by count, the largest first, ties by
// name; at most six.
std::vector<VendorCount> topVendors(const std::vector<ApplicationModel>& apps);

// The leftovers sidebar's two rows: installers first, then leftover files.
struct LeftoversSidebarRow {
    std::string title;
    std::string_view symbol;
    std::string_view tint;
    std::string summary;  // "3 items · 1 MB"
    bool selected = false;
};
std::vector<LeftoversSidebarRow> leftoversSidebarRows(const ApplicationsViewModel& viewModel);

// The extensions sidebar: "All Extensions", then each kind that has items. `kinds` holds
// the kind of each button (the first: none).
struct ExtensionsSidebar {
    std::vector<SidebarButton> buttons;
    std::vector<std::optional<ExtensionKind>> kinds;
};
ExtensionsSidebar extensionsSidebar(const ApplicationsViewModel& viewModel);

// ---- Select values ------------------------------------------------------------------------

// "None" at 0 selected (or nothing listed), "All" when every listed item is selected,
// else the item count, in the words of `countText`.
std::string selectValueText(int selected, int listed,
                            std::string (*countText)(int) = selectedItemCountText);
// The uninstall list's: the selected apps among those it shows.
std::string uninstallSelectValue(const ApplicationsViewModel& viewModel);
std::string updatesSelectValue(const ApplicationsViewModel& viewModel);
std::string leftoversSelectValue(const ApplicationsViewModel& viewModel);
struct LeftoversSelectItems {
    bool selectAllEnabled = false;
    bool deselectAllEnabled = false;
};
LeftoversSelectItems leftoversSelectItems(const ApplicationsViewModel& viewModel);

// ---- Update-source badge ------------------------------------------------------------------

struct UpdateSourceBadge {
    std::string text;
    ScreenTint tint;
    bool operator==(const UpdateSourceBadge&) const = default;
};
UpdateSourceBadge updateSourceBadge(const AvailableUpdate::Source& source);

// ---- Updates pane -------------------------------------------------------------------------

std::string updatesAvailableTitle(int count);
// The tooltip of an update row's check box.
std::string updateCheckboxHelp(bool checked);
std::string updatesEmptyText();
// The updates pane without updates: "No updates available." only when every application
// was checked; else which could not be, and why (incomplete).
struct UpdatesEmptyState {
    std::string message;
    bool incomplete = false;
    bool operator==(const UpdatesEmptyState&) const = default;
};
UpdatesEmptyState updatesEmptyState(const ApplicationsReport& report);
// The update's application's vendor as the report knows it; none when absent or empty.
std::optional<std::string> updateVendor(const ApplicationsReport& report,
                                        const AvailableUpdate& update);
// One line of the detail's facts: label and value (the version line has its own look).
struct UpdateFact {
    std::string label;
    std::string value;
};
std::vector<UpdateFact> updateFacts(const AvailableUpdate& update);
std::string updateReleaseDateText(platform::WallTime date);
bool showsReleaseNotes(const AvailableUpdate& update);

// ---- Leftovers pane -----------------------------------------------------------------------

std::string leftoversTitle(ApplicationsViewModel::LeftoversSidebar sidebar);
std::string leftoversDescription(ApplicationsViewModel::LeftoversSidebar sidebar);
std::string leftoversEmptyText(ApplicationsViewModel::LeftoversSidebar sidebar);
std::string leftoversFooterText(int selectedCount, std::int64_t selectedBytes);
std::string leftoversRemoveButtonText(bool inProgress);
bool leftoversRemoveEnabled(int selectedCount, bool inProgress);
// "3 leftovers  ·  ~/Library/Caches/x"; the path part only when there is a resource.
std::string orphanSubtitle(const OrphanLeftoverGroup& group);

// ---- Extensions pane ----------------------------------------------------------------------

std::string extensionsTitle(const std::optional<ExtensionKind>& kind);
std::string extensionsDescription(const std::optional<ExtensionKind>& kind);
std::string extensionsSummary(const std::vector<ExtensionItem>& items);
std::string extensionsEmptyText();
std::string authorizationBadgeText();
struct ExtensionKindLook {
    std::string_view tint;
    std::string_view symbol;
};
ExtensionKindLook extensionKindLook(ExtensionKind kind);

// ---- Confirmations ------------------------------------------------------------------------

// A removal's question. In dry run the message says that nothing will be moved, and the
// button that goes on moves nothing either.
struct ConfirmationTexts {
    std::string title;
    std::string message;
    std::string confirmText;
    bool operator==(const ConfirmationTexts&) const = default;
};
// The selected uninstall: everything selected, kept files and kept bundles told, and how
// many items go through the administrator's Trash.
ConfirmationTexts batchUninstallConfirmation(const ApplicationsViewModel& viewModel);
// Whether the helper moves this path (the user may not move it): a protected location,
// or a parent folder the user cannot write.
bool movedByHelper(const std::string& path);
ConfirmationTexts leftoversRemoveConfirmation(int selectedCount, std::int64_t selectedBytes,
                                              int helperCount, bool dryRun);
ConfirmationTexts leftoversRemoveConfirmation(const ApplicationsViewModel& viewModel);
ConfirmationTexts extensionRemovalConfirmation(const ExtensionItem& item, bool dryRun);

}  // namespace brivane
