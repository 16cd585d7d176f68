#include "applications/leftovers/knowledge_base_fetcher.h"

#include <array>
#include <set>

#include "applications/leftovers/fetcher_support.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

constexpr std::int64_t kSlowLookupMilliseconds = 5;
constexpr std::int64_t kSlowProbeMilliseconds = 30;

struct ClassRow {
    std::string_view fragment;
    KnowledgeBaseFetcher::PathClass pathClass;
};

constexpr std::array<ClassRow, 11> kClasses = {{
    {"/caches/", {AppResource::Kind::cache, ApplicationGroupType::cachesUser}},
    {"/preferences/", {AppResource::Kind::preference, ApplicationGroupType::preferencesUser}},
    {"/logs/", {AppResource::Kind::log, ApplicationGroupType::logsUser}},
    {"/launchagents/", {AppResource::Kind::launchAgent, ApplicationGroupType::userLaunchAgent}},
    {"/launchdaemons/",
     {AppResource::Kind::launchDaemon, ApplicationGroupType::systemLaunchDaemon}},
    {"/group containers/",
     {AppResource::Kind::groupContainer, ApplicationGroupType::groupContainersUser}},
    {"/containers/", {AppResource::Kind::container, ApplicationGroupType::containersUser}},
    {"/saved application state/",
     {AppResource::Kind::savedState, ApplicationGroupType::cachesUser}},
    {"/cookies/", {AppResource::Kind::cookie, ApplicationGroupType::cachesUser}},
    {"/application support/",
     {AppResource::Kind::applicationSupport, ApplicationGroupType::applicationSupportUser}},
    {"/developer/", {AppResource::Kind::groupContainer, ApplicationGroupType::groupContainersUser}},
}};

}  // namespace

KnowledgeBaseFetcher::PathClass KnowledgeBaseFetcher::classifyPath(std::string_view path) {
    const std::string lowered = platform::lowercased(path);
    for (const ClassRow& row : kClasses) {
        if (lowered.find(row.fragment) != std::string::npos)
            return row.pathClass;
    }
    return {AppResource::Kind::other, ApplicationGroupType::other};
}

std::vector<AppResource> KnowledgeBaseFetcher::probePaths(const std::vector<std::string>& paths,
                                                          const ApplicationModel& application,
                                                          const FetcherContext& context) {
    std::vector<AppResource> resources;
    for (const std::string& stored : paths) {
        const std::string path = platform::expandingTilde(stored);
        if (context.kb->isProtectedPath(path))
            continue;
        const PathClass pathClass = classifyPath(path);
        if (auto resource = resourceForExistingPath(path, pathClass.kind, pathClass.groupType,
                                                    AppResource::Source::knowledgeBase(),
                                                    application.bundleID, context)) {
            resources.push_back(std::move(*resource));
        }
    }
    return resources;
}

std::vector<AppResource> KnowledgeBaseFetcher::fetch(const ApplicationModel& application,
                                                     const FetcherContext& context) const {
    std::set<std::string> seen;
    std::vector<std::string> paths;
    for (const std::string& name : appNameCandidates(application)) {
        if (!seen.insert(name).second)
            continue;
        const platform::MonotonicTime lookupStart = platform::monotonicNow();
        paths = context.kb->appFilePaths(name);
        const std::int64_t lookupMs = wholeMillisecondsSince(lookupStart);
        if (!paths.empty() || lookupMs > kSlowLookupMilliseconds) {
            platform::emitTrace(platform::TraceLine("apps.kb.lookup")
                                    .add("bundleID", application.bundleID)
                                    .add("name", name)
                                    .add("paths", paths.size())
                                    .add("lookupMs", lookupMs));
        }
        if (!paths.empty())
            break;
    }
    if (paths.empty())
        return {};
    const platform::MonotonicTime probeStart = platform::monotonicNow();
    std::vector<AppResource> resources = probePaths(paths, application, context);
    const std::int64_t probeMs = wholeMillisecondsSince(probeStart);
    if (probeMs > kSlowProbeMilliseconds || resources.size() < paths.size()) {
        platform::emitTrace(platform::TraceLine("apps.kb.probe")
                                .add("bundleID", application.bundleID)
                                .add("requested", paths.size())
                                .add("hit", resources.size())
                                .add("probeMs", probeMs));
    }
    return resources;
}

}  // namespace brivane
