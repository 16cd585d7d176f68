/*
 * Computes what the application manager's panes display: sidebar entries with counts, selection
 * summaries, badges, detail facts, pane texts and confirmation wording. The functions read the
 * report and selection through const references and return fresh values, so a caller has to ask
 * again after the state changes. Sidebars come back with a second list in the same order, which
 * links a clicked entry to its filter. The confirmations first total what the selection involves,
 * then choose the message, testing for a dry run before anything else so that it never announces a
 * real move.
 */
#include "applications/viewmodel/applications_manager_values.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "applications/model/app_resource.h"
#include "applications/viewmodel/application_update_actions.h"
#include "applications/viewmodel/applications_screen_values.h"
#include "applications/viewmodel/applications_view_model.h"
#include "applications/viewmodel/uninstall_list_model.h"
#include "platform/text/list_format.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"
#include "scan/scan_exclusions.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::Lpf;
using Filter = UninstallSidebarFilter;
using Sidebar = ApplicationsViewModel::LeftoversSidebar;
using SourceKind = AvailableUpdate::Source::Kind;

namespace {

// The public domain of the code-hosting service whose release API update checking asks.
constexpr std::string_view kCodeHostingDomain = "github.com";

// Sets the order of the kind buttons in the extensions sidebar. A kind left out here would get no
// button, although its items would still count under "All Extensions".
constexpr ExtensionKind kExtensionKinds[] = {ExtensionKind::prefPane, ExtensionKind::audioUnit,
                                             ExtensionKind::spotlightImporter,
                                             ExtensionKind::internetPlugin, ExtensionKind::other};

SidebarButton button(std::string title, int count, bool primary, bool selected) {
    return {SidebarButton::Kind::button, std::move(title), count, primary, selected};
}

// Shares the button's type so that headers and buttons fit in one list; the count and both flags
// carry no meaning for a header and stay at zero and false.
SidebarButton header(std::string title) {
    return {SidebarButton::Kind::header, std::move(title), 0, false, false};
}

}  // namespace

// ---- Sidebars ---------------------------------------------------------------------------

std::vector<VendorCount> topVendors(const std::vector<ApplicationModel>& apps) {
    // Counted in place: the list may hold many apps with all their resources.
    const std::string other = L("common.other", "Other");
    // Manageable apps without a vendor are counted together under the localized "Other". The map
    // also yields names in sorted order, and the stable sort below keeps that order for vendors
    // its comparison treats as equal.
    std::map<std::string, int> byVendor;
    for (const ApplicationModel& app : apps)
        if (ApplicationsReport::isManageable(app))
            ++byVendor[app.vendor.value_or(other)];
    std::vector<VendorCount> counts(byVendor.begin(), byVendor.end());
    std::stable_sort(counts.begin(), counts.end(), vendorCountPrecedes);
    // Cut only after sorting, so the vendors that rank first are the ones that remain. A shorter
    // list is left as it is.
    if (counts.size() > kSidebarVendorLimit)
        counts.resize(kSidebarVendorLimit);
    return counts;
}

// Entries and filters grow in lockstep: entry i is backed by filter i, and a header has an empty
// filter in its slot. Anything that adds to one must add to the other, or every later click would
// apply the wrong filter.
UninstallSidebar uninstallSidebar(const ApplicationsViewModel& viewModel) {
    UninstallSidebar sidebar;
    const Filter& current = viewModel.uninstallSidebarFilter();
    const auto add = [&](std::string title, const Filter& filter, bool primary, bool always) {
        // "Selected" counts the whole selection, apps the list does not show included.
        const int count = filter == Filter::selectedOnly()
                              ? static_cast<int>(viewModel.selectedForUninstall().size())
                              : viewModel.uninstallFilterCount(filter);
        // Buttons marked as always stay visible at zero, so "Unused" and "Selected" do not come
        // and go. The others, such as "Suspicious", vanish when nothing matches, and return here
        // before either list is touched.
        if (!always && count < 1)
            return;
        sidebar.entries.push_back(button(std::move(title), count, primary, current == filter));
        sidebar.filters.emplace_back(filter);
    };
    const auto addHeader = [&](std::string title) {
        sidebar.entries.push_back(header(std::move(title)));
        sidebar.filters.emplace_back(std::nullopt);
    };
    add(L("applications.manager.uninstall.filter.all_apps", "All Applications"), Filter::all(),
        true, true);
    add(L("applications.manager.uninstall.filter.unused", "Unused"), Filter::unused(), false, true);
    add(L("applications.manager.uninstall.filter.suspect", "Suspicious"), Filter::suspect(), false,
        false);
    add(L("applications.manager.uninstall.filter.selected", "Selected"), Filter::selectedOnly(),
        false, true);
    // Headers are added unconditionally, so this one appears even when both store buttons below it
    // are dropped for a zero count.
    addHeader(L("applications.manager.uninstall.section.store", "Store"));
    add("App Store", Filter::byStore(ApplicationModel::Store::macAppStore), false, false);
    add(L("common.other", "Other"), Filter::byStore(ApplicationModel::Store::developerID), false,
        false);
    addHeader(L("applications.manager.uninstall.section.provider", "Provider"));
    // Vendor buttons bypass the add helper because topVendors has already counted them. A vendor
    // gets into that list only through an app, so each count is at least 1 and needs no zero test.
    for (const auto& [vendor, count] : topVendors(viewModel.report().applications)) {
        const Filter filter = Filter::byVendor(vendor);
        sidebar.entries.push_back(button(vendor, count, false, current == filter));
        sidebar.filters.emplace_back(filter);
    }
    return sidebar;
}

// Sizes are summed over the whole report, not over the selection. Both rows are returned even when
// their lists are empty, so the user can switch between them at any time.
std::vector<LeftoversSidebarRow> leftoversSidebarRows(const ApplicationsViewModel& viewModel) {
    const ApplicationsReport& report = viewModel.report();
    std::int64_t installersSize = 0;
    for (const InstallerArtifact& installer : report.installers)
        installersSize += installer.size;
    std::int64_t orphansSize = 0;
    for (const OrphanLeftoverGroup& group : report.orphanLeftovers)
        orphansSize += group.totalSize;
    const Sidebar current = viewModel.leftoversSidebar();
    return {
        {L("applications.manager.leftovers.installers", "Installers"), "shippingbox.fill", "FFB347",
         leftoversItemSummaryText(static_cast<int>(report.installers.size()), installersSize),
         current == Sidebar::installers},
        {L("applications.manager.leftovers.orphan_files", "Leftover Files"),
         "puzzlepiece.extension.fill", "5BB6FF",
         leftoversItemSummaryText(static_cast<int>(report.orphanLeftovers.size()), orphansSize),
         current == Sidebar::orphans},
    };
}

// Buttons and kinds run in parallel as in the uninstall sidebar, with an empty kind standing for
// all extensions. With two audio units and one item of kind other, the result is three buttons
// counting 3, 2 and 1.
ExtensionsSidebar extensionsSidebar(const ApplicationsViewModel& viewModel) {
    ExtensionsSidebar sidebar;
    const auto& items = viewModel.report().extensions;
    const auto& current = viewModel.extensionsKindFilter();
    // The total button is selected exactly when no kind filter is set. It is added even for an
    // empty report, so the sidebar is never blank.
    sidebar.buttons.push_back(button(L("applications.manager.extensions.all", "All Extensions"),
                                     static_cast<int>(items.size()), true, !current.has_value()));
    sidebar.kinds.emplace_back(std::nullopt);
    for (ExtensionKind kind : kExtensionKinds) {
        const auto count =
            std::count_if(items.begin(), items.end(),
                          [kind](const ExtensionItem& item) { return item.kind == kind; });
        // Skipping happens before either push, which keeps the two lists aligned. If the current
        // filter is a kind that has no items left, no button is shown as selected.
        if (count < 1)
            continue;
        sidebar.buttons.push_back(
            button(title(kind), static_cast<int>(count), false, current == kind));
        sidebar.kinds.emplace_back(kind);
    }
    return sidebar;
}

// ---- Select values ------------------------------------------------------------------------

std::string selectValueText(int selected, int listed, std::string (*countText)(int)) {
    // Tested before the equality below, because an empty list with nothing selected would
    // otherwise read as "All". So 0 of 0 gives "None", 3 of 3 gives "All", and 2 of 3 gives the
    // count text for 2.
    if (selected <= 0 || listed <= 0)
        return L("common.none", "None");
    if (selected == listed)
        return L("common.all", "All");
    return countText(selected);
}

std::string uninstallSelectValue(const ApplicationsViewModel& viewModel) {
    // The row model holds the list as shown.
    const UninstallListModel& visible = viewModel.uninstallList();
    // Counts only the selected apps that the list currently shows, so the value describes the
    // visible rows. With five apps selected but only two of them among four shown rows, the result
    // is the text for 2, while the sidebar's "Selected" button still says 5.
    int selected = 0;
    for (int i = 0; i < visible.size(); ++i)
        selected += viewModel.selectedForUninstall().count(visible.app(i).url.path()) != 0 ? 1 : 0;
    return selectValueText(selected, visible.size());
}

std::string updatesSelectValue(const ApplicationsViewModel& viewModel) {
    return selectValueText(viewModel.selectedUpdateCount(),
                           static_cast<int>(viewModel.report().updates.size()),
                           selectionItemCountText);
}

namespace {

// The total has to come from the list the sidebar shows, since it is compared with the selected
// count to decide between "All" and a number.
int leftoversListed(const ApplicationsViewModel& viewModel) {
    const ApplicationsReport& report = viewModel.report();
    return static_cast<int>(viewModel.leftoversSidebar() == Sidebar::orphans
                                ? report.orphanLeftovers.size()
                                : report.installers.size());
}

}  // namespace

std::string leftoversSelectValue(const ApplicationsViewModel& viewModel) {
    return selectValueText(viewModel.selectedLeftoversCount(), leftoversListed(viewModel),
                           selectionItemCountText);
}

// The first flag holds when the current list has rows, the second when something is selected;
// neither depends on how many there are.
LeftoversSelectItems leftoversSelectItems(const ApplicationsViewModel& viewModel) {
    return {leftoversListed(viewModel) > 0, viewModel.selectedLeftoversCount() > 0};
}

// ---- Update-source badge ------------------------------------------------------------------

UpdateSourceBadge updateSourceBadge(const AvailableUpdate::Source& source) {
    switch (source.kind) {
        case SourceKind::sparkle:
            return {"Sparkle", {"FFB347", 1}};
        case SourceKind::vendorManifest:
            // The domain may appear anywhere in the host, so a subdomain such as api.github.com
            // gets the same badge as the bare domain. Other manifest hosts fall through to the
            // vendor badge.
            if (urlHost(source.url).find(kCodeHostingDomain) != std::string::npos)
                return {"GitHub", {"8E8E93", 1}};
            return {L("applications.manager.update_source.vendor", "Vendor"), {"B9A3FF", 1}};
        case SourceKind::macAppStore:
            return {"App Store", {"5AC8FA", 1}};
        // Breaks out to the return after the switch, which also covers a value outside the listed
        // kinds, so the function returns a badge on every path.
        case SourceKind::unknown:
            break;
    }
    return {L("common.unknown", "Unknown"), {{}, 0.4}};
}

// ---- Updates pane -------------------------------------------------------------------------

std::string updatesAvailableTitle(int count) {
    return Lpf("applications.updates.available_count", count, "%lld update available",
               "%lld updates available", count);
}

std::string updateCheckboxHelp(bool checked) {
    return checked ? L("applications.updates.deselect_help", "Deselect this update")
                   : L("applications.updates.select_help", "Select this update");
}

std::string updatesEmptyText() {
    return L("applications.updates.empty", "No updates available.");
}

UpdatesEmptyState updatesEmptyState(const ApplicationsReport& report) {
    // An empty list can also mean that some updates could not be checked. That text takes
    // precedence and is marked with true; the plain "No updates available." is used only when
    // there is none.
    if (auto unchecked = uncheckedUpdatesText(report))
        return {std::move(*unchecked), true};
    return {updatesEmptyText(), false};
}

// Finds the app by its URL and stops at the first match. An absent vendor, an empty vendor string
// and an update whose app is not in the report all give an empty result, so a caller has one case
// to handle.
std::optional<std::string> updateVendor(const ApplicationsReport& report,
                                        const AvailableUpdate& update) {
    for (const ApplicationModel& app : report.applications)
        if (app.url == update.appURL)
            return app.vendor && !app.vendor->empty() ? app.vendor : std::nullopt;
    return std::nullopt;
}

std::string updateReleaseDateText(platform::WallTime date) {
    // Built on the first call and reused for every later date. The skeleton names the parts
    // wanted, a year, an abbreviated month and a day, and leaves their order and punctuation to
    // the locale.
    static const platform::LocalDateFormatter formatter =
        platform::LocalDateFormatter::fromSkeleton("yMMMd");
    return formatter.format(date);
}

// Source and version are always present, in that order. Release date and size are added only when
// the update carries them, so the result has two to four facts and a caller must not address them
// by a fixed position beyond the second.
std::vector<UpdateFact> updateFacts(const AvailableUpdate& update) {
    std::vector<UpdateFact> facts;
    facts.push_back({L("applications.update.detail.source_label", "Source:"),
                     localizedLabel(update.source.kind)});
    facts.push_back({L("applications.update.detail.version_label", "Version:"),
                     update.currentVersion + " \u203A " + update.availableVersion});
    if (update.releasedAt)
        facts.push_back({L("applications.update.detail.release_date_label", "Release Date:"),
                         updateReleaseDateText(*update.releasedAt)});
    if (update.updateSizeBytes)
        facts.push_back({L("applications.update.detail.update_size_label", "Update Size:"),
                         formatByteCount(*update.updateSizeBytes)});
    return facts;
}

// Empty notes count as no notes, so a source that supplies a blank text does not open an empty
// section.
bool showsReleaseNotes(const AvailableUpdate& update) {
    return update.releaseNotesText && !update.releaseNotesText->empty();
}

// ---- Leftovers pane -----------------------------------------------------------------------

std::string leftoversTitle(Sidebar sidebar) {
    return sidebar == Sidebar::orphans
               ? L("applications.leftovers.orphans.title", "App Leftovers")
               : L("applications.leftovers.installers.title", "Unused DMG Files");
}

std::string leftoversDescription(Sidebar sidebar) {
    return sidebar == Sidebar::orphans
               ? L("applications.leftovers.orphans.description",
                   "Preferences, caches, containers, and other leftover files from apps that have "
                   "already been deleted.")
               : L("applications.leftovers.installers.description",
                   "Free up space by deleting unneeded DMG files or other app installer files.");
}

std::string leftoversEmptyText(Sidebar sidebar) {
    return sidebar == Sidebar::orphans
               ? L("applications.leftovers.orphans.empty", "No app leftover files found.")
               : L("applications.leftovers.installers.empty",
                   "No removable installer files found.");
}

std::string leftoversFooterText(int selectedCount, std::int64_t selectedBytes) {
    return Lf("applications.leftovers.selection_summary", "Selected %@ \u00B7 %@",
              platform::localizedDecimal(selectedCount), formatByteCount(selectedBytes));
}

std::string leftoversRemoveButtonText(bool inProgress) {
    return inProgress ? L("applications.leftovers.remove.in_progress", "Removing...")
                      : L("common.remove", "Remove");
}

// Refusing while a removal is in progress keeps a second one from being started over the same
// items.
bool leftoversRemoveEnabled(int selectedCount, bool inProgress) {
    return selectedCount > 0 && !inProgress;
}

// A group with three resources reads "3 leftovers", a middle dot and the path of the first one.
// The other paths are represented only by the count.
std::string orphanSubtitle(const OrphanLeftoverGroup& group) {
    const auto count = static_cast<long long>(group.resourceURLs.size());
    std::string text =
        Lpf("applications.leftovers.orphan_count", count, "%lld leftover", "%lld leftovers", count);
    // Calling front() on an empty vector is undefined, so a group without resources shows just its
    // count.
    if (!group.resourceURLs.empty())
        text += "  \u00B7  " + abbreviateHomePath(group.resourceURLs.front().path());
    return text;
}

// ---- Extensions pane ----------------------------------------------------------------------

std::string extensionsTitle(const std::optional<ExtensionKind>& kind) {
    return kind ? title(*kind) : L("applications.extensions.all_title", "All Extensions");
}

std::string extensionsDescription(const std::optional<ExtensionKind>& kind) {
    // The empty filter is answered first, since the switch below dereferences the optional.
    if (!kind)
        return L("applications.extensions.description.all",
                 "Review and manage preference panes, audio components, Spotlight importers, and "
                 "internet plug-ins.");
    switch (*kind) {
        case ExtensionKind::prefPane:
            return L("applications.extensions.description.pref_pane",
                     "Preference panes loaded by System Settings. After removal, they will no "
                     "longer appear in System Settings.");
        case ExtensionKind::audioUnit:
            return L("applications.extensions.description.audio_unit",
                     "AU / VST components used by DAWs and audio apps. Before removing them, "
                     "confirm related project files no longer depend on them.");
        case ExtensionKind::spotlightImporter:
            return L("applications.extensions.description.spotlight_importer",
                     "Spotlight content importers. Removing them can make corresponding file "
                     "types disappear from search results.");
        case ExtensionKind::internetPlugin:
            return L("applications.extensions.description.internet_plugin",
                     "Internet plug-ins used by browsers or apps. Many are old NPAPI leftovers and "
                     "can usually be removed safely.");
        case ExtensionKind::other:
            break;
    }
    return L("applications.extensions.description.other", "Other extensions.");
}

// Totals exactly the items passed in, so a caller showing one kind has to pass the filtered list
// for the summary to match the rows.
std::string extensionsSummary(const std::vector<ExtensionItem>& items) {
    std::int64_t bytes = 0;
    for (const ExtensionItem& item : items)
        bytes += item.size;
    return Lf("applications.extensions.summary", "Items: %@ \u00B7 %@",
              platform::localizedDecimal(static_cast<std::int64_t>(items.size())),
              formatByteCount(bytes));
}

std::string extensionsEmptyText() {
    return L("applications.extensions.empty", "No manageable extensions found.");
}

std::string authorizationBadgeText() {
    return L("applications.extensions.requires_authorization_badge",
             "\u00B7 Authorization Required");
}

ExtensionKindLook extensionKindLook(ExtensionKind kind) {
    switch (kind) {
        case ExtensionKind::prefPane:
            return {"5BB6FF", "slider.horizontal.3"};
        case ExtensionKind::audioUnit:
            return {"8E5BFF", "waveform"};
        case ExtensionKind::spotlightImporter:
            return {"FF60B0", "magnifyingglass"};
        case ExtensionKind::internetPlugin:
            return {"FFB347", "globe"};
        // The kind other leaves the switch and shares the final return with any unlisted value, so
        // every extension has a colour and a symbol.
        case ExtensionKind::other:
            break;
    }
    return {"8B95A1", "square.stack.3d.up"};
}

// ---- Confirmations ------------------------------------------------------------------------

namespace {

// Shared by the uninstall and leftovers confirmations, so both describe the administrator's Trash
// in the same words.
std::string privilegedSentence(int count) {
    return Lpf("applications.manager.uninstall.confirmation.privileged_count", count,
               "%lld item needs administrator rights and goes to the administrator's Trash, out "
               "of your reach.",
               "%lld items need administrator rights and go to the administrator's Trash, out of "
               "your reach.",
               count);
}

}  // namespace

// The title counts the selected paths, while the kept and privileged figures come from the
// report's apps whose path is among them. The size is taken from the view model and is not added
// up here.
ConfirmationTexts batchUninstallConfirmation(const ApplicationsViewModel& viewModel) {
    const auto& selected = viewModel.selectedForUninstall();
    ConfirmationTexts texts;
    texts.title = bulkUninstallTitle(static_cast<int>(selected.size()));
    int kept = 0;
    int bundlesKept = 0;
    int privileged = 0;
    for (const ApplicationModel& app : viewModel.report().applications) {
        if (selected.count(app.url.path()) == 0)
            continue;
        const SingleUninstallFigures figures =
            singleUninstallFigures(app, viewModel.deselectedResources());
        // Kept files and kept bundles are totalled apart because they get separate sentences: a
        // kept file stays where it is, whereas a kept bundle means the app remains installed.
        kept += figures.keptCount;
        bundlesKept += figures.bundleKept ? 1 : 0;
        privileged += figures.privilegedCount;
    }
    const std::string size = formatByteCount(viewModel.selectedUninstallSize());
    const bool dryRun = viewModel.isDryRun();
    // The dry run is tested first, so it wins whatever else is true. The shared bulk message is
    // used only when nothing is kept; otherwise a shorter text is chosen, and the sentences
    // appended below say what stays.
    if (dryRun) {
        texts.message = Lf("applications.manager.uninstall.confirmation.bulk_message_dry_run",
                           "Dry run: the selected app bundles and files are only checked, and "
                           "nothing will be moved to Trash. A live run would free about %@.",
                           size);
    } else if (kept == 0 && bundlesKept == 0) {
        texts.message = bulkUninstallMessage(viewModel.selectedUninstallSize());
    } else {
        texts.message = Lf("applications.manager.uninstall.confirmation.bulk_message_kept",
                           "The selected app bundles and files will be moved to Trash. Estimated "
                           "space to free: %@.",
                           size);
    }
    // Applies to dry runs as well, since the kept items would stay in a live run too. With two
    // kept files and one kept bundle, both sentences follow the message, files first.
    if (kept > 0 || bundlesKept > 0) {
        if (kept > 0)
            texts.message += " " + Lpf("applications.manager.uninstall.confirmation.kept_count",
                                       kept, "%lld kept file stays where it is.",
                                       "%lld kept files stay where they are.", kept);
        if (bundlesKept > 0)
            texts.message +=
                " " + Lpf("applications.manager.uninstall.confirmation.bundles_kept", bundlesKept,
                          "%lld app whose bundle is kept stays installed.",
                          "%lld apps whose bundle is kept stay installed.", bundlesKept);
    }
    // Left out of a dry run, because the sentence speaks of items going to the administrator's
    // Trash and a dry run moves nothing.
    if (privileged > 0 && !dryRun)
        texts.message += " " + privilegedSentence(privileged);
    texts.confirmText = removalConfirmText(uninstallActionText(), dryRun);
    return texts;
}

// Tells whether moving a path takes the helper: either the path itself requires privilege, or this
// process cannot write to the folder that holds it. The second test asks the file system, so the
// answer reflects permissions at the time of the call.
bool movedByHelper(const std::string& path) {
    if (pathRequiresPrivilege(path))
        return true;
    // Moving an entry out of a folder needs write permission on the folder, not on the file, so
    // the parent is what gets checked. "/Users/Shared/a.dmg" gives "/Users/Shared"; "/a.dmg", or a
    // path with no slash, gives "/".
    const auto slash = path.find_last_of('/');
    const std::string parent =
        slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    // Any failure of access counts, a missing parent included, so an unclear case is reported as
    // needing the helper.
    return ::access(parent.c_str(), W_OK) != 0;
}

ConfirmationTexts leftoversRemoveConfirmation(int selectedCount, std::int64_t selectedBytes,
                                              int helperCount, bool dryRun) {
    ConfirmationTexts texts;
    texts.title = Lpf("applications.leftovers.remove.confirmation.title", selectedCount,
                      "Remove %lld item?", "Remove %lld items?", selectedCount);
    texts.confirmText = removalConfirmText(L("common.move_to_trash", "Move to Trash"), dryRun);
    // A dry run takes priority over the helper count. In a live run, one helper item is enough to
    // drop the promise that items can be restored from Trash, since those items end up out of the
    // user's reach.
    if (dryRun) {
        texts.message = Lf("applications.leftovers.remove.confirmation.message_dry_run",
                           "Total: %@. Dry run: the selected items are only checked, and nothing "
                           "will be moved to Trash.",
                           formatByteCount(selectedBytes));
    } else if (helperCount == 0) {
        texts.message = Lf("applications.leftovers.remove.confirmation.message",
                           "Total: %@. Selected items will be moved to Trash and can be restored "
                           "from Trash.",
                           formatByteCount(selectedBytes));
    } else {
        texts.message = Lf("applications.leftovers.remove.confirmation.message_privileged",
                           "Total: %@. Selected items will be moved to Trash.",
                           formatByteCount(selectedBytes)) +
                        " " + privilegedSentence(helperCount);
    }
    return texts;
}

// Gathers the figures from the view model and hands them to the overload above, looking only at
// the selection of the current sidebar.
ConfirmationTexts leftoversRemoveConfirmation(const ApplicationsViewModel& viewModel) {
    int helper = 0;
    const ApplicationsReport& report = viewModel.report();
    if (viewModel.leftoversSidebar() == Sidebar::orphans) {
        for (const OrphanLeftoverGroup& group : report.orphanLeftovers) {
            if (viewModel.selectedOrphans().count(group.id) == 0)
                continue;
            // Counted per file, not per group: a selected group with four files, three of which
            // need the helper, adds 3. The privileged sentence can therefore name a larger number
            // than there are groups selected.
            for (const platform::FileURL& url : group.resourceURLs)
                helper += movedByHelper(url.path()) ? 1 : 0;
        }
    } else {
        for (const platform::FileURL& url : viewModel.selectedInstallers())
            helper += movedByHelper(url.path()) ? 1 : 0;
    }
    return leftoversRemoveConfirmation(viewModel.selectedLeftoversCount(),
                                       viewModel.selectedLeftoversSize(), helper,
                                       viewModel.isDryRun());
}

ConfirmationTexts extensionRemovalConfirmation(const ExtensionItem& item, bool dryRun) {
    ConfirmationTexts texts;
    texts.title = Lf("applications.extensions.remove.confirmation.title", "Move \"%@\" to Trash?",
                     platform::visibleName(item.displayName));
    texts.confirmText = removalConfirmText(L("common.move_to_trash", "Move to Trash"), dryRun);
    // The dry run is decided first, so a system item is not said to be moved when it is only
    // checked. In a live run, the location decides whether the text promises that the item can be
    // restored.
    texts.message =
        dryRun ? L("applications.extensions.remove.confirmation.message_dry_run",
                   "Dry run: it is only checked, and nothing will be moved to Trash.")
        : item.isSystemLocation
            ? L("applications.extensions.remove.confirmation.system_message",
                "It is in a system location: it goes through the helper to the administrator's "
                "Trash, out of your reach.")
            : L("applications.extensions.remove.confirmation.message",
                "It will be moved to Trash and can be restored from Trash.");
    return texts;
}

}  // namespace brivane
