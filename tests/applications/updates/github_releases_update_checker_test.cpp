/*
 * Exercises the release checker at three levels: the pure steps that turn a bundle identifier into
 * a repository and a reply into an outcome, the classification of HTTP results, and whole runs
 * over a scripted transport. In a whole run the identifiers select the candidates, the transport
 * answers by request path, and the outcomes end up as updates and as tallies in a trace line. No
 * test here touches the network.
 */
#include "applications/updates/github_releases_update_checker.h"

#include <gtest/gtest.h>

#include "applications/updates/update_test_support.h"
#include "platform/core/trace.h"

namespace brivane {
namespace {

using testing::jsonReply;
using testing::makeApp;
using testing::ScriptedReply;
using testing::ScriptedTransport;
using testing::webURL;

using Checker = GitHubReleasesUpdateChecker;

// Flattens the outcome variant into one string so that expectations can be plain comparisons. An
// unreachable outcome shows its own reason, and whatever matches none of the three failures is
// reported as success, which leaves the lookup result.
std::string outcomeName(const Checker::LookupOutcome& outcome) {
    if (const auto* u = std::get_if<Checker::Unreachable>(&outcome))
        return u->reason;
    if (std::holds_alternative<Checker::NotFound>(outcome))
        return "notFound";
    if (std::holds_alternative<Checker::RateLimited>(outcome))
        return "rateLimited";
    return "success";
}

// The timeouts are short so that a stuck reply costs little time. The transport is shared, which
// lets a test keep its own pointer and read the recorded requests after the run.
Checker checkerOver(std::shared_ptr<ScriptedTransport> transport) {
    Checker checker;
    checker.perRequestTimeout = 0.2;
    checker.aggregateTimeout = 3;
    checker.session = std::move(transport);
    checker.apiBase = webURL("https://api.code.example");
    return checker;
}

TEST(GitHubReleasesUpdateCheckerTest, RepositoriesFromBundleIdentifiers) {
    using Repo = std::optional<std::pair<std::string, std::string>>;
    // Empty pieces between dots are dropped before the owner and name are taken: io.github.a..b
    // still yields a and b, while io.github..tool is left with one piece and gives nothing. Pieces
    // after the name are ignored, and the prefix must match in lower case.
    const std::pair<const char*, Repo> cases[] = {
        {"io.github.someone.tool", Repo({"someone", "tool"})},
        {"com.github.someone.tool.helper", Repo({"someone", "tool"})},
        {"io.github.tool", std::nullopt},
        {"org.github.a.b", std::nullopt},
        {"IO.GitHub.a.b", std::nullopt},
        {"io.github..tool", std::nullopt},
        {"io.github.a..b", Repo({"a", "b"})},
    };
    for (const auto& [id, repo] : cases)
        EXPECT_EQ(repositoryFromBundleID(id), repo) << id;
}

TEST(GitHubReleasesUpdateCheckerTest, TagsAndAssets) {
    EXPECT_EQ(Checker::normalizedTagVersion("v1.4.0"), "1.4.0");
    // Everything before the first digit is cut, so release-2024.1 becomes 2024.1, and a tag with
    // no digit becomes empty.
    EXPECT_EQ(Checker::normalizedTagVersion("release-2024.1"), "2024.1");
    EXPECT_EQ(Checker::normalizedTagVersion("latest"), "");
    // U+0663 is the Arabic-Indic digit three: a digit outside ASCII also ends the prefix and is
    // kept as it is.
    EXPECT_EQ(Checker::normalizedTagVersion("v\u0663.1"), "\u0663.1");

    struct Case {
        const char* assets;
        std::optional<std::int64_t> size;
    };
    // The first case expects 100 although the zip is larger, and the upper-case extension still
    // counts. A size of 0 is passed over in favour of the 50 of the pkg. Archives and text files
    // of other kinds, a missing size, or an object in place of the array leave the size empty
    // without failing the release.
    const Case cases[] = {
        {R"([{"name":"App.DMG","size":100},{"name":"App.zip","size":900}])", 100},
        {R"([{"name":"App.zip","size":900}])", 900},
        {R"([{"name":"App.dmg","size":0},{"name":"App.pkg","size":50}])", 50},
        {R"([{"name":"App.tar.gz","size":50},{"name":"notes.txt","size":5}])", std::nullopt},
        {R"([{"name":"App.dmg"}])", std::nullopt},
        {R"({"name":"App.dmg","size":5})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto outcome = Checker::parseRelease(
            std::string(R"({"tag_name":"v2","html_url":"https://code.example/r","assets":)") +
            c.assets + "}");
        // This has to stop the test on a failure, because std::get on the next line throws when
        // the variant holds another alternative.
        ASSERT_EQ(outcomeName(outcome), "success") << c.assets;
        EXPECT_EQ(std::get<Checker::LookupResult>(outcome).largestAssetSize, c.size) << c.assets;
    }
}

TEST(GitHubReleasesUpdateCheckerTest, ReleaseFieldsAndTheirFailures) {
    EXPECT_EQ(outcomeName(Checker::parseRelease("{}")), "missingTagName");
    EXPECT_EQ(outcomeName(Checker::parseRelease(R"({"tag_name":""})")), "missingTagName");
    // A tag with no digits normalizes to an empty version, and the reason carries the raw tag so
    // that a log shows what was rejected.
    EXPECT_EQ(outcomeName(Checker::parseRelease(R"({"tag_name":"latest"})")),
              "unparseableTag:latest");
    EXPECT_EQ(outcomeName(Checker::parseRelease(R"({"tag_name":"v1","html_url":"no link"})")),
              "missingHtmlURL");
    EXPECT_EQ(outcomeName(Checker::parseRelease("[1]")), "badJSON");
    // A null body leaves that field empty and the parse still succeeds; the tag and the page link
    // are the fields whose absence makes it fail.
    const auto result = std::get<Checker::LookupResult>(Checker::parseRelease(
        R"({"tag_name":"v1.5","html_url":"https://code.example/r","body":null,)"
        R"("published_at":"2024-03-05T10:00:00Z"})"));
    EXPECT_EQ(result.latestVersion, "1.5");
    EXPECT_FALSE(result.body);
    ASSERT_TRUE(result.publishedAt);
}

TEST(GitHubReleasesUpdateCheckerTest, StatusClassification) {
    const auto classify = [](int status, platform::HttpHeaders headers, std::string body = "") {
        platform::HttpResult result;
        result.response =
            platform::HttpResponse{status, std::move(headers), webURL("https://api.code.example/")};
        result.body = std::move(body);
        return outcomeName(Checker::classify(result));
    };
    // A 403 means rate limiting only when the remaining quota is reported as 0, with the header
    // name matched in any letter case. A quota of 12, or no such header, leaves it an ordinary
    // http403.
    EXPECT_EQ(classify(403, {{"X-RateLimit-Remaining", "0"}}), "rateLimited");
    EXPECT_EQ(classify(403, {{"x-ratelimit-remaining", "0"}}), "rateLimited");
    EXPECT_EQ(classify(403, {{"X-RateLimit-Remaining", "12"}}), "http403");
    EXPECT_EQ(classify(403, {}), "http403");
    EXPECT_EQ(classify(404, {}), "notFound");
    EXPECT_EQ(classify(500, {}), "http500");
    // A 200 goes on to the release parser, which wants an object, so a valid JSON array still ends
    // as badJSON.
    EXPECT_EQ(classify(200, {}, "[]"), "badJSON");
    platform::HttpResult failed;
    // With no response at all the error decides the outcome, and its numeric code goes into the
    // reason.
    failed.error = platform::HttpError{platform::HttpErrorCode::unsupportedURL, "http"};
    EXPECT_EQ(outcomeName(Checker::classify(failed)), "urlError:-1002");
}

TEST(GitHubReleasesUpdateCheckerTest, ChecksCandidatesAndBuildsUpdatesFromTheRelease) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        const std::string path = request.url.path();
        if (path == "/repos/someone/tool/releases/latest")
            return jsonReply(
                R"({"tag_name":"v2.0.0","html_url":"https://code.example/someone/tool/releases/v2.0.0",)"
                R"("body":"Changes","assets":[{"name":"Tool.dmg","size":300}]})");
        if (path == "/repos/someone/same/releases/latest")
            return jsonReply(R"({"tag_name":"v1.4.0","html_url":"https://code.example/s"})");
        if (path == "/repos/someone/limited/releases/latest") {
            ScriptedReply reply = jsonReply("{}", 403);
            reply.headers.emplace_back("X-RateLimit-Remaining", "0");
            return reply;
        }
        // Paths not scripted above get a 404, which is how the gone and none repositories come to
        // be counted as not found.
        return jsonReply("{}", 404);
    });
    ApplicationModel restricted = makeApp("io.github.someone.restricted", "1");
    restricted.isRestricted = true;
    // Of these seven, the restricted app and the one whose identifier names no repository are
    // dropped before any request. The other five are asked for, including the one with no
    // installed version: one update, one already latest, two not found and one rate limited.
    const std::vector<ApplicationModel> apps{
        makeApp("io.github.someone.tool", "1.9"),  makeApp("com.github.someone.same", "1.4"),
        makeApp("io.github.someone.limited", "1"), makeApp("io.github.someone.gone", "1"),
        makeApp("io.github.someone.none"),         restricted,
        makeApp("com.example.notgithub", "1")};
    // The capture must exist before the check runs, since the finish line is written during that
    // call.
    platform::ScopedTraceCapture traces;
    const auto updates = checkerOver(transport).checkForUpdates(apps, {});
    ASSERT_EQ(updates.size(), 1u);
    const auto lines = traces.lines();
    ASSERT_FALSE(lines.empty());
    // Rate limiting is an outcome of its own, not an unreachable host.
    EXPECT_EQ(lines.back().rfind("apps.ghCheck.finish updates=1 alreadyLatest=1 notFound=2 "
                                 "rateLimited=1 unreachable=0 skipped=0 outcome=completed",
                                 0),
              0u)
        << lines.back();
    const auto page = webURL("https://code.example/someone/tool/releases/v2.0.0");
    // The release page serves both as the address of the source and as the link to the notes.
    EXPECT_EQ(updates[0].source, ApplicationUpdate::UpdateSource::vendorManifest(page));
    EXPECT_EQ(updates[0].releaseNotesURL, page);
    EXPECT_EQ(updates[0].availableVersion, "2.0.0");
    EXPECT_EQ(updates[0].currentVersion, "1.9");
    EXPECT_EQ(updates[0].updateSizeBytes, 300);
    EXPECT_EQ(updates[0].releaseNotesText, "Changes");
    EXPECT_EQ(transport->requests().size(), 5u);
    for (const auto& request : transport->requests()) {
        EXPECT_EQ(request.headers, (platform::HttpHeaders{{"Accept", "application/vnd.github+json"},
                                                          {"User-Agent", "Brivane/1.0"},
                                                          {"X-GitHub-Api-Version", "2022-11-28"}}));
    }
}

TEST(GitHubReleasesUpdateCheckerTest, ARequestStillRunningAtTheDeadlineContributesNothing) {
    auto transport = std::make_shared<ScriptedTransport>(
        [](const platform::HttpRequest&) { return testing::hangingReply(); });
    Checker checker = checkerOver(transport);
    // The request's own wait is far longer than the phase: only the phase's deadline can
    // end the call within the bound, however busy the machine.
    checker.perRequestTimeout = 120;
    checker.aggregateTimeout = 0.3;
    const auto start = std::chrono::steady_clock::now();
    // The identifier has to resolve to a repository, here a and b; otherwise the list would be
    // empty without a request ever hanging.
    EXPECT_TRUE(checker.checkForUpdates({makeApp("io.github.a.b", "1")}, {}).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace brivane
