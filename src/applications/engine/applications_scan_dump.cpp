/*
 * Turns an applications report into a set of text files, one readable summary and several
 * tab-separated tables, and writes them to a folder when an environment variable asks for it.
 * Building and writing are separate: applicationsScanDumpFiles returns names and contents without
 * touching the disk, and writeApplicationsScanDump checks the switch, makes the folder and stores
 * them. Application rows, vendor groups and timestamps come from shared helpers, so the same value
 * reads alike in each file that shows it.
 */
#include "applications/engine/applications_scan_dump.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "platform/core/locations.h"
#include "platform/fs/atomic_file.h"
#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/file_size.h"

namespace brivane {

namespace {

// Tabs and line breaks separate cells and rows, so one inside a value would shift the columns.
// Each becomes a single space: a name holding A, a tab and B comes out as "A B".
std::string cell(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// Every row needs as many cells as the header, in the same order; nothing here checks it. The
// header is joined as given and only row values are cleaned. Without rows the result is the header
// line alone, and the text does not end in a line break.
std::string table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows) {
    const auto join = [](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += (i ? "\t" : "") + cells[i];
        return line;
    };
    std::string text = join(header);
    for (const auto& row : rows) {
        std::vector<std::string> cleaned;
        for (const std::string& value : row)
            cleaned.push_back(cell(value));
        text += "\n" + join(cleaned);
    }
    return text;
}

std::int64_t resourcesBytes(const ApplicationModel& app) {
    std::int64_t total = 0;
    for (const AppResource& resource : app.resources)
        total = addSaturating(total, resource.size);
    return total;
}

// The values line up with kAppHeader by position alone, 25 in each. A column added, removed or
// moved here needs the same change there.
std::vector<std::string> appRow(const ApplicationModel& app) {
    // Empty when there is no number of days to give. The cell then stays blank, which keeps it
    // apart from a real 0.
    const auto days = app.daysSinceLastUse();
    std::string groups;
    for (const std::string& group : app.securityApplicationGroupIdentifiers)
        groups += (groups.empty() ? "" : ",") + group;
    // Summed once and used for both the exact and the readable column.
    const std::int64_t resources = resourcesBytes(app);
    return {app.displayName,
            app.name,
            app.bundleID,
            app.shortVersion.value_or(app.buildVersion.value_or("")),
            app.vendor.value_or(""),
            localizedLabel(app.store),
            boolText(app.isSandboxed),
            boolText(app.isFromAppStore),
            boolText(app.isSystemApp),
            boolText(app.isRestricted),
            boolText(app.isRunning),
            boolText(app.isInLoginItems),
            boolText(app.is32BitsOnly),
            app.lastUsedDate ? scanDumpTimestamp(*app.lastUsedDate) : "",
            days ? std::to_string(*days) : "",
            boolText(app.isUnused()),
            std::to_string(app.bundleSize),
            formatByteCount(app.bundleSize),
            std::to_string(app.resources.size()),
            std::to_string(resources),
            formatByteCount(resources),
            std::to_string(app.totalSize()),
            formatByteCount(app.totalSize()),
            groups,
            app.url.path()};
}

// Shared by apps.tsv and unused.tsv, whose rows both come from appRow.
const std::vector<std::string> kAppHeader = {"displayName",
                                             "name",
                                             "bundleID",
                                             "version",
                                             "vendor",
                                             "store",
                                             "isSandboxed",
                                             "isFromAppStore",
                                             "isSystemApp",
                                             "isRestricted",
                                             "isRunning",
                                             "isInLoginItems",
                                             "is32BitsOnly",
                                             "lastUsedDate",
                                             "daysSinceLastUse",
                                             "isUnused",
                                             "bundleSizeBytes",
                                             "bundleSizeHuman",
                                             "resourcesCount",
                                             "resourcesBytes",
                                             "resourcesHuman",
                                             "totalBytes",
                                             "totalHuman",
                                             "appGroupIDs",
                                             "url"};

struct VendorGroup {
    std::string name;
    // Points into the list given to vendorGroups. The groups are valid only while that vector
    // lives and is not changed.
    std::vector<const ApplicationModel*> apps;
    std::int64_t bytes = 0;
};

// Largest first; groups with equal counts keep the order they were first met in.
std::vector<VendorGroup> vendorGroups(const std::vector<ApplicationModel>& applications) {
    const std::string other = platform::L("common.other", "Other");
    std::vector<VendorGroup> groups;
    for (const ApplicationModel& app : applications) {
        // Applications without a vendor are gathered under the localized word for other; a vendor
        // whose name is that very word would join the same group.
        const std::string name = app.vendor.value_or(other);
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const VendorGroup& group) { return group.name == name; });
        if (found == groups.end()) {
            groups.push_back({name, {}, 0});
            // push_back may move the vector's storage, which invalidates the old iterator, so it
            // is taken again from the new end.
            found = groups.end() - 1;
        }
        found->apps.push_back(&app);
        found->bytes =
            addSaturating(found->bytes, addSaturating(app.bundleSize, resourcesBytes(app)));
    }
    // The stable sort is what keeps ties in place: counts of 2, 5 and 2 become 5, then the first
    // 2, then the second.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.apps.size() > b.apps.size(); });
    return groups;
}

// Fills the label with spaces so the colons line up: "Unused apps" has 11 characters and gets 39
// spaces at a width of 50. The length is tested first because the subtraction is unsigned and
// would wrap for a longer label, which simply gets no padding. Width is counted in bytes, so it
// suits plain ASCII labels.
std::string padded(const std::string& label, std::size_t width) {
    return label + std::string(label.size() < width ? width - label.size() : 0, ' ') + ": ";
}

// Builds the text line by line, each ending in a line break. The sizes of leftovers and installers
// are added up here, while the unused and overall sizes come from the report's own methods.
std::string summary(const ApplicationsReport& report) {
    std::int64_t leftovers = 0;
    for (const auto& group : report.orphanLeftovers)
        leftovers = addSaturating(leftovers, group.totalSize);
    std::int64_t installers = 0;
    for (const auto& installer : report.installers)
        installers = addSaturating(installers, installer.size);
    std::string text;
    const auto line = [&](const std::string& value) { text += value + "\n"; };
    line("Brivane Applications Scan \u2014 " + scanDumpTimestamp(report.generatedAt));
    line(std::string(70, '='));
    line("");
    line("Top-line counts (compare with QVX home cards)");
    line(std::string(70, '-'));
    // This label is exactly 51 characters long, so the colon follows it directly.
    line(padded("Total applications (including /System/Applications)", 51) +
         std::to_string(report.applications.size()));
    line(padded("Manageable apps (UI count, QVX target 40)", 51) +
         std::to_string(report.manageableApps().size()));
    line(padded("Unused apps", 50) + std::to_string(report.unusedApps.size()) + "   (" +
         formatByteCount(report.unusedAppsSize()) + ")");
    line(padded("Available updates", 50) + std::to_string(report.updates.size()));
    line(padded("Application leftovers", 50) + std::to_string(report.orphanLeftovers.size()) +
         "   (" + formatByteCount(leftovers) + ")");
    line(padded("Installer files (DMG/PKG)", 50) + std::to_string(report.installers.size()) +
         "   (" + formatByteCount(installers) + ")");
    // Need not equal the sum of the sizes printed above: it also takes in the resources of
    // applications in use, and counts an installer inside a leftover group once.
    line(padded("Total size", 50) + formatByteCount(report.totalSize()));
    line("");
    line("Store breakdown (compare with QVX Store sidebar)");
    line(std::string(70, '-'));
    // The order is fixed, not by count, and stores without applications are left out. The same
    // list stands in applicationsScanDumpFiles; a new store has to be added to both or its
    // applications are missing from the breakdown.
    for (const auto store :
         {ApplicationModel::Store::macAppStore, ApplicationModel::Store::developerID,
          ApplicationModel::Store::apple, ApplicationModel::Store::unsignedStore,
          ApplicationModel::Store::unknown}) {
        const auto count = std::count_if(report.applications.begin(), report.applications.end(),
                                         [&](const auto& app) { return app.store == store; });
        if (count > 0)
            line(localizedLabel(store) + "\t" + std::to_string(count));
    }
    line("");
    line("Vendor breakdown (top 10) (compare with QVX Vendor sidebar)");
    line(std::string(70, '-'));
    const std::vector<VendorGroup> groups = vendorGroups(report.applications);
    // The groups arrive sorted, so the first ten are the largest by number of applications. The
    // full list goes to vendors.tsv.
    for (std::size_t i = 0; i < groups.size() && i < 10; ++i)
        line(groups[i].name + "\t" + std::to_string(groups[i].apps.size()));
    return text;
}

}  // namespace

bool isScanDumpEnabled() {
    const char* value = std::getenv("BRIVANE_SCAN_DUMP");
    // Only the exact text "1" switches the dump on; "true", an empty value or an unset variable
    // leave it off. The null test comes first because a string_view cannot be made from a null
    // pointer.
    return value != nullptr && std::string_view(value) == "1";
}

// Gives local time with its distance from UTC, or a Z when that distance is zero. Fractions of a
// second are dropped. The report's folder name is made from this text too, so a change of format
// also changes the folder names.
std::string scanDumpTimestamp(platform::WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(time));
    // localtime_r is not required to read the time zone setting itself, so tzset runs before it.
    std::tm local{};
    ::tzset();
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string stamp = text;
    // Seconds east of UTC, negative to the west, with summer time already included for this
    // moment.
    const long offset = local.tm_gmtoff;
    if (offset == 0)
        return stamp + "Z";
    // The sign is taken off before dividing, so hours and minutes both come out positive. An
    // offset of -12600 gives 3 hours and 1800 / 60 = 30 minutes, printed as -03:30.
    const long magnitude = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                  (magnitude % 3600) / 60);
    return stamp + zone;
}

// Returns pairs of file name and contents, in the order they will be written. One rows list serves
// all the tables, so it has to be cleared before each new one, or the rows of the table before
// would be carried over.
std::vector<std::pair<std::string, std::string>> applicationsScanDumpFiles(
    const ApplicationsReport& report) {
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("summary.txt", summary(report));

    std::vector<std::vector<std::string>> rows;
    for (const auto& app : report.applications)
        rows.push_back(appRow(app));
    files.emplace_back("apps.tsv", table(kAppHeader, rows));
    rows.clear();
    for (const auto& app : report.unusedApps)
        rows.push_back(appRow(app));
    files.emplace_back("unused.tsv", table(kAppHeader, rows));

    rows.clear();
    for (const auto& update : report.updates) {
        // A missing release date, size or notes address leaves its cell empty. The cells follow
        // the header given to table below, so both have to change together.
        rows.push_back({update.displayName, update.bundleID, update.currentVersion,
                        update.availableVersion, update.sourceLabel,
                        update.releasedAt ? scanDumpTimestamp(*update.releasedAt) : "",
                        update.updateSizeBytes ? std::to_string(*update.updateSizeBytes) : "",
                        update.updateSizeBytes ? formatByteCount(*update.updateSizeBytes) : "",
                        update.releaseNotesURL.value_or("")});
    }
    files.emplace_back(
        "updates.tsv",
        table({"displayName", "bundleID", "currentVersion", "availableVersion", "source",
               "releasedAt", "updateSizeBytes", "updateSizeHuman", "releaseNotesURL"},
              rows));

    rows.clear();
    for (const auto& group : report.orphanLeftovers) {
        std::string urls;
        // Paths are joined with a bar between spaces, since a comma is common enough in file names
        // to make the list hard to split.
        for (const auto& url : group.resourceURLs)
            urls += (urls.empty() ? "" : " | ") + url.path();
        rows.push_back({group.id, std::to_string(group.totalSize), formatByteCount(group.totalSize),
                        std::to_string(group.resourceURLs.size()), urls});
    }
    files.emplace_back("leftovers.tsv", table({"bundleID/folder", "totalBytes", "totalHuman",
                                               "resourceCount", "resourceURLs"},
                                              rows));

    rows.clear();
    for (const auto& installer : report.installers) {
        rows.push_back({installer.url.lastPathComponent(), installer.kind,
                        std::to_string(installer.size), formatByteCount(installer.size),
                        installer.url.path()});
    }
    files.emplace_back("installers.tsv",
                       table({"filename", "kind", "sizeBytes", "sizeHuman", "url"}, rows));

    rows.clear();
    // Takes every vendor, in the same order as the summary's first ten. Bytes cover each
    // application's bundle and resources.
    for (const VendorGroup& group : vendorGroups(report.applications)) {
        std::string ids;
        for (const ApplicationModel* app : group.apps)
            ids += (ids.empty() ? "" : ",") + app->bundleID;
        rows.push_back({group.name, std::to_string(group.apps.size()), std::to_string(group.bytes),
                        formatByteCount(group.bytes), ids});
    }
    files.emplace_back("vendors.tsv",
                       table({"vendor", "count", "totalBytes", "totalHuman", "bundleIDs"}, rows));

    rows.clear();
    for (const auto store :
         {ApplicationModel::Store::macAppStore, ApplicationModel::Store::developerID,
          ApplicationModel::Store::apple, ApplicationModel::Store::unsignedStore,
          ApplicationModel::Store::unknown}) {
        std::int64_t count = 0;
        std::int64_t bytes = 0;
        for (const auto& app : report.applications) {
            if (app.store != store)
                continue;
            ++count;
            // Adds each application in full. A resource shared by two applications counts for
            // both, unlike in the report's total size.
            bytes = addSaturating(bytes, addSaturating(app.bundleSize, resourcesBytes(app)));
        }
        // Skips stores without applications, as the summary does.
        if (count > 0)
            rows.push_back({localizedLabel(store), std::to_string(count), std::to_string(bytes),
                            formatByteCount(bytes)});
    }
    files.emplace_back("stores.tsv", table({"store", "count", "totalBytes", "totalHuman"}, rows));
    return files;
}

// Returns the folder's path, or nothing when the switch is off or the folder cannot be made. A
// returned path does not promise that all files are in it, because a failed write is passed over.
std::optional<std::string> writeApplicationsScanDump(const ApplicationsReport& report) {
    if (!isScanDumpEnabled())
        return std::nullopt;
    std::string name = scanDumpTimestamp(report.generatedAt);
    // The time and zone lose their colons, which the Finder would show as slashes: T10:20:30+02:00
    // becomes T10-20-30+02-00. Reports generated within the same second and zone share a folder.
    std::replace(name.begin(), name.end(), ':', '-');
    const std::string folder =
        platform::homePath("Library/Caches") + "/com.brivane.mac/scan-dump/" + name;
    // With an error code passed in, the filesystem calls report failure through it instead of
    // throwing, so a folder that cannot be made ends in an empty result.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error for create_directories, so a repeated dump goes on.
    // The second test confirms that the path really is a directory before anything is written.
    if (error || !std::filesystem::is_directory(folder, error))
        return std::nullopt;
    for (const auto& [file, text] : applicationsScanDumpFiles(report)) {
        // The try stands inside the loop, so after an exception the loop goes on with the next
        // file.
        try {
            platform::writeFileAtomically(folder + "/" + file, text);
        } catch (const std::exception&) {
            // One file that cannot be written does not stop the others.
        }
    }
    return folder;
}

}  // namespace brivane
