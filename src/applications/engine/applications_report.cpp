#include "applications/engine/applications_report.h"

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

std::vector<ApplicationModel> ApplicationsReport::manageableApps() const {
    std::vector<ApplicationModel> manageable;
    for (const ApplicationModel& app : applications) {
        if (app.isRestricted || app.url.path().find(".app/Contents/") != std::string::npos)
            continue;
        if (app.isSystemApp && !app.isFromAppStore)
            continue;
        manageable.push_back(app);
    }
    return manageable;
}

std::int64_t ApplicationsReport::unusedAppsSize() const {
    std::int64_t total = 0;
    for (const ApplicationModel& app : unusedApps)
        total = addSaturating(addSaturating(total, app.bundleSize), resourcesSize(app));
    return total;
}

std::int64_t ApplicationsReport::totalSize() const {
    std::int64_t total = unusedAppsSize();
    for (const OrphanLeftoverGroup& group : orphanLeftovers)
        total = addSaturating(total, group.totalSize);
    for (const InstallerArtifact& installer : installers)
        total = addSaturating(total, installer.size);
    for (const ApplicationModel& app : applications)
        total = addSaturating(total, resourcesSize(app));
    return total;
}

}  // namespace brivane
