/*
 * Turns application models, the report and removal results into what the screens show: localized
 * sentences, tints, symbols, sizes and row layouts. The functions are free-standing and keep
 * nothing between calls except one cached date formatter; callers pass in the data and paint what
 * comes back. Text goes through L for fixed strings, Lf for filled ones and Lpf where a count
 * picks the singular or plural form. Bigger results build on smaller ones: singleUninstallMessage
 * words what singleUninstallFigures counts, resourceSections sorts resources by displayCategory
 * and the category table, and uninstallListEntries flattens such sections into rows.
 */
#include "applications/viewmodel/applications_screen_values.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "applications/updates/application_update.h"
#include "platform/text/local_date_format.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"

namespace brivane {

using platform::L;
using platform::Lf;
using platform::Lpf;
using CertKind = ApplicationModel::CertKind;
using Kind = AppResource::Kind;
using Result = UninstallationOutcome::ResourceResult::Case;

namespace {

// Used by the category and resource check boxes and by two certificate tints. The app rows' check
// boxes take kRowAccent instead, so the two levels of selection differ in colour.
constexpr std::string_view kAccent = "5BB6FF";
constexpr std::string_view kRowAccent = "FF60B0";

// kDistantPast stands for "no date" inside an optional that is set, so it must be ruled out as
// well as an empty one. Without that test the row would print a date from the far past instead of
// "Unknown".
bool isKnownDate(const std::optional<platform::WallTime>& date) {
    return date.has_value() && *date != kDistantPast;
}

}  // namespace

// ---- Rows --------------------------------------------------------------------------------

RowSubtitle rowSubtitle(const ApplicationModel& app) {
    // The vendor wins; the bundle ID steps in when the vendor is missing or empty. With neither,
    // the text stays as RowSubtitle starts it.
    RowSubtitle subtitle;
    if (app.vendor && !app.vendor->empty()) {
        subtitle.text = *app.vendor;
    } else if (!app.bundleID.empty()) {
        // Only the bundle ID is set in a fixed-width face, because it is an identifier and not a
        // name.
        subtitle.text = app.bundleID;
        subtitle.monospaced = true;
    }
    // Decided apart from the text above: an app without a vendor can still show a certificate
    // label. An unknown certificate shows none, and certLabel is then left unset.
    subtitle.showsCertLabel = app.certKind != CertKind::unknown;
    if (subtitle.showsCertLabel)
        subtitle.certLabel = localizedLabel(app.certKind);
    return subtitle;
}

// A colour together with its opacity. Kinds returned with {} name no colour of their own and
// differ only by opacity, falling from 0.55 for developerID to 0.4 for other and 0.3 for unknown.
ScreenTint certKindTint(CertKind kind) {
    switch (kind) {
        case CertKind::appleSystem:
            return {kAccent, 0.85};
        case CertKind::appleDistribution:
            return {kAccent, 0.75};
        case CertKind::appleDevelopment:
            return {"8E5BFF", 0.75};
        case CertKind::developerID:
            return {{}, 0.55};
        case CertKind::other:
            return {{}, 0.4};
        case CertKind::unsignedCert:
            return {"FFB347", 0.85};
        case CertKind::unknown:
            return {{}, 0.3};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is added and not handled; the same shape recurs in the switches
    // below.
    return {{}, 0.3};
}

std::string lastUsedLabelText() {
    return L("applications.manager.uninstall.last_used_label", "Last Used");
}

std::string lastUsedDateText(platform::WallTime date) {
    // The locale's short date, no time.
    static const platform::LocalDateFormatter formatter =
        platform::LocalDateFormatter::fromSkeleton("yMd");
    // The formatter is built on the first call and shared by later ones, since rows ask for dates
    // often. "yMd" is a skeleton: it names the fields, and the locale decides their order and
    // separators.
    return formatter.format(date);
}

bool hasKnownLastUse(const ApplicationModel& app) {
    return isKnownDate(app.lastUsedDate);
}

// hasKnownLastUse must be asked first: it proves that the optional holds a value, which makes the
// dereference valid.
std::string lastUsedValueText(const ApplicationModel& app) {
    return hasKnownLastUse(app) ? lastUsedDateText(*app.lastUsedDate)
                                : L("common.unknown", "Unknown");
}

// The caller passes the size already formatted; totalSize only decides whether it is shown. Zero
// and negative totals give an em dash, so 0 shows the dash and 1 shows footprintText.
std::string rowSizeText(std::int64_t totalSize, const std::string& footprintText) {
    return totalSize >= 1 ? footprintText : std::string("\u2014");
}

std::string resourceSizeText(const AppResource& resource) {
    const std::string text = formatByteCount(resource.size);
    // A partial size is a lower bound, so it gets a "greater than or equal" sign: a resource
    // measured at 5 MB so far must not read as exactly 5 MB.
    return resource.isSizePartial ? "\u2265 " + text : text;
}

// Mixed has a symbol of its own, the minus square, so an app with only part of its files chosen
// looks neither on nor off. The unselected case breaks out to the final return, which also catches
// values outside the enumerators.
CheckboxLook rowCheckbox(UninstallSelectionState state) {
    switch (state) {
        case UninstallSelectionState::selected:
            return {"checkmark.square.fill", {kRowAccent, 1}};
        case UninstallSelectionState::mixed:
            return {"minus.square.fill", {kRowAccent, 1}};
        case UninstallSelectionState::unselected:
            break;
    }
    return {"square", {{}, 0.55}};
}

// Same symbols as rowCheckbox, but with kAccent and a fainter empty box (0.45 against 0.55). Keep
// the symbols of the two in step when changing one.
CheckboxLook categoryCheckbox(UninstallSelectionState state) {
    switch (state) {
        case UninstallSelectionState::selected:
            return {"checkmark.square.fill", {kAccent, 1}};
        case UninstallSelectionState::mixed:
            return {"minus.square.fill", {kAccent, 1}};
        case UninstallSelectionState::unselected:
            break;
    }
    return {"square", {{}, 0.45}};
}

// A single file is either chosen or not, so there is no mixed look here.
CheckboxLook resourceCheckbox(bool selected) {
    return selected ? CheckboxLook{"checkmark.square.fill", {kAccent, 1}}
                    : CheckboxLook{"square", {{}, 0.4}};
}

ChevronLook rowChevron(bool expanded) {
    return expanded ? ChevronLook{"chevron.down", 0.85} : ChevronLook{"chevron.right", 0.55};
}

// ---- Vendors -----------------------------------------------------------------------------

std::map<std::string, std::vector<ApplicationModel>> groupAppsByVendor(
    const std::vector<ApplicationModel>& apps) {
    std::map<std::string, std::vector<ApplicationModel>> groups;
    // Looked up once, before the loop, and used as an ordinary key: apps without a vendor share a
    // group with any app whose vendor is spelled exactly like the localized "Other".
    const std::string other = L("common.other", "Other");
    for (const ApplicationModel& app : apps)
        groups[app.vendor ? *app.vendor : other].push_back(app);
    // The map orders its keys by plain string comparison, not by the locale. Inside a group the
    // apps keep their input order, and they are copies, so the result does not depend on the life
    // of `apps`.
    return groups;
}

// An ordering for sort algorithms: larger counts first, equal counts by localized name. {"Zeta",
// 5} comes before {"Alpha", 3}, which comes before {"Beta", 3}.
bool vendorCountPrecedes(const VendorCount& a, const VendorCount& b) {
    if (a.second != b.second)
        return a.second > b.second;
    // The comparison must stay strict. Returning true for equal entries would break the ordering
    // that std::sort requires.
    return localizedCompare(a.first, b.first) < 0;
}

// ---- Manager texts -----------------------------------------------------------------------

std::string bulkUninstallTitle(int count) {
    // The count is passed twice on purpose: the first picks the singular or plural text, the
    // second fills %lld. The other Lpf calls follow the same pattern, with further arguments after
    // the second count.
    return Lpf("applications.manager.uninstall.confirmation.bulk_title", count,
               "Uninstall %lld app?", "Uninstall %lld apps?", count);
}

// The name goes through visibleName because it comes from disk and may hold control characters or
// line breaks that would distort the title. Without a target the placeholder is filled with an
// empty string.
std::string singleUninstallTitle(const std::optional<ApplicationModel>& target) {
    return Lf("applications.manager.uninstall.confirmation.single_title", "Uninstall %@?",
              target ? platform::visibleName(target->displayName) : std::string());
}

std::string bulkUninstallMessage(std::int64_t bytes) {
    return Lf("applications.manager.uninstall.confirmation.bulk_message",
              "App bundles and all associated files (caches, preferences, containers, and login "
              "items) will be moved to Trash. Estimated space to free: %@.",
              formatByteCount(bytes));
}

// In a live run the caller's own button text comes back unchanged. A dry run replaces it whatever
// it was, so the button does not promise a removal that will not happen.
std::string removalConfirmText(const std::string& live, bool dryRun) {
    return dryRun ? L("applications.confirmation.confirm_dry_run", "Start Dry Run") : live;
}

std::string uninstallSelectionSummaryText(int count, std::int64_t bytes) {
    return Lpf("applications.manager.uninstall.selection_summary", count,
               "%lld app selected  |  %@", "%lld apps selected  |  %@", count,
               formatByteCount(bytes));
}

// Same English words as selectionItemCountText but another key, so the two can be translated
// apart. selectValueText takes this function as its default `countText`, so the signature must
// stay std::string(int).
std::string selectedItemCountText(int count) {
    return Lpf("applications.manager.selection.item_count", count, "%lld item", "%lld items",
               count);
}

std::string selectionItemCountText(int count) {
    return Lpf("applications.selection.item_count", count, "%lld item", "%lld items", count);
}

std::string leftoversItemSummaryText(int count, std::int64_t bytes) {
    return Lpf("applications.manager.leftovers.item_summary", count, "%lld item \u00B7 %@",
               "%lld items \u00B7 %@", count, formatByteCount(bytes));
}

std::string noSearchResultsText(const std::string& query) {
    return Lf("applications.manager.uninstall.no_search_results", "No results for \"%@\".", query);
}

std::string uninstallAppMenuTitle(const std::string& displayName) {
    return Lf("applications.manager.uninstall.context_menu.uninstall_app", "Uninstall %@",
              platform::visibleName(displayName));
}

std::string selectedUpdatesCountText(int count) {
    return Lpf("applications.manager.selected_updates_count", count, "%lld update selected",
               "%lld updates selected", count);
}

std::string uninstallActionText() {
    return L("applications.manager.uninstall.action.uninstall", "Uninstall");
}

std::string emptyUninstallListText() {
    return L("applications.manager.uninstall.empty", "No manageable apps.");
}

SingleUninstallFigures singleUninstallFigures(const ApplicationModel& target,
                                              const std::set<std::string>& deselected) {
    // The run spares what is kept back, so the estimate does not count it.
    SingleUninstallFigures figures;
    // `deselected` holds paths, and the bundle's own path may be among them beside those of its
    // resources. A kept bundle is reported by this flag and is not part of keptCount.
    figures.bundleKept = deselected.count(target.url.path()) != 0;
    if (!figures.bundleKept) {
        // With a bundle of 100 MB and resources of 10 MB and 5 MB, deselecting the 5 MB one gives
        // an estimate of 110 MB and a keptCount of 1. Deselecting the bundle instead gives 15 MB,
        // bundleKept true and a keptCount of 0.
        figures.estimate += target.bundleSize;
        if (pathRequiresPrivilege(target.url.path()))
            ++figures.privilegedCount;
    }
    for (const AppResource& resource : target.resources) {
        if (deselected.count(resource.url.path()) != 0) {
            // A kept resource leaves the loop here, before the sums, so it adds neither to the
            // estimate nor to the privileged items.
            ++figures.keptCount;
            continue;
        }
        // A resource carries its privilege need as a stored flag, while the bundle's is worked out
        // from its path above. Both feed the same counter.
        figures.estimate += resource.size;
        if (resource.requiresPrivilege)
            ++figures.privilegedCount;
    }
    return figures;
}

// Builds one main sentence and then adds up to three more, each after a space, in a fixed order:
// bundle kept, files kept, administrator items. A live run that keeps the bundle and two files and
// has one privileged item shows all four.
std::string singleUninstallMessage(const std::optional<ApplicationModel>& target,
                                   const std::set<std::string>& deselected, bool dryRun) {
    // Must come before the figures, which dereference the target. This general text has no size,
    // since there is nothing to measure.
    if (!target)
        return dryRun ? L("applications.manager.uninstall.confirmation.fallback_message_dry_run",
                          "Dry run: nothing will be moved to Trash.")
                      : L("applications.manager.uninstall.confirmation.fallback_message",
                          "The app bundle and all associated files will be moved to Trash.");
    const SingleUninstallFigures figures = singleUninstallFigures(*target, deselected);
    std::string message =
        dryRun ? Lf("applications.manager.uninstall.confirmation.single_message_dry_run",
                    "Dry run: the app bundle and its associated files are only checked, and "
                    "nothing will be moved to Trash. A live run would free about %@.",
                    formatByteCount(figures.estimate))
               : Lf("applications.manager.uninstall.confirmation.single_message",
                    "The app bundle and all associated files (caches, preferences, containers, "
                    "and login items) will be moved to Trash. Estimated space to free: %@.",
                    formatByteCount(figures.estimate));
    // Told in dry runs too, because keeping the bundle changes what a live run would do: the app
    // stays installed.
    if (figures.bundleKept) {
        message += " " + L("applications.manager.uninstall.confirmation.bundle_kept",
                           "The app bundle is kept, so the app stays installed.");
    }
    if (figures.keptCount > 0) {
        message += " " + Lpf("applications.manager.uninstall.confirmation.kept_count",
                             figures.keptCount, "%lld kept file stays where it is.",
                             "%lld kept files stay where they are.", figures.keptCount);
    }
    // A dry run asks nothing of the helper.
    if (figures.privilegedCount > 0 && !dryRun) {
        message += " " + Lpf("applications.manager.uninstall.confirmation.privileged_count",
                             figures.privilegedCount,
                             "%lld item needs administrator rights and goes to the administrator's "
                             "Trash, out of your reach.",
                             "%lld items need administrator rights and go to the administrator's "
                             "Trash, out of your reach.",
                             figures.privilegedCount);
    }
    return message;
}

// ---- Resource detail ---------------------------------------------------------------------

namespace {

// The order here is the order of the sections on screen, and the table is also what raw values are
// matched against. Each category that displayCategory can return must be listed, or
// resourceSections would silently drop its resources.
constexpr AppResourceDisplayCategory kDisplayCategories[kResourceDisplayCategoryCount] = {
    AppResourceDisplayCategory::binary,     AppResourceDisplayCategory::container,
    AppResourceDisplayCategory::userData,   AppResourceDisplayCategory::applicationSupport,
    AppResourceDisplayCategory::preference, AppResourceDisplayCategory::log,
    AppResourceDisplayCategory::plugin,     AppResourceDisplayCategory::loginItem,
    AppResourceDisplayCategory::dockEntry,  AppResourceDisplayCategory::other,
};

}  // namespace

// A fixed, untranslated name for each category, the reverse of
// resourceDisplayCategoryFromRawValue. The strings must stay distinct for that lookup to find the
// right one. They are literals, so the returned view stays valid for the whole run.
std::string_view rawValue(AppResourceDisplayCategory category) {
    switch (category) {
        case AppResourceDisplayCategory::binary:
            return "binary";
        case AppResourceDisplayCategory::container:
            return "container";
        case AppResourceDisplayCategory::userData:
            return "userData";
        case AppResourceDisplayCategory::applicationSupport:
            return "applicationSupport";
        case AppResourceDisplayCategory::preference:
            return "preference";
        case AppResourceDisplayCategory::log:
            return "log";
        case AppResourceDisplayCategory::plugin:
            return "plugin";
        case AppResourceDisplayCategory::loginItem:
            return "loginItem";
        case AppResourceDisplayCategory::dockEntry:
            return "dockEntry";
        case AppResourceDisplayCategory::other:
            return "other";
    }
    return "other";
}

std::optional<AppResourceDisplayCategory> resourceDisplayCategoryFromRawValue(
    std::string_view raw) {
    // Exact, case-sensitive match by walking the table: "userData" is found, "UserData" gives
    // none. Going through rawValue keeps the spelling in a single place.
    for (const AppResourceDisplayCategory category : kDisplayCategories)
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

// The localized heading, unlike rawValue, so it must not be used as a key. Preferences and Other
// take their words from the shared "common." keys; changing those texts changes them elsewhere
// too.
std::string title(AppResourceDisplayCategory category) {
    switch (category) {
        case AppResourceDisplayCategory::binary:
            return L("applications.resource.category.binary", "Binary Files");
        case AppResourceDisplayCategory::container:
            return L("applications.resource.category.container", "Containers");
        case AppResourceDisplayCategory::userData:
            return L("applications.resource.category.user_data", "User Data");
        case AppResourceDisplayCategory::applicationSupport:
            return L("applications.resource.category.application_support", "Support Files");
        case AppResourceDisplayCategory::preference:
            return L("common.preferences", "Preferences");
        case AppResourceDisplayCategory::log:
            return L("applications.resource.category.logs", "Logs");
        case AppResourceDisplayCategory::plugin:
            return L("applications.resource.category.plugins", "Plug-ins");
        case AppResourceDisplayCategory::loginItem:
            return L("applications.resource.category.login_items", "Login Items");
        case AppResourceDisplayCategory::dockEntry:
            return L("applications.resource.category.dock_entries", "Dock Entries");
        case AppResourceDisplayCategory::other:
            return L("common.other", "Other");
    }
    return {};
}

// Folds the many resource kinds into the few categories a user sees. Some land where their name
// does not suggest: a group container counts as user data and a help file as support files.
AppResourceDisplayCategory displayCategory(Kind kind) {
    switch (kind) {
        case Kind::binary:
            return AppResourceDisplayCategory::binary;
        case Kind::container:
            return AppResourceDisplayCategory::container;
        case Kind::groupContainer:
            return AppResourceDisplayCategory::userData;
        case Kind::applicationSupport:
        case Kind::helpFile:
            return AppResourceDisplayCategory::applicationSupport;
        case Kind::preference:
        case Kind::prefPane:
            return AppResourceDisplayCategory::preference;
        case Kind::log:
        case Kind::crashLog:
            return AppResourceDisplayCategory::log;
        case Kind::pluginEntry:
        case Kind::scriptingAddition:
        case Kind::audioPlugin:
        case Kind::pdfService:
            return AppResourceDisplayCategory::plugin;
        case Kind::launchAgent:
        case Kind::launchDaemon:
        case Kind::loginItem:
            return AppResourceDisplayCategory::loginItem;
        case Kind::dockEntry:
            return AppResourceDisplayCategory::dockEntry;
        // Caches, saved states, cookies, downloads, temporary files and receipts have no section
        // of their own and are gathered under Other.
        case Kind::cache:
        case Kind::savedState:
        case Kind::cookie:
        case Kind::savedDownload:
        case Kind::temp:
        case Kind::receipt:
        case Kind::other:
            return AppResourceDisplayCategory::other;
    }
    return AppResourceDisplayCategory::other;
}

// First makes one list of the bundle and the associated files, then goes through it once for each
// category. Sections come out in table order, and resources inside one keep the app's order with
// the bundle in front.
std::vector<ResourceSection> resourceSections(const ApplicationModel& app) {
    std::vector<AppResource> all;
    all.reserve(app.resources.size() + 1);
    // The bundle is not among app.resources, so an entry is made up for it to be listed under
    // Binary Files. A bundle without a measured size gets no entry, and the section then appears
    // only if other binaries exist.
    if (app.bundleSize > 0) {
        AppResource bundle;
        // The id is new on each call, so it cannot be used to recognise the bundle between two
        // calls. The path is the steady identity, and the one the deselected set uses.
        bundle.id = platform::Uuid::random();
        bundle.url = app.url;
        bundle.kind = Kind::binary;
        bundle.groupType = ApplicationGroupType::other;
        bundle.size = app.bundleSize;
        bundle.source = AppResource::Source::bundleIDMatch();
        bundle.requiresPrivilege = pathRequiresPrivilege(app.url.path());
        bundle.ownerBundleID = app.bundleID;
        all.push_back(std::move(bundle));
    }
    all.insert(all.end(), app.resources.begin(), app.resources.end());
    std::vector<ResourceSection> sections;
    for (const AppResourceDisplayCategory category : kDisplayCategories) {
        ResourceSection section{category, {}, {}, 0};
        for (const AppResource& resource : all) {
            if (displayCategory(resource.kind) == category) {
                // Summed while collecting, so the header's total is exactly that of the rows below
                // it: files of 3 MB and 4 MB give 7 MB.
                section.totalSize += resource.size;
                section.resources.push_back(resource);
            }
        }
        // Empty categories are left out, so each header has at least one row under it. The title
        // is looked up only for sections that are kept.
        if (!section.resources.empty()) {
            section.label = title(category);
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

std::string resourceCountText(std::size_t count) {
    // Just a number in parentheses, such as "(12)", so no plural form is needed and Lf is enough.
    return Lf("applications.uninstall.resources.count", "(%lld)", count);
}

// The text names what a click will do. A mixed category counts as not yet selected, so it offers
// to select every file.
std::string categoryHelpText(UninstallSelectionState state) {
    return state == UninstallSelectionState::selected
               ? L("applications.uninstall.resources.category.deselect_help",
                   "Deselect every file in this category")
               : L("applications.uninstall.resources.category.select_help",
                   "Select every file in this category");
}

std::string resourceHelpText(bool selected) {
    return selected ? L("applications.uninstall.resources.keep_file_help",
                        "Keep this file (do not delete)")
                    : L("applications.uninstall.resources.delete_file_help",
                        "Selected = delete this file");
}

std::string resourcesResolvingText() {
    return L("applications.uninstall.resources.resolving", "Calculating associated file sizes...");
}

std::string resourcesEmptyText() {
    return L("applications.uninstall.resources.empty", "No associated resources found.");
}

std::string resourcesSelectionHintText() {
    return L("applications.uninstall.resources.selection_hint",
             "Select the app above first, then fine-tune individual files or categories here.");
}

// ---- Uninstall list ----------------------------------------------------------------------

std::vector<UninstallListEntry> uninstallListEntries(
    int appCount, const std::function<const ApplicationModel&(int)>& appAt,
    const std::function<const std::vector<ResourceSection>&(int)>& sectionsAt,
    const std::set<std::string>& expanded, const std::set<std::string>& resolving,
    const std::set<std::string>& selected) {
    using Kind = UninstallListEntry::Kind;
    // Flattens the apps and their open details into one list of rows. Each entry holds the app
    // index, section index and resource index, with -1 where a level does not apply, and whether
    // it is the last row of its app.
    std::vector<UninstallListEntry> entries;
    // Room for the collapsed list, the least there can be; expanded apps make it grow.
    entries.reserve(static_cast<std::size_t>(appCount));
    for (int i = 0; i < appCount; ++i) {
        // Marked as the last row of its app at once, which is right for a collapsed app. An
        // expanded one takes the mark back below.
        entries.push_back({Kind::app, i, -1, -1, true});
        // With nothing expanded, appAt is not called at all, so a long collapsed list costs one
        // small entry for each app.
        if (expanded.empty())
            continue;
        const ApplicationModel& app = appAt(i);
        const std::string path = app.url.path();
        if (expanded.count(path) == 0)
            continue;
        // The mark moves from the app row to whichever row ends up last. Exactly one entry of each
        // app carries it when the loop turn is over.
        entries.back().lastOfApp = false;
        // Does not replace the rows after it: an app that is still resolving shows this row and
        // also its known files, or the empty row if there are none yet.
        if (resolving.count(path) != 0)
            entries.push_back({Kind::resolving, i, -1, -1, false});
        if (app.resources.empty()) {
            entries.push_back({Kind::empty, i, -1, -1, false});
        } else {
            // An expanded app that is not selected gets a hint row ahead of its sections; the
            // files are still listed under it.
            if (selected.count(path) == 0)
                entries.push_back({Kind::hint, i, -1, -1, false});
            // Asked for only when the app is expanded and has resources, so sections need not be
            // built for the others. The reference must stay valid until this app's rows are added.
            const std::vector<ResourceSection>& sections = sectionsAt(i);
            for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
                // An unselected, expanded app 0 with one section of two files gives: app, hint,
                // header (0, 0), resource (0, 0, 0), resource (0, 0, 1). Only the final one ends
                // with lastOfApp true.
                entries.push_back({Kind::header, i, s, -1, false});
                for (int r = 0;
                     r < static_cast<int>(sections[static_cast<std::size_t>(s)].resources.size());
                     ++r)
                    entries.push_back({Kind::resource, i, s, r, false});
            }
        }
        // If no row was added, back() is still the app row, so the mark returns to where it was.
        entries.back().lastOfApp = true;
    }
    return entries;
}

UninstallRowHit uninstallRowHit(double x, double rowWidth) {
    // The rightmost 58 units, a strip of 44 plus a margin of 14, open or close the row; the rest
    // selects it. In a row 400 wide, x = 342 expands and x = 341 selects.
    return x >= rowWidth - 14 - 44 ? UninstallRowHit::expand : UninstallRowHit::select;
}

// ---- Review ------------------------------------------------------------------------------

std::string manageableAppsHeadline(int count) {
    return Lpf("applications.review.summary.manageable_apps", count,
               "We found %lld app on your Mac.", "We found %lld apps on your Mac.", count);
}

namespace {

std::vector<std::pair<std::string, std::string>> uncheckedNamesAndReasons(
    const ApplicationsReport& report) {
    // Pairs of name and reason in the report's order, the form that uncheckedApplicationsDetail
    // takes. Shared so that the card and the longer text tell the same facts.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const UncheckedUpdate& unchecked : report.uncheckedUpdates)
        lines.emplace_back(unchecked.displayName, unchecked.reason);
    return lines;
}

}  // namespace

std::optional<std::string> uncheckedUpdatesText(const ApplicationsReport& report) {
    // None when every check could run, so the caller can leave the text out altogether instead of
    // showing an empty one.
    if (report.uncheckedUpdates.empty())
        return std::nullopt;
    return uncheckedApplicationsTitle(static_cast<std::int64_t>(report.uncheckedUpdates.size())) +
           "\n" + uncheckedApplicationsDetail(uncheckedNamesAndReasons(report));
}

// Three outcomes: updates found, nothing found but some checks failed, and nothing found with
// every check done. `incomplete` is set apart from `found`, so a card can offer updates and still
// admit that some apps were not checked.
ReviewCardTexts updaterCardTexts(const ApplicationsReport& report) {
    ReviewCardTexts texts;
    texts.found = !report.updates.empty();
    texts.primaryEnabled = texts.found;
    texts.incomplete = !report.uncheckedUpdates.empty();
    const auto unchecked = static_cast<std::int64_t>(report.uncheckedUpdates.size());
    if (texts.found) {
        texts.title =
            Lpf("applications.review.updates.available_title", report.updates.size(),
                "%lld app update available", "%lld app updates available", report.updates.size());
        // With updates present the title is taken, so the unchecked apps move into the subtitle,
        // their details joined by "; " to suit running text. Without gaps the general advice
        // appears.
        texts.subtitle = texts.incomplete ? uncheckedApplicationsTitle(unchecked) + " \u00B7 " +
                                                uncheckedApplicationsDetail(
                                                    uncheckedNamesAndReasons(report), "; ")
                                          : L("applications.review.updates.found_subtitle",
                                              "Update your software for the latest features and "
                                              "compatibility improvements.");
    } else if (texts.incomplete) {
        // Nothing found is not "up to date" while a check could not run.
        texts.title = uncheckedApplicationsTitle(unchecked);
        texts.subtitle = uncheckedApplicationsDetail(uncheckedNamesAndReasons(report));
    } else {
        // Reached only when there are no updates and no unchecked apps, the one case in which "up
        // to date" is true.
        texts.title = L("applications.review.updates.empty_title", "No Updates Available");
        texts.subtitle = L("applications.review.updates.empty_subtitle",
                           "All apps that support Sparkle checks are up to date.");
    }
    return texts;
}

ReviewCardTexts unusedCardTexts(const ApplicationsReport& report) {
    ReviewCardTexts texts;
    // Only `found` and the texts are set; primaryEnabled keeps the default of ReviewCardTexts,
    // unlike on the updater and leftovers cards.
    texts.found = !report.unusedApps.empty();
    if (texts.found) {
        texts.title =
            Lpf("applications.review.unused.found_title", report.unusedApps.size(),
                "Found %lld unused app", "Found %lld unused apps", report.unusedApps.size());
        texts.subtitle = Lf("applications.review.unused.found_subtitle",
                            "You may not need these apps, and they use %@ of storage.",
                            formatByteCount(report.unusedAppsSize()));
    } else {
        texts.title = L("applications.review.unused.empty_title", "No Unused Apps Found");
        texts.subtitle =
            L("applications.review.unused.empty_subtitle", "Your app usage looks healthy.");
    }
    return texts;
}

ReviewCardTexts leftoversCardTexts(const ApplicationsReport& report) {
    ReviewCardTexts texts;
    texts.found = !report.orphanLeftovers.empty();
    // The main button works only when there are groups to act on. This hangs on the list and not
    // on the size, so groups that total 0 bytes still count as found.
    texts.primaryEnabled = texts.found;
    std::int64_t size = 0;
    for (const OrphanLeftoverGroup& group : report.orphanLeftovers)
        size += group.totalSize;
    texts.title = texts.found
                      ? Lf("applications.leftovers.orphans.card.found_size",
                           "Found %@ of app leftover files", formatByteCount(size))
                      : L("applications.leftovers.orphans.empty", "No app leftover files found.");
    return texts;
}

ReviewCardTexts installersCardTexts(const ApplicationsReport& report) {
    ReviewCardTexts texts;
    texts.found = !report.installers.empty();
    // Added up in raw bytes and formatted once at the end, so rounding does not build up over many
    // files.
    std::int64_t size = 0;
    for (const InstallerArtifact& installer : report.installers)
        size += installer.size;
    texts.title = texts.found
                      ? Lf("applications.review.installers.found_title",
                           "Found %@ of installer files", formatByteCount(size))
                      : L("applications.review.installers.empty_title", "No Installer Files Found");
    return texts;
}

std::vector<platform::FileURL> updaterCardIcons(const ApplicationsReport& report) {
    std::vector<platform::FileURL> urls;
    // At most the first three, in report order. With fewer updates the list is shorter and is not
    // padded.
    for (std::size_t i = 0; i < report.updates.size() && i < 3; ++i)
        urls.push_back(report.updates[i].appURL);
    return urls;
}

std::vector<platform::FileURL> unusedCardIcons(const ApplicationsReport& report) {
    std::vector<platform::FileURL> urls;
    for (std::size_t i = 0; i < report.unusedApps.size() && i < 3; ++i)
        urls.push_back(report.unusedApps[i].url);
    return urls;
}

// Splits the space into a left column for updates and a right one with a card on top and two
// below, with gaps of 16. The margins of 88 and 10 come off first, and the size stops at 1080 by
// 410.
ReviewGrid reviewGrid(double availableWidth, double availableHeight) {
    ReviewGrid grid;
    grid.width = std::max(0.0, std::min(availableWidth - 88, 1080.0));
    grid.height = std::max(0.0, std::min(availableHeight - 10, 410.0));
    grid.updaterWidth = 0.34 * grid.width;
    // The right column takes what the updater column and one gap leave. An available width of 1088
    // gives a grid of 1000, an updater column of 340, a right column of 644 and two bottom cards
    // of 314 each.
    grid.rightWidth = grid.width - 0.34 * grid.width - 16;
    // The gap is taken off before the split, so both heights and the gap add up to the full height
    // again. For 410 that is 189.12 + 16 + 204.88.
    grid.unusedHeight = 0.48 * (grid.height - 16);
    grid.bottomHeight = 0.52 * (grid.height - 16);
    grid.bottomCardWidth = (grid.rightWidth - 16) / 2;
    return grid;
}

// ---- Chrome ------------------------------------------------------------------------------

HeroBadgeGeometry heroBadgeGeometry(double size) {
    // Both values scale with the badge, so its proportions hold at any size: 100 gives 24 and 46.
    // The smaller icon badge below has its own factors.
    return {0.24 * size, 0.46 * size};
}

IconBadgeGeometry iconBadgeGeometry(double size) {
    return {0.21 * size, 0.5 * size};
}

CardButtonLook cardButtonLook(bool primary, bool pressed, bool enabled) {
    if (!enabled) {
        // A disabled button looks like the resting one at half opacity, and `pressed` is ignored.
        // The inner call leaves `enabled` to its default, which has to be true or the function
        // would call itself without end.
        CardButtonLook look = cardButtonLook(primary, false);
        look.opacity = 0.5;
        return look;
    }
    if (primary)
        return pressed ? CardButtonLook{0.76, 0.08, 0.8} : CardButtonLook{0.94, 0.16, 1};
    return {0.12, 0, pressed ? 0.7 : 1};
}

// ---- Uninstall progress ------------------------------------------------------------------

std::string heroTitle(bool inProgress, const std::optional<UninstallResultReport>& result) {
    // The order of the tests is the rule: running comes before any result, and a cancelled run
    // says so even if some apps were already removed.
    if (inProgress)
        return L("applications.uninstall.progress.title.running", "Uninstalling Apps...");
    if (!result)
        return L("applications.uninstall.progress.title.completed", "Done");
    if (result->cancelled)
        return L("applications.uninstall.progress.title.cancelled", "Cancelled");
    const int succeeded = result->succeededCount();
    const int partial = result->partialCount();
    // "Failed" is kept for runs in which nothing succeeded, not even in part. Two apps removed and
    // one failed still reads "Done"; the summary line names the failure.
    if (succeeded == 0 && partial == 0 && result->failedCount() > 0)
        return L("applications.uninstall.progress.title.failed", "Uninstall Failed");
    if (succeeded > 0 || partial > 0) {
        return result->dryRun
                   ? L("applications.uninstall.progress.title.dry_run", "Dry Run Complete")
                   : L("applications.uninstall.progress.title.completed", "Done");
    }
    // What is left are runs in which no app succeeded, partly succeeded or failed, such as one
    // where each app was skipped.
    return L("applications.uninstall.progress.title.no_files_deleted", "No Files Deleted");
}

std::string resultSummaryText(const UninstallResultReport& result) {
    // Collects the parts that apply and joins them at the end. Two apps removed, one failed and
    // some space freed reads "2 apps uninstalled successfully · 1 app failed · Freed ...", with
    // the amount at the end.
    std::vector<std::string> chunks;
    const bool dry = result.dryRun;
    if (dry)
        chunks.push_back(L("applications.uninstall.progress.summary.dry_run", "Dry run"));
    if (const int n = result.succeededCount(); n > 0) {
        chunks.push_back(dry ? Lpf("applications.uninstall.progress.summary.dry_success_count", n,
                                   "%lld app would be uninstalled",
                                   "%lld apps would be uninstalled", n)
                             : Lpf("applications.uninstall.progress.summary.success_count", n,
                                   "%lld app uninstalled successfully",
                                   "%lld apps uninstalled successfully", n));
    }
    if (const int n = result.partialCount(); n > 0) {
        chunks.push_back(dry ? Lpf("applications.uninstall.progress.summary.dry_partial_count", n,
                                   "%lld app would be partially removed",
                                   "%lld apps would be partially removed", n)
                             : Lpf("applications.uninstall.progress.summary.partial_count", n,
                                   "%lld app partially completed", "%lld apps partially completed",
                                   n));
    }
    if (const int n = result.failedCount(); n > 0)
        chunks.push_back(Lpf("applications.uninstall.progress.summary.failed_count", n,
                             "%lld app failed", "%lld apps failed", n));
    if (const int n = result.skippedOnlyCount(); n > 0)
        chunks.push_back(Lpf("applications.uninstall.progress.summary.skipped_count", n,
                             "%lld app skipped", "%lld apps skipped", n));
    // Files someone else removed first: named apart, and not in what was freed.
    if (const int n = result.alreadyGoneCount(); n > 0)
        chunks.push_back(Lpf("applications.uninstall.progress.summary.already_gone_count", n,
                             "%lld file was already gone", "%lld files were already gone", n));
    // Taken from each row whatever its outcome, since a partly removed app has freed space too. A
    // total of 0 adds no part, so "Freed" never appears with nothing behind it.
    std::int64_t freed = 0;
    for (const UninstallResultAppRow& row : result.apps)
        freed += row.bytesReclaimed;
    if (freed > 0) {
        chunks.push_back(dry ? Lf("applications.uninstall.progress.summary.dry_bytes_reclaimed",
                                  "Would free %@", formatByteCount(freed))
                             : Lf("applications.uninstall.progress.summary.bytes_reclaimed",
                                  "Freed %@", formatByteCount(freed)));
    }
    // "Dry run" alone says nothing was processed.
    if (chunks.empty() || (dry && chunks.size() == 1))
        return L("applications.uninstall.progress.summary.empty", "No items to process");
    std::string text;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        text += (i == 0 ? "" : " \u00B7 ") + chunks[i];
    return text;
}

std::string_view resultSummaryColor(const UninstallResultReport& result) {
    // The worst outcome decides: one failed app gives the failure colour however many succeeded,
    // then partial or skipped apps give the middle one. Files that were already gone do not change
    // the colour.
    if (result.failedCount() > 0)
        return "FF8A6B";
    if (result.partialCount() > 0 || result.skippedOnlyCount() > 0)
        return "FFC868";
    return "6BD896";
}

std::string appCountText(std::size_t count) {
    return Lpf("applications.uninstall.progress.app_count", count, "%lld app", "%lld apps", count);
}

// One line for each item that was not moved: failed, skipped or already gone. Names are added only
// when the result covers at least two apps, even if just one of them has lines.
std::vector<std::string> failureDetailLines(const UninstallResultReport& result) {
    const bool multi = result.apps.size() >= 2;
    std::vector<std::pair<int, std::string>> lines;
    for (const UninstallResultAppRow& row : result.apps) {
        for (const UninstallationOutcome& outcome : row.outcomes) {
            // Items that were really removed need no explanation. One that was gone beforehand is
            // also recorded as removed, so alreadyGone has to be tested too or its line would be
            // lost.
            if (outcome.result.kind == Result::removed && !outcome.alreadyGone)
                continue;
            const bool failed = outcome.result.kind == Result::failed;
            const std::string symbol = failed ? "\u2717" : "\u2298";
            const std::string kind = localizedName(outcome.resource.kind);
            // One line each: a name or path from disk shows its controls and breaks.
            const std::string name = platform::visibleName(row.app.displayName);
            const std::string path = platform::visibleName(outcome.resource.url.path());
            // Being already gone overrides the outcome's own reason. Otherwise reasonText may give
            // none, and the line is then built without the parentheses.
            const std::optional<std::string> reason =
                outcome.alreadyGone ? L("applications.uninstall.outcome.reason.already_gone",
                                        "Already gone; nothing was moved")
                                    : reasonText(outcome.result);
            std::string line;
            if (multi && reason)
                line = Lf("applications.uninstall.progress.artifact_line.app_with_reason",
                          "%@ %@ - %@ - %@ (%@)", symbol, name, kind, path, *reason);
            else if (multi)
                line = Lf("applications.uninstall.progress.artifact_line.app", "%@ %@ - %@ - %@",
                          symbol, name, kind, path);
            else if (reason)
                line = Lf("applications.uninstall.progress.artifact_line.with_reason",
                          "%@ %@ - %@ (%@)", symbol, kind, path, *reason);
            else
                line = Lf("applications.uninstall.progress.artifact_line", "%@ %@ - %@", symbol,
                          kind, path);
            // The number is the sort rank: failures 0, everything else 1.
            lines.emplace_back(failed ? 0 : 1, std::move(line));
        }
    }
    // Failures move to the top, where they are seen even if the list is cut short. The sort is
    // stable, so within each group the lines stay in the order of apps and outcomes.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (auto& line : lines)
        texts.push_back(std::move(line.second));
    return texts;
}

std::string detailsOverflowText(std::size_t hidden) {
    return Lpf("applications.uninstall.progress.details_more_count", hidden,
               "...%lld more item. See the log for details",
               "...%lld more items. See the log for details", hidden);
}

std::string detailsHeaderText() {
    return L("applications.uninstall.progress.details_header", "Details");
}

std::string elapsedText(double seconds) {
    std::string text =
        Lf("applications.uninstall.progress.elapsed_time", "Elapsed %.2f sec", seconds);
    // The formatter writes the POSIX point; the user's locale may want another mark.
    UErrorCode status = U_ZERO_ERROR;
    // Asks ICU for the decimal mark of the default locale. If that fails, the text keeps its
    // point, which is still readable.
    const icu::DecimalFormatSymbols symbols(icu::Locale::getDefault(), status);
    if (U_SUCCESS(status)) {
        std::string mark;
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)
            .toUTF8String(mark);
        if (!mark.empty() && mark != ".") {
            // Formats the seconds again with the same "%.2f" to learn which characters to look
            // for. Changing only that stretch leaves other points in a translation alone, such as
            // one that ends an abbreviation.
            const std::string number = platform::formatString("%.2f", seconds);
            const auto at = text.find(number);
            // For 3.5 seconds and a comma locale, "3.50" is found and becomes "3,50". A
            // translation that formats the number differently is not matched and stays as it is.
            if (at != std::string::npos) {
                std::string local = number;
                local.replace(local.find('.'), 1, mark);
                text.replace(at, number.size(), local);
            }
        }
    }
    return text;
}

std::optional<std::string> progressCounterText(int current, int total) {
    // A single item needs no counter. From two on, `current` is raised to at least 1, so a run
    // that has not reached its first item shows "1 / 5" and not "0 / 5".
    if (total < 2)
        return std::nullopt;
    return Lf("%lld / %lld", "%lld / %lld", std::max(current, 1), total);
}

double progressBarFill(int current, int total, double width) {
    // At least 2, so the bar can be seen before the first item is done: 3 of 12 at width 200 gives
    // 50, and 0 of 12 gives 2. A total of 0 is treated as 1 to avoid dividing by zero. There is no
    // upper limit, so `current` must stay within `total` for the fill to fit the width.
    return std::max(2.0, static_cast<double>(current) * width / std::max(total, 1));
}

std::string stopButtonText(bool cancelRequested) {
    // Changes as soon as cancelling is requested, while the run may still be finishing its current
    // step.
    return cancelRequested ? L("applications.uninstall.progress.canceling", "Canceling...")
                           : L("common.stop", "Stop");
}

std::string noLogFileText() {
    return L("applications.uninstall.progress.no_log", "No log file has been written yet.");
}

double uninstallHeroScale(bool running, double t) {
    // A slow pulse between 0.762 and 0.798 while running, repeating about every 2.5 units of t. At
    // rest it is exactly 1, so the hero is drawn at full size.
    return running ? 0.78 + 0.018 * std::sin(2.5 * t) : 1.0;
}

double uninstallHeroOffset(bool running, double t) {
    // Swings 6 either way at another rate than the scale, about 4.2 units of t for each round, so
    // the two movements do not run in step. It returns to 0 when the run ends.
    return running ? 6 * std::sin(1.5 * t) : 0.0;
}

double scanningHeroOffset(double t) {
    // Depends on t alone, with no resting state to ask for: it swings 5 either way about every 3.1
    // units of t.
    return 5 * std::sin(2 * t);
}

std::string scanningPathText(const std::string& currentDisplayPath) {
    // Stands in when there is no current path yet, so the line under the title is not blank.
    return currentDisplayPath.empty() ? std::string("/Applications") : currentDisplayPath;
}

std::string scanningTitleText() {
    return L("applications.scanning.title", "Scanning app files...");
}

}  // namespace brivane
