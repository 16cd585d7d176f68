/*
 * Derives the applications report's filtered list and its byte totals from the records the scan
 * left in it. Nothing is cached, so each call walks the lists again and reflects their present
 * content. The two totals differ in method: unusedAppsSize adds plainly, while totalSize remembers
 * paths to avoid counting a file twice.
 */
#include "applications/engine/applications_report.h"

#include <set>
#include <string>

#include "scan/file_size.h"

namespace brivane {

namespace {

std::int64_t resourcesSize(const ApplicationModel& app) {
    std::int64_t total = 0;
    for (const AppResource& resource : app.resources)
        total = addSaturating(total, resource.size);
    return total;
}

}  // namespace

bool ApplicationsReport::isManageable(const ApplicationModel& app) {
    // The path test catches a bundle inside another one: /Applications/A.app/Contents/B.app is
    // left out, while /Applications/A.app itself does not match.
    if (app.isRestricted || app.url.path().find(".app/Contents/") != std::string::npos)
        return false;
    return !app.isSystemApp || app.isFromAppStore;
}

std::vector<ApplicationModel> ApplicationsReport::manageableApps() const {
    std::vector<ApplicationModel> manageable;
    for (const ApplicationModel& app : applications)
        if (isManageable(app))
            manageable.push_back(app);
    return manageable;
}

std::int64_t ApplicationsReport::unusedAppsSize() const {
    std::int64_t total = 0;
    for (const ApplicationModel& app : unusedApps)
        total = addSaturating(addSaturating(total, app.bundleSize), resourcesSize(app));
    return total;
}

std::int64_t ApplicationsReport::totalSize() const {
    std::set<std::string> counted;
    std::int64_t total = 0;
    const auto add = [&](const platform::FileURL& url, std::int64_t size) {
        // insert tells whether the path is new, so the first size seen for a path is the one that
        // counts.
        if (counted.insert(url.path()).second)
            total = addSaturating(total, size);
    };
    for (const ApplicationModel& app : unusedApps) {
        add(app.url, app.bundleSize);
        for (const AppResource& resource : app.resources)
            add(resource.url, resource.size);
    }
    for (const ApplicationModel& app : applications)
        for (const AppResource& resource : app.resources)
            add(resource.url, resource.size);
    // A group's files carry no sizes of their own: the group counts whole, and its files
    // are marked so an installer among them is not counted again.
    for (const OrphanLeftoverGroup& group : orphanLeftovers) {
        // This has to come before the installers. If a group of 80 bytes contains an installer of
        // 30, the path is marked here and the total grows by 80, not 110.
        total = addSaturating(total, group.totalSize);
        for (const platform::FileURL& url : group.resourceURLs)
            counted.insert(url.path());
    }
    for (const InstallerArtifact& installer : installers)
        add(installer.url, installer.size);
    return total;
}

}  // namespace brivane
