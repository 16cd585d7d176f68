#include "applications/leftovers/pdf_services_fetcher.h"

#include <algorithm>
#include <set>

#include "applications/inventory/directory_entries.h"
#include "applications/leftovers/fetcher_support.h"
#include "platform/text/text.h"

namespace brivane {

std::vector<AppResource> PDFServicesFetcher::fetch(const ApplicationModel& application,
                                                   const FetcherContext& context) const {
    std::set<std::string> names;
    for (const std::string& name : appNameCandidates(application))
        names.insert(platform::lowercased(name));
    const auto matches = [&names](const std::string& key) {
        std::string spaced = key;
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        if (names.contains(key) || names.contains(spaced))
            return true;
        // A prefix match needs a name long enough not to claim other workflows.
        return std::any_of(names.begin(), names.end(), [&key](const std::string& name) {
            return name.size() >= kMinimumMatchKeyLength && key.starts_with(name);
        });
    };
    const platform::FileURL root = context.homeURL.appendingPathComponent("Library/PDF Services");
    std::vector<AppResource> resources;
    for (const DirectoryEntry& entry : listDirectoryEntries(root.path())) {
        const platform::FileURL url(entry.path);
        if (!matches(platform::lowercased(url.deletingPathExtension().lastPathComponent())))
            continue;
        if (auto resource = resourceForExistingPath(
                entry.path, AppResource::Kind::pdfService, ApplicationGroupType::other,
                AppResource::Source::fts(), application.bundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    return resources;
}

}  // namespace brivane
