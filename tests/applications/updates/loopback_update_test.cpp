// The update sources over real HTTPS against a server on 127.0.0.1 that the test starts
// with a certificate it makes; the sources trust it through the endpoints' CA file.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "applications/updates/github_releases_update_checker.h"
#include "applications/updates/mas_update_checker.h"
#include "applications/updates/sparkle_feed_fetcher.h"
#include "applications/updates/update_endpoints.h"
#include "applications/updates/update_test_support.h"
#include "applications/updates/updater_scan_task.h"
#include "support_net/loopback_https_server.h"

namespace brivane {
namespace {

using testing::LoopbackHttpsServer;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::makeApp;
using testing::webURL;

const std::string kFeed =
    "<rss><channel><item><sparkle:version>2.0</sparkle:version></item></channel></rss>";

// Chooses the reply from the request target alone, so a test picks a behaviour by the path it asks
// for. A true last flag leaves the request unanswered.
LoopbackResponse answer(const LoopbackRequest& request, const std::string& plainBase) {
    const std::string& target = request.target;
    if (target == "/feed.xml")
        return {200, {}, kFeed, false, false};
    // Lookup targets carry a query string, so they are matched by prefix and not by equality.
    if (target == "/hang.xml" || target.rfind("/lookup", 0) == 0)
        return {200, {}, {}, false, true};
    // The path pointed to holds a valid feed, so an empty result comes from refusing the redirect
    // and not from bad content.
    if (target == "/downgrade.xml")
        return {302, {{"Location", plainBase + "/feed.xml"}}, {}, false, false};
    if (target == "/huge.xml") {
        // Cuts the closing tags off the good feed, adds an item with a title of 10 << 20 =
        // 10,485,760 characters and closes it again. The document stays well formed and still has
        // version 2.0 in its first item, so its size is the reason to reject it.
        std::string body = kFeed.substr(0, kFeed.size() - std::string("</channel></rss>").size());
        body += "<item><title>" + std::string(10u << 20, 'x') + "</title></item></channel></rss>";
        return {200, {}, body, true, false};
    }
    // Each entity repeats the one below it sixteen times: a is 16 characters, b expands to 256 and
    // c to 4,096. A fetcher that expanded them would end up with a version string, so the test
    // expects no release at all.
    if (target == "/laughs.xml")
        return {200,
                {},
                "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                "<rss><item><sparkle:version>&c;</sparkle:version></item></rss>",
                false,
                false};
    if (target == "/repos/owner/limited/releases/latest")
        return {403, {{"X-RateLimit-Remaining", "0"}}, R"({"message":"rate limit"})", false, false};
    if (target == "/repos/owner/tool/releases/latest")
        return {200,
                {},
                R"({"tag_name":"v2.0","html_url":"https://code.example/owner/tool"})",
                false,
                false};
    return {404, {}, "{}", false, false};
}

// Starts a server for each test and points the endpoints at it, so the sources run their real
// request code against local answers.
class LoopbackUpdateTest : public ::testing::Test {
  protected:
    LoopbackUpdateTest()
        : server([this](const LoopbackRequest& request) {
              // The plain address is known only once the server has started, by which time a
              // handler could already run. The constructor writes it under the same lock, and the
              // lock stays held while answer reads it by reference.
              std::lock_guard guard(lock);
              return answer(request, plainBase);
          }) {
        {
            std::lock_guard guard(lock);
            plainBase = server.plainBaseURL();
        }
        endpoints.appStoreLookupBase = server.baseURL();
        endpoints.codeHostAPIBase = server.baseURL();
        endpoints.chromeReleaseDashboardBase = server.baseURL();
        endpoints.firefoxProductDetailsBase = server.baseURL();
        endpoints.zoomDownloadBase = server.baseURL();
        endpoints.caFile = server.caFile();
    }

    platform::WebURL at(const std::string& path) { return webURL(server.baseURL() + path); }

    // The order of these members matters: the lock and the address are built before the server
    // whose handler uses them, and destroyed after it.
    std::mutex lock;
    std::string plainBase;
    LoopbackHttpsServer server;
    UpdateEndpoints endpoints;
};

TEST_F(LoopbackUpdateTest, FeedsAreReadOverHttpsAndHostileOnesGiveNothing) {
    const SparkleFeedFetcher fetcher = SparkleFeedFetcher::standard(endpoints);
    const auto release = fetcher.fetchLatestRelease(at("/feed.xml"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->shortVersionString, "2.0");
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Brivane/1.0 Sparkle/2.0");

    // One clock covers both hostile feeds, so together they must be turned down within 30 seconds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetcher.fetchLatestRelease(at("/huge.xml")));
    EXPECT_FALSE(fetcher.fetchLatestRelease(at("/laughs.xml")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(LoopbackUpdateTest, ARedirectToThePlainSchemeIsRefused) {
    const SparkleFeedFetcher fetcher = SparkleFeedFetcher::standard(endpoints);
    EXPECT_FALSE(fetcher.fetchLatestRelease(at("/downgrade.xml")));
    const auto requests = server.requests();
    // A single logged request shows that the fetcher stopped at the redirect and did not go on to
    // the feed.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/downgrade.xml");
}

// The server never answers, so only the deadline ends the wait; the bound is generous
// so that a busy machine does not fail it.
constexpr auto kHangBound = std::chrono::seconds(30);

TEST_F(LoopbackUpdateTest, AHangingServerGivesNoResultOnceTheDeadlinePasses) {
    SparkleFeedFetcher fetcher = SparkleFeedFetcher::standard(endpoints);
    fetcher.timeout = 0.4;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetcher.fetchLatestRelease(at("/hang.xml")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);

    MASUpdateChecker store = MASUpdateChecker::standard(endpoints);
    store.perRequestTimeout = 0.4;
    // The clock restarts so that the store lookup gets the whole bound to itself.
    start = std::chrono::steady_clock::now();
    const auto outcome = store.lookup("com.example.notes");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
    ASSERT_TRUE(std::holds_alternative<MASUpdateChecker::Unreachable>(outcome));
    // The reason tells an expired wait apart from a transport error, which would be reported with
    // a urlError text.
    EXPECT_EQ(std::get<MASUpdateChecker::Unreachable>(outcome).reason, "perRequestTimeout");
}

TEST_F(LoopbackUpdateTest, A403WithNoQuotaLeftIsRateLimited) {
    const auto checker = GitHubReleasesUpdateChecker::standard(endpoints);
    EXPECT_TRUE(std::holds_alternative<GitHubReleasesUpdateChecker::RateLimited>(
        checker->lookup("owner", "limited")));
    // The server has no entry for this repository, so it falls through to the 404 at the end of
    // answer.
    EXPECT_TRUE(std::holds_alternative<GitHubReleasesUpdateChecker::NotFound>(
        checker->lookup("owner", "missing")));
}

TEST_F(LoopbackUpdateTest, TheStandardTaskAsksTheConfiguredEndpoints) {
    const auto task = UpdaterScanTask::standard(
        std::vector<ApplicationModel>{makeApp("io.github.owner.tool", "1.0")}, endpoints);
    // The report is read right after scan returns, so the scan has to finish its work before it
    // does.
    task->scan({});
    const auto report = task->lastReport();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].availableVersion, "2.0");
    EXPECT_EQ(report[0].releaseNotesURL, webURL("https://code.example/owner/tool"));
    // The header belongs to the release request, so its presence on the first entry shows that
    // this source reached the configured server.
    EXPECT_EQ(server.requests().at(0).header("X-GitHub-Api-Version"), "2022-11-28");
}

}  // namespace
}  // namespace brivane
