#include "applications/leftovers/login_items_fetcher.h"

#include "applications/leftovers/fetcher_support.h"
#include "platform/fs/directory_listing.h"

namespace brivane {

std::vector<AppResource> LoginItemsFetcher::fetch(const ApplicationModel& application,
                                                  const FetcherContext& context) const {
    std::vector<AppResource> resources;
    if (application.isInLoginItems) {
        // The application's own registration: its url is the bundle, which this record
        // never asks to remove.
        AppResource bundle = AppResource::make(
            application.url, AppResource::Kind::loginItem, ApplicationGroupType::other, 0,
            AppResource::Source::bundleIDMatch(), application.bundleID);
        bundle.requiresPrivilege = pathRequiresPrivilege(application.url.path());
        resources.push_back(std::move(bundle));
    }
    const platform::FileURL folder = application.url.appendingPathComponent("Contents")
                                         .appendingPathComponent("Library")
                                         .appendingPathComponent("LoginItems");
    const auto names = platform::directoryEntryNames(folder.path());
    if (!names)
        return resources;
    for (const std::string& name : *names) {
        const platform::FileURL item = folder.appendingPathComponent(name);
        if (item.pathExtension() != "app")
            continue;
        context.report(item.path());
        resources.push_back(
            AppResource::make(item, AppResource::Kind::loginItem, ApplicationGroupType::other, 0,
                              AppResource::Source::bundleIDMatch(), application.bundleID));
    }
    return resources;
}

}  // namespace brivane
