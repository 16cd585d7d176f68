/*
 * Drives the store checker from single replies up to whole runs, using a scripted transport in
 * place of the network. Apps are filtered into candidates, each candidate leads to a lookup by
 * bundle identifier, and a reply with a newer version becomes an update. The parsing and
 * classification steps are also called directly, so that each failure reason can be pinned without
 * a run. The last test covers the two time limits, one on a single lookup and one on the whole
 * call.
 */
#include "applications/updates/mas_update_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "applications/updates/update_test_support.h"

namespace brivane {
namespace {

using testing::jsonReply;
using testing::makeApp;
using testing::ScriptedTransport;
using testing::webURL;

std::string lookupBody(const std::string& entry) {
    return R"({"resultCount":1,"results":[)" + entry + "]}";
}

// The store flag is what makes an app a candidate; a plain makeApp stands for one installed from
// elsewhere.
ApplicationModel storeApp(const std::string& bundleID, std::optional<std::string> version) {
    ApplicationModel app = makeApp(bundleID, std::move(version));
    app.isFromAppStore = true;
    return app;
}

MASUpdateChecker masCheckerOver(std::shared_ptr<ScriptedTransport> transport) {
    MASUpdateChecker checker;
    checker.perRequestTimeout = 0.2;
    checker.aggregateTimeout = 3;
    checker.session = std::move(transport);
    checker.endpoint = webURL("https://store.example/lookup");
    return checker;
}

// Returns the raw text after the first name= up to the next ampersand or the end, with no percent
// decoding, and an empty string when the name is absent. In bundleId=ab&x the match starts at 0
// and the ampersand is at 11, so the length is 11 - 0 - 8 - 1 = 2.
std::string queryValue(const platform::HttpRequest& request, const std::string& name) {
    const std::string& text = request.url.absoluteString();
    const auto start = text.find(name + "=");
    if (start == std::string::npos)
        return {};
    const auto end = text.find('&', start);
    return text.substr(start + name.size() + 1, end == std::string::npos
                                                    ? std::string::npos
                                                    : end - start - name.size() - 1);
}

TEST(MASUpdateCheckerTest, NewerStoreVersionsBecomeUpdatesWithTheirFields) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        const std::string id = queryValue(request, "bundleId");
        if (id == "com.example.notes")
            return jsonReply(lookupBody(
                R"({"bundleId":"com.example.notes","trackId":42,"version":"1.10",)"
                R"("currentVersionReleaseDate":"2024-03-05T10:00:00Z","fileSizeBytes":"1048576",)"
                R"("releaseNotes":"<b>Fixes</b>","trackViewUrl":"https://apps.example/app/id42"})"));
        if (id == "com.example.same")
            return jsonReply(lookupBody(R"({"version":"2.0","fileSizeBytes":5})"));
        if (id == "com.example.http")
            return jsonReply(lookupBody(
                R"({"version":"9","fileSizeBytes":7.0,"trackViewUrl":"http://apps.example/x"})"));
        // The app named down gets a 503, which must cost only its own result and leave the other
        // updates in place.
        return jsonReply("{}", 503);
    });
    const std::vector<ApplicationModel> apps{
        storeApp("com.example.notes", "1.9"), storeApp("com.example.same", "2.0"),
        storeApp("com.example.http", "1"), storeApp("com.example.down", "1"),
        makeApp("com.example.notstore", "1")};
    std::mutex lock;
    std::vector<std::string> progress;
    const auto updates = masCheckerOver(transport).checkForUpdates(apps, [&](const std::string& t) {
        // Progress can be reported from the lookups' own threads, so the vector is guarded while
        // the check runs.
        std::lock_guard guard(lock);
        progress.push_back(t);
    });
    ASSERT_EQ(updates.size(), 2u);
    // Lookups run side by side and may finish in any order, so the two updates are told apart by
    // identifier and not by position.
    const ApplicationUpdate& notes = updates[0].id == "com.example.notes" ? updates[0] : updates[1];
    const ApplicationUpdate& http = updates[0].id == "com.example.http" ? updates[0] : updates[1];
    EXPECT_EQ(notes.source, ApplicationUpdate::UpdateSource::macAppStore());
    EXPECT_EQ(notes.currentVersion, "1.9");
    // Versions compare by numeric component: 1.10 is newer than 1.9, though as plain text it would
    // sort before it.
    EXPECT_EQ(notes.availableVersion, "1.10");
    EXPECT_EQ(notes.updateSizeBytes, 1048576);
    EXPECT_EQ(notes.releaseNotesURL, webURL("https://apps.example/app/id42"));
    EXPECT_EQ(notes.releaseNotesText, "<b>Fixes</b>");
    ASSERT_TRUE(notes.releasedAt);
    // The expected number is 2024-03-05 10:00:00 UTC in seconds since the epoch, so a parser that
    // applied the local time zone would fail here.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*notes.releasedAt), 1709632800);
    // A store page that is not https is not kept for the screens to open.
    EXPECT_EQ(http.updateSizeBytes, 7);
    EXPECT_FALSE(http.releaseNotesURL);

    const auto requests = transport->requests();
    // Four of the five apps are from the store. Which request came first is not fixed, so the
    // checks below look only at parts that do not depend on the app.
    ASSERT_EQ(requests.size(), 4u);
    const auto& request = requests[0];
    EXPECT_NE(request.url.absoluteString().find("?bundleId="), std::string::npos);
    EXPECT_NE(request.url.absoluteString().find("&country=us&entity=macSoftware"),
              std::string::npos);
    EXPECT_EQ(request.headers, (platform::HttpHeaders{{"User-Agent", "Brivane/1.0"}}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "Checking 4 App Store apps for updates...");
    // One opening line plus one for each of the four candidates.
    EXPECT_EQ(progress.size(), 5u);
}

TEST(MASUpdateCheckerTest, CandidatesNeedTheStoreAndNoRestrictionAndAVersion) {
    auto transport = std::make_shared<ScriptedTransport>(
        [](const platform::HttpRequest&) { return jsonReply(lookupBody(R"({"version":"5"})")); });
    ApplicationModel restricted = storeApp("com.example.restricted", "1");
    restricted.isRestricted = true;
    ApplicationModel system = storeApp("com.example.system", "1");
    system.isSystemApp = true;
    bool progressed = false;
    EXPECT_TRUE(masCheckerOver(transport)
                    .checkForUpdates({restricted, system, makeApp("com.example.direct", "1")},
                                     [&](const std::string&) { progressed = true; })
                    .empty());
    // With no candidates the call returns before it reports progress or sends a request.
    EXPECT_FALSE(progressed);
    EXPECT_TRUE(transport->requests().empty());

    EXPECT_TRUE(masCheckerOver(transport)
                    .checkForUpdates({storeApp("com.example.noversion", std::nullopt)}, {})
                    .empty());
    // A missing installed version does not stop the lookup, but there is nothing to compare with
    // and so no update. The transport is shared with the run above, which sent nothing, so the
    // count of 1 belongs to this run.
    EXPECT_EQ(transport->requests().size(), 1u);
}

TEST(MASUpdateCheckerTest, ReplyClassification) {
    using Outcome = MASUpdateChecker::LookupOutcome;
    const auto reason = [](const Outcome& outcome) -> std::string {
        if (const auto* u = std::get_if<MASUpdateChecker::Unreachable>(&outcome))
            return u->reason;
        if (std::holds_alternative<MASUpdateChecker::NotFound>(outcome))
            return "notFound";
        return "success";
    };
    const auto parse = [&](const std::string& body) {
        return reason(MASUpdateChecker::parseLookupResponse(body));
    };
    EXPECT_EQ(parse("not json"), "notJson");
    // Valid JSON whose top level is not an object gets the same reason as text that is not JSON.
    EXPECT_EQ(parse("[]"), "notJson");
    EXPECT_EQ(parse(R"({"results":{}})"), "noResultsArray");
    // An array holding something other than objects is treated like a missing array, whereas an
    // empty array is a normal answer meaning not found.
    EXPECT_EQ(parse(R"({"results":[1]})"), "noResultsArray");
    EXPECT_EQ(parse(R"({"results":[]})"), "notFound");
    EXPECT_EQ(parse(lookupBody(R"({"version":""})")), "notFound");
    // The version must be a non-empty string; a number is not converted, and the entry counts as
    // not found.
    EXPECT_EQ(parse(lookupBody(R"({"version":3})")), "notFound");
    EXPECT_EQ(parse(lookupBody(R"({"version":"3"})")), "success");

    platform::HttpResult failed;
    failed.error = platform::HttpError{platform::HttpErrorCode::timedOut, "timed out"};
    EXPECT_EQ(reason(MASUpdateChecker::classifyResponse(failed)), "urlError=timed out");
    EXPECT_EQ(reason(MASUpdateChecker::classifyResponse(platform::HttpResult{})), "noHttpResponse");
    // One result is altered in steps to show the order of the checks. With status 503 the status
    // is reported although a body is present; once the status is 200, the absent body becomes the
    // reason.
    platform::HttpResult unavailable;
    unavailable.response = platform::HttpResponse{503, {}, webURL("https://store.example/")};
    unavailable.body = "";
    EXPECT_EQ(reason(MASUpdateChecker::classifyResponse(unavailable)), "status=503");
    unavailable.response->statusCode = 200;
    unavailable.body.reset();
    EXPECT_EQ(reason(MASUpdateChecker::classifyResponse(unavailable)), "noData");

    // Unusable optional fields come out empty and do not fail the lookup: 12.0 is accepted as 12,
    // the size 12x is dropped whole, a date with fractional seconds is not read, and the missing
    // identifier becomes an empty string.
    const auto result =
        std::get<MASUpdateChecker::LookupResult>(MASUpdateChecker::parseLookupResponse(
            lookupBody(R"({"version":"3","trackId":12.0,"fileSizeBytes":"12x",)"
                       R"("currentVersionReleaseDate":"2024-03-05T10:00:00.5Z"})")));
    EXPECT_EQ(result.trackID, 12);
    EXPECT_FALSE(result.fileSizeBytes);
    EXPECT_FALSE(result.currentVersionReleaseDate);
    EXPECT_EQ(result.bundleID, "");
}

TEST(MASUpdateCheckerTest, AHangingLookupEndsByItsWaitAndTheCallByTheDeadline) {
    auto transport = std::make_shared<ScriptedTransport>(
        [](const platform::HttpRequest&) { return testing::hangingReply(); });
    MASUpdateChecker checker = masCheckerOver(transport);
    checker.perRequestTimeout = 0.1;
    // The deadline is ten times the wait of one lookup, so some lookups can end by their own
    // timeout before the phase is cut off.
    checker.aggregateTimeout = 1.0;
    checker.maxConcurrentLookups = 2;
    std::vector<ApplicationModel> apps;
    // Two at a time, 0.6 s each, would take a minute: only the deadline can end the call
    // within the bound, however busy the machine.
    for (int i = 0; i < 200; ++i)
        apps.push_back(storeApp("com.example.app" + std::to_string(i), "1"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(checker.checkForUpdates(apps, {}).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // A direct lookup has no phase around it, so its own wait must end it and give the reason.
    EXPECT_EQ(std::get<MASUpdateChecker::Unreachable>(checker.lookup("x")).reason,
              "perRequestTimeout");
    // Not every lookup was sent before the deadline.
    EXPECT_LT(transport->requests().size(), apps.size() + 1);
}

}  // namespace
}  // namespace brivane
