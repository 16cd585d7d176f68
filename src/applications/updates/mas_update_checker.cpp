/*
 * Asks the lookup service about each eligible App Store application and keeps the answers that are
 * newer than what is installed. checkForUpdates filters the applications and submits one task per
 * candidate to a DeadlineFanOut; a task runs lookup, which passes the HTTP result through
 * classifyResponse to parseLookupResponse. Failures travel as LookupOutcome values, and the check
 * drops them without a report. An application missing from the returned list may therefore be up
 * to date, unknown to the store or simply not answered for. The tasks share one list of updates,
 * guarded by a mutex.
 */
#include "applications/updates/mas_update_checker.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "applications/updates/update_endpoints.h"
#include "applications/updates/version_comparison.h"
#include "platform/text/json.h"
#include "scan/byte_count_format.h"

namespace brivane {
namespace {

// Whole numbers pass through, and fractions are cut toward zero, so 12.9 gives 12. Text, booleans
// and null give none.
std::optional<std::int64_t> integerOf(const platform::Json& value) {
    if (value.is_number_integer()) {
        // An unsigned value above the signed maximum would turn negative in the conversion, so it
        // counts as no value.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound sits just inside the 64-bit range, which ends near 9.223e18. Casting a double
        // from outside that range is undefined, as is casting NaN or infinity, so both are turned
        // away first.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The internet date-time form without fractional seconds.
std::optional<platform::WallTime> internetDate(const platform::Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const auto text = value.get<std::string>();
    // "2024-05-01T10:00:00.5Z" gives no date. The release itself is still reported, only without
    // its date.
    if (text.find('.') != std::string::npos)
        return std::nullopt;
    return platform::parseISO8601(text);
}

}  // namespace

MASUpdateChecker MASUpdateChecker::standard(const UpdateEndpoints& endpoints) {
    MASUpdateChecker checker;
    checker.session = makeUpdateSession(endpoints.caFile, 4, 5);
    checker.endpoint = endpoints.appStoreLookupURL();
    return checker;
}

std::vector<ApplicationUpdate> MASUpdateChecker::checkForUpdates(
    const std::vector<ApplicationModel>& apps, const UpdateProgress& progress) const {
    std::vector<ApplicationModel> candidates;
    // The store can only answer for its own applications; system and restricted ones are left out
    // even when they carry the App Store mark.
    for (const auto& app : apps)
        if (app.isFromAppStore && !app.isSystemApp && !app.isRestricted)
            candidates.push_back(app);
    if (candidates.empty())
        return {};
    if (progress)
        progress(localizedCheckingSourceCountProgress(static_cast<std::int64_t>(candidates.size()),
                                                      "App Store"));

    struct Shared {
        std::mutex lock;
        std::vector<ApplicationUpdate> updates;
    };
    // Tasks hold the result list and a copy of the checker through shared pointers and take the
    // rest by value, so they refer to nothing on this call's stack.
    auto shared = std::make_shared<Shared>();
    DeadlineFanOut fanOut("com.brivane.apps.masCheck", maxConcurrentLookups, aggregateTimeout);
    const auto self = std::make_shared<MASUpdateChecker>(*this);
    for (const auto& app : candidates) {
        // Once the time is up the remaining candidates are passed over; those already submitted
        // are still waited for below.
        if (fanOut.deadlinePassed())
            continue;
        fanOut.submit(
            [self, shared, app, progress = fanOut.guarded(progress), deadline = fanOut.deadline()] {
                // A task can sit in the queue behind slow lookups, so the deadline is tested again
                // here to keep a late one from starting a request.
                if (platform::monotonicNow() > deadline)
                    return;
                if (progress)
                    progress("App Store: " + app.displayName);
                const auto outcome = self->lookup(app.bundleID);
                const auto* found = std::get_if<LookupResult>(&outcome);
                if (found == nullptr)
                    return;
                const auto installed = installedVersion(app);
                // compareVersions gives 1 when its first argument is the newer. Store 2.1 against
                // installed 2.0 goes on; 2.0 against 2.0, or an older store version, ends here, as
                // does an application whose installed version is unknown.
                if (!installed || compareVersions(found->latestVersion, *installed) != 1)
                    return;
                ApplicationUpdate update{app.bundleID,
                                         app,
                                         ApplicationUpdate::UpdateSource::macAppStore(),
                                         *installed,
                                         found->latestVersion,
                                         found->currentVersionReleaseDate,
                                         found->fileSizeBytes,
                                         httpsLinkOnly(found->trackViewURL),
                                         found->releaseNotes};
                // The lock is taken only once the network work is over, so lookups run side by
                // side and wait for each other just for the append.
                std::lock_guard guard(shared->lock);
                shared->updates.push_back(std::move(update));
            });
    }
    fanOut.wait();
    // The list is copied under the lock, so the read cannot collide with a task that is still
    // appending.
    std::lock_guard guard(shared->lock);
    return shared->updates;
}

MASUpdateChecker::LookupOutcome MASUpdateChecker::lookup(const std::string& bundleID) const {
    if (!endpoint || !session)
        return Unreachable{"invalidEndpoint"};
    const auto url = endpoint->appendingQueryItems(
        {{"bundleId", bundleID}, {"country", country}, {"entity", "macSoftware"}});
    if (!url)
        return Unreachable{"urlBuildFailed"};
    const auto result = requestWaiting(
        *session, *url, {{"User-Agent", std::string(kUpdateUserAgent)}}, perRequestTimeout);
    // An empty result means requestWaiting gave up without an answer; errors the transport does
    // report arrive inside the result and are told apart in classifyResponse.
    if (!result)
        return Unreachable{"perRequestTimeout"};
    return classifyResponse(*result);
}

MASUpdateChecker::LookupOutcome MASUpdateChecker::classifyResponse(
    const platform::HttpResult& result) {
    // The tests run from the outermost failure inward: transport error, no response, status
    // outside 200 to 299, no body. The first that applies gives the reason, so a 503 with a body
    // reads "status=503" and its body is never parsed.
    if (result.error)
        return Unreachable{"urlError=" + result.error->description};
    if (!result.response)
        return Unreachable{"noHttpResponse"};
    const int status = result.response->statusCode;
    if (status < 200 || status > 299)
        return Unreachable{"status=" + std::to_string(status)};
    if (!result.body)
        return Unreachable{"noData"};
    return parseLookupResponse(*result.body);
}

MASUpdateChecker::LookupOutcome MASUpdateChecker::parseLookupResponse(const std::string& body) {
    platform::Json json;
    try {
        json = platform::parseJson(body);
    } catch (const std::exception&) {
        return Unreachable{"notJson"};
    }
    if (!json.is_object())
        return Unreachable{"notJson"};
    const auto results = json.find("results");
    if (results == json.end() || !results->is_array())
        return Unreachable{"noResultsArray"};
    // One entry that is not an object rejects the whole answer, even though only the first entry
    // is read later. The field lookups below rely on that entry being an object.
    for (const auto& entry : *results)
        if (!entry.is_object())
            return Unreachable{"noResultsArray"};
    // Has to come before front(), which is undefined on an empty array.
    if (results->empty())
        return NotFound{};
    const auto& entry = results->front();
    const std::string version = platform::optionalString(entry, "version").value_or("");
    // Without a version there is nothing to compare, so an entry with a missing or empty one
    // counts as not found.
    if (version.empty())
        return NotFound{};

    LookupResult result;
    result.bundleID = platform::optionalString(entry, "bundleId").value_or("");
    if (const auto track = entry.find("trackId"); track != entry.end())
        result.trackID = integerOf(*track);
    result.latestVersion = version;
    if (const auto date = entry.find("currentVersionReleaseDate"); date != entry.end())
        result.currentVersionReleaseDate = internetDate(*date);
    // The size is accepted as text or as a number: "1048576" and 1048576 both give 1048576. An
    // unreadable size leaves the field unset and does not fail the lookup.
    if (const auto size = entry.find("fileSizeBytes"); size != entry.end()) {
        if (size->is_string())
            result.fileSizeBytes = parseDecimalInt64(size->get<std::string>());
        else
            result.fileSizeBytes = integerOf(*size);
    }
    result.releaseNotes = platform::optionalString(entry, "releaseNotes");
    if (const auto link = platform::optionalString(entry, "trackViewUrl"))
        result.trackViewURL = platform::WebURL::parse(*link);
    return result;
}

}  // namespace brivane
