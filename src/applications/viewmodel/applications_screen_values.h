// What the applications screens show, as plain values: the texts, colours, figures,
// enabled states and sizes of the uninstall list rows, the single-app confirmation, the
// review cards, the resource detail and the uninstall progress screen. The widgets only
// paint these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applications/engine/applications_report.h"
#include "applications/model/application_model.h"
#include "applications/viewmodel/applications_vocabulary.h"
#include "platform/core/clock.h"

namespace brivane {

// A colour as the screens name it: a six-digit hex colour, or white when empty, at an
// opacity.
struct ScreenTint {
    std::string_view hex;
    double opacity = 1;
    bool operator==(const ScreenTint&) const = default;
};

// ---- Uninstall list rows ----------------------------------------------------------------

struct RowSubtitle {
    std::string text;         // empty: no text
    bool monospaced = false;  // the bundle identifier stands in for the vendor
    bool showsCertLabel = false;
    std::string certLabel;
};
RowSubtitle rowSubtitle(const ApplicationModel& app);
ScreenTint certKindTint(ApplicationModel::CertKind kind);

std::string lastUsedLabelText();  // "Last Used"
std::string lastUsedDateText(platform::WallTime date);
// Present and not the distant past.
bool hasKnownLastUse(const ApplicationModel& app);
// The date, or "Unknown".
std::string lastUsedValueText(const ApplicationModel& app);
// The footprint as shown (the view model's text), or "—" below 1 byte.
std::string rowSizeText(std::int64_t totalSize, const std::string& footprintText);
// A resource's size in its row: "≥ 12 KB" when its measure stopped short of the whole.
std::string resourceSizeText(const AppResource& resource);

// The check box of a row or of a category header: symbol and colour.
struct CheckboxLook {
    std::string_view symbol;
    ScreenTint tint;
};
CheckboxLook rowCheckbox(UninstallSelectionState state);
CheckboxLook categoryCheckbox(UninstallSelectionState state);
CheckboxLook resourceCheckbox(bool selected);
struct ChevronLook {
    std::string_view symbol;
    double opacity;
};
ChevronLook rowChevron(bool expanded);

// ---- Vendors ------------------------------------------------------------------------------

// Apps without a vendor under "Other"; an empty vendor is a group of its own; input order
// kept within each group.
std::map<std::string, std::vector<ApplicationModel>> groupAppsByVendor(
    const std::vector<ApplicationModel>& apps);
using VendorCount = std::pair<std::string, int>;
// Larger counts first; equal counts by the locale's order of the names.
bool vendorCountPrecedes(const VendorCount& a, const VendorCount& b);

// ---- Manager texts ------------------------------------------------------------------------

std::string bulkUninstallTitle(int count);
std::string singleUninstallTitle(const std::optional<ApplicationModel>& target);
std::string bulkUninstallMessage(std::int64_t bytes);
// The destructive button of a removal's confirmation: `live` ("Uninstall", "Move to
// Trash"), or "Start Dry Run" in dry run, where it moves nothing.
std::string removalConfirmText(const std::string& live, bool dryRun);
std::string uninstallSelectionSummaryText(int count, std::int64_t bytes);
// The uninstall list's Select value; the updates' and the leftovers' have a key of their own.
std::string selectedItemCountText(int count);
std::string selectionItemCountText(int count);
std::string leftoversItemSummaryText(int count, std::int64_t bytes);
std::string noSearchResultsText(const std::string& query);
std::string uninstallAppMenuTitle(const std::string& displayName);
std::string selectedUpdatesCountText(int count);
std::string uninstallActionText();  // "Uninstall"
std::string emptyUninstallListText();

// The single-app confirmation: what the run would free, and what it tells beyond that.
struct SingleUninstallFigures {
    std::int64_t estimate = 0;  // bundle plus resources, less what is kept back
    bool bundleKept = false;    // the app stays installed
    int keptCount = 0;          // resources kept back
    int privilegedCount = 0;    // removed through the administrator's Trash
};
SingleUninstallFigures singleUninstallFigures(const ApplicationModel& target,
                                              const std::set<std::string>& deselected);
// In dry run it says that nothing will be moved.
std::string singleUninstallMessage(const std::optional<ApplicationModel>& target,
                                   const std::set<std::string>& deselected, bool dryRun);

// ---- Resource detail -----------------------------------------------------------------------

enum class AppResourceDisplayCategory : std::uint8_t {
    binary,
    container,
    userData,
    applicationSupport,
    preference,
    log,
    plugin,
    loginItem,
    dockEntry,
    other,
};
inline constexpr int kResourceDisplayCategoryCount = 10;
std::string_view rawValue(AppResourceDisplayCategory category);
std::optional<AppResourceDisplayCategory> resourceDisplayCategoryFromRawValue(std::string_view raw);
std::string title(AppResourceDisplayCategory category);
AppResourceDisplayCategory displayCategory(AppResource::Kind kind);

struct ResourceSection {
    AppResourceDisplayCategory category;
    std::string label;
    std::vector<AppResource> resources;
    std::int64_t totalSize = 0;
};
// The bundle first (when sized) among Binary Files, then each non-empty category in its
// fixed order, resources in their stored order within it.
std::vector<ResourceSection> resourceSections(const ApplicationModel& app);
std::string resourceCountText(std::size_t count);  // "(%lld)"
std::string categoryHelpText(UninstallSelectionState state);
std::string resourceHelpText(bool selected);
std::string resourcesResolvingText();
std::string resourcesEmptyText();
std::string resourcesSelectionHintText();

// ---- Uninstall list -------------------------------------------------------------------

// One line of the uninstall list: an application's row, or a line of the detail shown
// under an expanded one.
struct UninstallListEntry {
    enum class Kind : std::uint8_t { app, resolving, empty, hint, header, resource };
    Kind kind = Kind::app;
    int app = 0;            // position of the application in the list
    int section = -1;       // header and resource: the section of resourceSections(app)
    int resource = -1;      // resource: its position in the section
    bool lastOfApp = true;  // the last line of the application: the divider goes under it
    bool operator==(const UninstallListEntry&) const = default;
};
// Every line, in order: each application, and under an expanded one, the calculating line
// while its sizes resolve, then "No associated resources found." or the hint (when not
// selected) and each section's header and resources.
std::vector<UninstallListEntry> uninstallListEntries(
    int appCount, const std::function<const ApplicationModel&(int)>& appAt,
    const std::function<const std::vector<ResourceSection>&(int)>& sectionsAt,
    const std::set<std::string>& expanded, const std::set<std::string>& resolving,
    const std::set<std::string>& selected);

// Where a click on an application's row lands: the chevron's 44-point button with its
// 14 points of padding on the right, the selection button everywhere else.
enum class UninstallRowHit : std::uint8_t { select, expand };
UninstallRowHit uninstallRowHit(double x, double rowWidth);

// ---- Review screen ------------------------------------------------------------------------

std::string manageableAppsHeadline(int count);

struct ReviewCardTexts {
    std::string title;
    std::string subtitle;  // empty where the card has none
    bool found = false;    // the card's list is not empty
    bool primaryEnabled = false;
    // Some of what the card stands for could not be checked: no all-clear picture.
    bool incomplete = false;
};
// Updates found, or none; and the applications that could not be checked, with why.
ReviewCardTexts updaterCardTexts(const ApplicationsReport& report);
// "1 app could not be checked" and a line per application with its reason; none when every
// application was checked.
std::optional<std::string> uncheckedUpdatesText(const ApplicationsReport& report);
ReviewCardTexts unusedCardTexts(const ApplicationsReport& report);
ReviewCardTexts leftoversCardTexts(const ApplicationsReport& report);
ReviewCardTexts installersCardTexts(const ApplicationsReport& report);
// The first three entries' bundle URLs, in report order.
std::vector<platform::FileURL> updaterCardIcons(const ApplicationsReport& report);
std::vector<platform::FileURL> unusedCardIcons(const ApplicationsReport& report);

struct ReviewGrid {
    double width = 0;
    double height = 0;
    double updaterWidth = 0;
    double rightWidth = 0;
    double unusedHeight = 0;
    double bottomHeight = 0;
    double bottomCardWidth = 0;
};
// From the space the grid gets after its own padding.
ReviewGrid reviewGrid(double availableWidth, double availableHeight);

// ---- Card chrome --------------------------------------------------------------------------

struct HeroBadgeGeometry {
    double cornerRadius;
    double symbolSize;
};
HeroBadgeGeometry heroBadgeGeometry(double size);
struct IconBadgeGeometry {
    double cornerRadius;
    double placeholderSize;
};
IconBadgeGeometry iconBadgeGeometry(double size);
// A review card's button face: white fill, black shadow and whole-control opacity. A
// disabled one is drawn at half opacity, never pressed, so it does not read as live.
struct CardButtonLook {
    double backgroundOpacity;
    double shadowOpacity;  // primary only
    double opacity;
    bool operator==(const CardButtonLook&) const = default;
};
CardButtonLook cardButtonLook(bool primary, bool pressed, bool enabled = true);

// ---- Uninstall progress -------------------------------------------------------------------

std::string heroTitle(bool inProgress, const std::optional<UninstallResultReport>& result);
std::string resultSummaryText(const UninstallResultReport& result);
std::string_view resultSummaryColor(const UninstallResultReport& result);
std::string appCountText(std::size_t count);
std::vector<std::string> failureDetailLines(const UninstallResultReport& result);
inline constexpr std::size_t kShownDetailLines = 5;
std::string detailsOverflowText(std::size_t hidden);
std::string detailsHeaderText();
std::string elapsedText(double seconds);
// Shown only for two or more apps.
std::optional<std::string> progressCounterText(int current, int total);
double progressBarFill(int current, int total, double width);
std::string stopButtonText(bool cancelRequested);
std::string noLogFileText();

// The hero's motion at frame time t: running, it breathes and bobs; done, it rests.
double uninstallHeroScale(bool running, double t);
double uninstallHeroOffset(bool running, double t);
// The scanning hero's bob.
double scanningHeroOffset(double t);
// The scanning path line: the live path, or "/Applications" before the first.
std::string scanningPathText(const std::string& currentDisplayPath);
std::string scanningTitleText();

}  // namespace brivane
