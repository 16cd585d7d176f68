/*
 * Finds updates for applications whose bundle identifier names a GitHub repository, by asking for
 * that repository's latest release. Each candidate gets its own task, whose answer passes through
 * lookup, classify and parseRelease and comes back either as a release or as one of three kinds of
 * failure. The tasks add their updates and counters to one state guarded by a lock. The caller
 * waits until they finish or the overall deadline passes, traces the counters and returns the
 * updates gathered so far, in the order the tasks finished.
 */
#include "applications/updates/github_releases_update_checker.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>

#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "platform/core/trace.h"
#include "platform/text/json.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"

namespace brivane {
namespace {

using Json = platform::Json;

// Takes the largest file of the preferred kind, not the largest overall: with disk images of 80
// and 95 bytes and a zip of 200, the answer is 95. One entry that is not an object makes the whole
// list count as unusable.
std::optional<std::int64_t> preferredAssetSize(const Json& release) {
    const auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array())
        return std::nullopt;
    for (const auto& asset : *assets)
        if (!asset.is_object())
            return std::nullopt;
    // 0 stands for "none seen", so a kind whose files report a size of 0 is passed over for the
    // next one.
    std::int64_t dmg = 0;
    std::int64_t pkg = 0;
    std::int64_t zip = 0;
    for (const auto& asset : *assets) {
        const auto name = platform::optionalString(asset, "name");
        const auto size = platform::optionalInt64(asset, "size");
        if (!name || !size)
            continue;
        const std::string lower = platform::lowercased(*name);
        const auto endsWith = [&lower](std::string_view suffix) {
            // The length test comes first because the subtraction below would wrap around for a
            // name shorter than the suffix.
            return lower.size() >= suffix.size() &&
                   lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (endsWith(".dmg"))
            dmg = std::max(dmg, *size);
        else if (endsWith(".pkg"))
            pkg = std::max(pkg, *size);
        else if (endsWith(".zip"))
            zip = std::max(zip, *size);
    }
    if (dmg > 0)
        return dmg;
    if (pkg > 0)
        return pkg;
    if (zip > 0)
        return zip;
    return std::nullopt;
}

}  // namespace

// Reads owner and repository from the third and fourth pieces: "io.github.owner.tool.helper" gives
// ("owner", "tool"), and later pieces are ignored. "com.github.owner" has only three pieces and
// gives none. The comparison is case-sensitive, so "IO.GitHub.owner.tool" gives none too.
std::optional<std::pair<std::string, std::string>> repositoryFromBundleID(
    const std::string& bundleID) {
    const auto pieces = platform::splitNonEmpty(bundleID, '.');
    if (pieces.size() < 4)
        return std::nullopt;
    if ((pieces[0] != "io" && pieces[0] != "com") || pieces[1] != "github")
        return std::nullopt;
    return std::make_pair(pieces[2], pieces[3]);
}

std::shared_ptr<GitHubReleasesUpdateChecker> GitHubReleasesUpdateChecker::standard(
    const UpdateEndpoints& endpoints) {
    auto checker = std::make_shared<GitHubReleasesUpdateChecker>();
    checker->session = makeUpdateSession(endpoints.caFile, 5, 6, 4);
    checker->apiBase = endpoints.codeHostAPIURL();
    return checker;
}

std::vector<ApplicationUpdate> GitHubReleasesUpdateChecker::checkForUpdates(
    const std::vector<ApplicationModel>& apps, const UpdateProgress& progress) const {
    struct Candidate {
        ApplicationModel app;
        std::string owner;
        std::string repo;
    };
    std::vector<Candidate> candidates;
    for (const auto& app : apps) {
        if (app.isSystemApp || app.isRestricted || isProtectedFromUpdateChecks(app.bundleID))
            continue;
        if (auto repository = repositoryFromBundleID(app.bundleID))
            candidates.push_back({app, repository->first, repository->second});
    }
    if (candidates.empty())
        return {};
    if (progress)
        progress(localizedCheckingSourceCountProgress(static_cast<std::int64_t>(candidates.size()),
                                                      "GitHub"));

    struct Shared {
        std::mutex lock;
        std::vector<ApplicationUpdate> updates;
        int found = 0, alreadyLatest = 0, notFound = 0, rateLimited = 0, unreachable = 0,
            skipped = 0;
    };
    auto shared = std::make_shared<Shared>();
    // The member pointer picks which counter to raise. It takes the lock itself, so calling it
    // with shared->lock already held would deadlock.
    const auto count = [shared](int Shared::*counter) {
        std::lock_guard guard(shared->lock);
        ++(shared.get()->*counter);
    };
    // Tasks use this copy instead of `this`, because one may outlive the call, and with it the
    // checker, when the deadline ends the wait early.
    const auto self = std::make_shared<GitHubReleasesUpdateChecker>(*this);
    const auto start = platform::monotonicNow();
    platform::emitTrace(platform::TraceLine("apps.ghCheck.start")
                            .add("candidates", candidates.size())
                            .add("timeout", formatSeconds(aggregateTimeout)));
    DeadlineFanOut fanOut("com.brivane.apps.ghCheck", maxConcurrentLookups, aggregateTimeout);
    for (const auto& candidate : candidates) {
        // The loop goes on after the deadline instead of stopping, so that each candidate never
        // submitted is still counted as skipped.
        if (fanOut.deadlinePassed()) {
            count(&Shared::skipped);
            continue;
        }
        fanOut.submit([self, shared, count, candidate, progress = fanOut.guarded(progress),
                       deadline = fanOut.deadline()] {
            if (platform::monotonicNow() > deadline) {
                count(&Shared::skipped);
                return;
            }
            if (progress)
                progress("GitHub: " + candidate.app.displayName);
            const auto outcome = self->lookup(candidate.owner, candidate.repo);
            const auto* found = std::get_if<LookupResult>(&outcome);
            if (std::holds_alternative<NotFound>(outcome))
                count(&Shared::notFound);
            else if (std::holds_alternative<RateLimited>(outcome))
                count(&Shared::rateLimited);
            else if (std::holds_alternative<Unreachable>(outcome))
                count(&Shared::unreachable);
            if (found == nullptr)
                return;
            const auto installed = installedVersion(candidate.app);
            // Without an installed version there is nothing to compare with; the trace counts this
            // as unreachable although the lookup succeeded.
            if (!installed) {
                count(&Shared::unreachable);
                return;
            }
            // Only a result of 1 counts as newer; any other result ends up under alreadyLatest.
            if (compareVersions(found->latestVersion, *installed) != 1) {
                count(&Shared::alreadyLatest);
                return;
            }
            // Filled by position, so the order must follow the struct's fields. The source keeps
            // the release page as it was delivered, while the notes link passes through
            // httpsLinkOnly: an http page stays in the source but leaves the notes link empty.
            ApplicationUpdate update{
                candidate.app.bundleID,
                candidate.app,
                ApplicationUpdate::UpdateSource::vendorManifest(found->htmlURL),
                *installed,
                found->latestVersion,
                found->publishedAt,
                found->largestAssetSize,
                httpsLinkOnly(found->htmlURL),
                found->body};
            // `found` is raised directly under this lock, which keeps it in step with the list;
            // count() would try to lock again.
            std::lock_guard guard(shared->lock);
            shared->updates.push_back(std::move(update));
            ++shared->found;
        });
    }
    const bool completed = fanOut.wait();
    // Held until the return value has been copied, since tasks left over after a timeout may still
    // add to the list. For the same reason the list is copied, not moved, and the traced counters
    // may add up to less than the number of candidates.
    std::lock_guard guard(shared->lock);
    platform::emitTrace(platform::TraceLine("apps.ghCheck.finish")
                            .add("updates", shared->found)
                            .add("alreadyLatest", shared->alreadyLatest)
                            .add("notFound", shared->notFound)
                            .add("rateLimited", shared->rateLimited)
                            .add("unreachable", shared->unreachable)
                            .add("skipped", shared->skipped)
                            .add("outcome", completed ? "completed" : "globalTimeout")
                            .add("elapsed", formatSeconds(platform::secondsSince(start))));
    return shared->updates;
}

GitHubReleasesUpdateChecker::LookupOutcome GitHubReleasesUpdateChecker::lookup(
    const std::string& owner, const std::string& repo) const {
    if (!apiBase || !session)
        return Unreachable{"invalidURL"};
    // Owner and repository are encoded separately, so that each stays a single segment of the
    // path.
    const auto url =
        apiBase->appendingPath("/repos/" + platform::percentEncodedPathSegment(owner) + "/" +
                               platform::percentEncodedPathSegment(repo) + "/releases/latest");
    if (!url)
        return Unreachable{"invalidURL"};
    const auto result = requestWaiting(*session, *url,
                                       {{"Accept", "application/vnd.github+json"},
                                        {"User-Agent", std::string(kUpdateUserAgent)},
                                        {"X-GitHub-Api-Version", "2022-11-28"}},
                                       perRequestTimeout);
    if (!result)
        return Unreachable{"perRequestTimeout"};
    return classify(*result);
}

GitHubReleasesUpdateChecker::LookupOutcome GitHubReleasesUpdateChecker::classify(
    const platform::HttpResult& result) {
    if (result.error)
        return Unreachable{"urlError:" + std::to_string(static_cast<int>(result.error->code))};
    if (!result.response)
        return Unreachable{"nonHTTPResponse"};
    const int status = result.response->statusCode;
    // A 403 means the rate limit only when the header says that no requests remain; with another
    // value or no header it is reported as "http403".
    if (status == 403) {
        if (result.response->header("X-RateLimit-Remaining") == "0")
            return RateLimited{};
        return Unreachable{"http403"};
    }
    if (status == 404)
        return NotFound{};
    // Stricter than the 2xx range: a 204, for example, becomes "http204".
    if (status != 200)
        return Unreachable{"http" + std::to_string(status)};
    if (!result.body)
        return Unreachable{"badJSON"};
    return parseRelease(*result.body);
}

GitHubReleasesUpdateChecker::LookupOutcome GitHubReleasesUpdateChecker::parseRelease(
    const std::string& releaseJson) {
    Json release;
    try {
        release = platform::parseJson(releaseJson);
    } catch (const std::exception&) {
        return Unreachable{"badJSON"};
    }
    if (!release.is_object())
        return Unreachable{"badJSON"};
    const auto tag = platform::optionalString(release, "tag_name");
    if (!tag || tag->empty())
        return Unreachable{"missingTagName"};
    const std::string version = normalizedTagVersion(*tag);
    if (version.empty())
        return Unreachable{"unparseableTag:" + *tag};
    const auto link = platform::optionalString(release, "html_url");
    // The link is required, unlike the date, notes and size, which may be missing without losing
    // the release.
    const auto htmlURL = link ? platform::WebURL::parse(*link) : std::nullopt;
    if (!htmlURL)
        return Unreachable{"missingHtmlURL"};
    LookupResult result{version, *htmlURL, std::nullopt, std::nullopt, std::nullopt};
    // A time with a fraction of a second, recognised by its dot, is not parsed, and the release
    // goes on without a date.
    if (const auto published = platform::optionalString(release, "published_at");
        published && published->find('.') == std::string::npos)
        result.publishedAt = platform::parseISO8601(*published);
    result.body = platform::optionalString(release, "body");
    result.largestAssetSize = preferredAssetSize(release);
    return result;
}

// Drops what precedes the first numeric character and keeps the rest untouched: "v1.2.3" gives
// "1.2.3" and "release-2.0-beta" gives "2.0-beta". A tag without one, such as "latest", gives an
// empty string, which parseRelease turns into a failure.
std::string GitHubReleasesUpdateChecker::normalizedTagVersion(const std::string& tag) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(tag.data());
    const auto length = static_cast<std::int32_t>(tag.size());
    std::int32_t offset = 0;
    while (offset < length) {
        // U8_NEXT moves `offset` past the character it reads, so the start is kept to cut the tag
        // before that character.
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // `c` is negative for malformed UTF-8, which is skipped. The numeric type covers more than
        // ASCII digits, so digits of other scripts also start a version.
        if (c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            return tag.substr(static_cast<std::size_t>(start));
    }
    return {};
}

}  // namespace brivane
