/*
 * Checks the Zoom, Chrome and Firefox update checkers, and the registry that picks one by bundle
 * identifier, against scripted answers. The firefoxOver(), zoomOver() and chromeOver() helpers
 * each build a checker with short waits and test addresses over a given transport. A test then
 * passes candidates to checkForUpdates() and looks at both the updates returned and the requests
 * the transport recorded. An answer that cannot be used leads to an empty result, not to an
 * exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "applications/updates/chrome_update_checker.h"
#include "applications/updates/firefox_update_checker.h"
#include "applications/updates/update_endpoints.h"
#include "applications/updates/update_test_support.h"
#include "applications/updates/zoom_update_checker.h"

namespace brivane {
namespace {

using testing::jsonReply;
using testing::makeApp;
using testing::ScriptedReply;
using testing::ScriptedTransport;
using testing::webURL;

std::shared_ptr<ScriptedTransport> replying(ScriptedReply reply) {
    return std::make_shared<ScriptedTransport>(
        [reply](const platform::HttpRequest&) { return reply; });
}

TEST(VendorUpdateCheckerRegistryTest, FindsTheCheckerOfAnIdentifierWithoutCase) {
    const VendorUpdateCheckerRegistry registry{defaultCheckers()};
    ASSERT_EQ(registry.checkers.size(), 3u);
    EXPECT_EQ(registry.checkers[0]->vendorName(), "Zoom");
    EXPECT_EQ(registry.checkers[1]->vendorName(), "Chrome");
    EXPECT_EQ(registry.checkers[2]->vendorName(), "Firefox");
    EXPECT_EQ(registry.checkerFor("US.ZOOM.XOS")->vendorName(), "Zoom");
    EXPECT_EQ(registry.checkerFor("org.mozilla.nightly")->vendorName(), "Firefox");
    EXPECT_EQ(registry.checkerFor("com.google.Chrome")->vendorName(), "Chrome");
    // A shared org.mozilla prefix is not enough: Thunderbird gets no checker, and the lookup
    // answers with null.
    EXPECT_EQ(registry.checkerFor("org.mozilla.thunderbird"), nullptr);
    // Compares addresses: repeated calls must hand out one and the same list.
    EXPECT_EQ(&defaultCheckers(), &defaultCheckers());
}

TEST(VendorUpdateCheckerRegistryTest, TheBuiltInEndpointsAreHttpsWithTheirFixedPaths) {
    const UpdateEndpoints endpoints;
    EXPECT_EQ(endpoints.zoomLatestPackageURL()->path(), "/client/latest/Zoom.pkg");
    EXPECT_EQ(endpoints.firefoxProductDetailsURL()->path(), "/1.0/firefox_versions.json");
    EXPECT_EQ(endpoints.chromeReleaseDashboardURL()->path(), "/fetch_releases");
    EXPECT_EQ(endpoints.appStoreLookupURL()->path(), "/lookup");
    UpdateEndpoints plain;
    // With an http base the URL is withheld altogether, rather than switched to https.
    plain.appStoreLookupBase = "http://itunes.apple.com";
    EXPECT_FALSE(plain.appStoreLookupURL());
}

FirefoxUpdateChecker firefoxOver(std::shared_ptr<ScriptedTransport> transport) {
    FirefoxUpdateChecker checker;
    checker.perRequestTimeout = 0.2;
    checker.session = std::move(transport);
    checker.endpointURL = webURL("https://product.example/1.0/firefox_versions.json");
    checker.releaseNotesURL = webURL("https://www.example/firefox/notes/");
    return checker;
}

// Of six candidates, 127.0.2 is older than 128.0 and is updated; the developer edition already has
// 129.0b2. The fourth has no short version, so its build, 126.0, is compared and reported instead.
// The fifth has no version to compare, and the last is not a Firefox identifier, which is why
// progress speaks of 5 apps.
TEST(FirefoxUpdateCheckerTest, EachEditionIsReadUnderItsKeyFromOneRequest) {
    auto transport = replying(jsonReply(
        R"({"LATEST_FIREFOX_VERSION":"128.0","FIREFOX_DEVEDITION":"129.0b2","FIREFOX_NIGHTLY":""})"));
    const std::vector<ApplicationModel> candidates{
        makeApp("org.mozilla.firefox", "127.0.2"),
        makeApp("org.mozilla.firefoxdeveloperedition", "129.0b2"),
        makeApp("org.mozilla.nightly", "130.0a1"),
        makeApp("org.mozilla.firefox", std::nullopt, "126.0"),
        makeApp("org.mozilla.firefox"),
        makeApp("com.example.other", "1")};
    std::vector<std::string> progress;
    const auto updates = firefoxOver(transport).checkForUpdates(
        candidates, [&](const std::string& text) { progress.push_back(text); });
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].currentVersion, "127.0.2");
    EXPECT_EQ(updates[0].availableVersion, "128.0");
    EXPECT_EQ(updates[0].source, ApplicationUpdate::UpdateSource::vendorManifest(
                                     webURL("https://product.example/1.0/firefox_versions.json")));
    EXPECT_EQ(updates[0].releaseNotesURL, webURL("https://www.example/firefox/notes/"));
    EXPECT_FALSE(updates[0].releasedAt);
    EXPECT_EQ(updates[1].currentVersion, "126.0");
    // All editions are keys of one document, so five applications need one request.
    EXPECT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(progress, (std::vector<std::string>{"Checking 5 Firefox apps for updates...",
                                                  "Firefox: Checking latest version..."}));
}

// The 500 answer carries a valid body with a newer version, so only its status can rule it out.
// The hanging one is ended by the 0.2 s wait set in firefoxOver().
TEST(FirefoxUpdateCheckerTest, AnswersOfAnotherShapeGiveNothing) {
    const ScriptedReply replies[] = {jsonReply(R"(["128.0"])"), jsonReply("not json"),
                                     jsonReply(R"({"LATEST_FIREFOX_VERSION":"128.0"})", 500),
                                     testing::hangingReply()};
    for (const auto& reply : replies) {
        EXPECT_TRUE(firefoxOver(replying(reply))
                        .checkForUpdates({makeApp("org.mozilla.firefox", "1")}, {})
                        .empty());
    }
    // With no candidate of its own the checker returns before it reports progress or sends a
    // request.
    auto transport = replying(jsonReply("{}"));
    bool progressed = false;
    EXPECT_TRUE(firefoxOver(transport)
                    .checkForUpdates({makeApp("org.mozilla.thunderbird", "1")},
                                     [&](const std::string&) { progressed = true; })
                    .empty());
    EXPECT_FALSE(progressed);
    EXPECT_TRUE(transport->requests().empty());
}

ZoomUpdateChecker zoomOver(std::shared_ptr<ScriptedTransport> transport) {
    ZoomUpdateChecker checker;
    checker.perRequestTimeout = 0.2;
    checker.session = std::move(transport);
    checker.endpointURL = webURL("https://zoom.example/client/latest/Zoom.pkg");
    checker.releaseNotesURL = webURL("https://support.zoom.example/notes");
    return checker;
}

// Leaves the 302 and its Location header for the checker to read, as its request asks for
// redirects not to be followed.
ScriptedReply redirect(const std::string& location) {
    ScriptedReply reply;
    reply.status = 302;
    reply.headers = {{"Location", location}};
    return reply;
}

// The version is the path component in front of the package name: prod/6.1.0.12345/Zoom.pkg gives
// 6.1.0.12345. The name matches without case, the component has to be numeric, and the target must
// be a full https URL, so a relative location gives nothing even with a number in it.
TEST(ZoomUpdateCheckerTest, TheVersionComesFromTheRedirectTarget) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::optional<std::string> version;
    };
    // A 200 without a final address counts as answered by the endpoint, whose URL has no version.
    // With the final address set below, the version is read from there as if from a redirect.
    ScriptedReply sameAddress;
    ScriptedReply moved;
    moved.finalURL = webURL("https://cdn.zoom.example/prod/6.2.0.1000/zoom.pkg");
    const Case cases[] = {
        {"a redirect to a numbered package",
         redirect("https://cdn.zoom.example/prod/6.1.0.12345/Zoom.pkg"), "6.1.0.12345"},
        {"the file name in capitals", redirect("https://cdn.zoom.example/prod/6.1.1/ZOOM.PKG"),
         "6.1.1"},
        {"a component that is not numeric",
         redirect("https://cdn.zoom.example/prod/latest/Zoom.pkg"), std::nullopt},
        {"no package name", redirect("https://cdn.zoom.example/prod/6.1.0/zoom.dmg"), std::nullopt},
        {"a relative location", redirect("/prod/6.1.0/Zoom.pkg"), std::nullopt},
        {"a redirect to the plain scheme", redirect("http://cdn.zoom.example/prod/6.1.0/Zoom.pkg"),
         std::nullopt},
        {"an answer at the endpoint itself", sameAddress, std::nullopt},
        {"an answer from another address", moved, "6.2.0.1000"},
        {"no answer", testing::hangingReply(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = replying(c.reply);
        const auto updates =
            zoomOver(transport).checkForUpdates({makeApp("us.zoom.xos", "5.17.0")}, {});
        // Fatal on a mismatch, so that updates[0] below is not read from an empty vector.
        ASSERT_EQ(updates.size(), c.version ? 1u : 0u);
        if (c.version) {
            EXPECT_EQ(updates[0].availableVersion, *c.version);
            ASSERT_TRUE(updates[0].source.url);
            EXPECT_NE(updates[0].source.url->absoluteString().find(*c.version), std::string::npos);
            EXPECT_EQ(updates[0].releaseNotesURL, webURL("https://support.zoom.example/notes"));
        }
        const auto requests = transport->requests();
        ASSERT_EQ(requests.size(), 1u);
        // HEAD without following redirects learns the target from the headers alone; the package
        // itself is not downloaded.
        EXPECT_EQ(requests[0].method, "HEAD");
        EXPECT_EQ(requests[0].followRedirects, false);
    }
}

ChromeUpdateChecker chromeOver(std::shared_ptr<ScriptedTransport> transport) {
    ChromeUpdateChecker checker;
    checker.perRequestTimeout = 0.3;
    checker.aggregateTimeout = 2;
    checker.session = std::move(transport);
    checker.dashboardURL = webURL("https://dash.example/fetch_releases");
    checker.releaseNotesURL = webURL("https://blog.example/chrome");
    return checker;
}

// Cuts the channel out of the query: channel=Stable&platform=Mac gives Stable. The 8 is the length
// of channel=, which the URL must contain; without a later & the rest of the text is taken.
std::string channelOf(const platform::HttpRequest& request) {
    const std::string& text = request.url.absoluteString();
    const auto start = text.find("channel=") + 8;
    return text.substr(start, text.find('&', start) - start);
}

// Only Stable leads to an update: its first entry, 120.0.6099.71, is used and the 999 after it
// ignored, so 119.0.6045.199 is updated and the copy already at 120.0.6099.71 is not. Beta answers
// with an empty list, Dev with a version that is not purely numeric, and Canary with an object
// where a list is expected; each gives nothing.
TEST(ChromeUpdateCheckerTest, OneRequestPerChannelAndEachCandidateAgainstItsChannel) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        const std::string channel = channelOf(request);
        if (channel == "Stable")
            return jsonReply(R"([{"version":"120.0.6099.71"},{"version":"999"}])");
        if (channel == "Beta")
            return jsonReply("[]");
        if (channel == "Dev")
            return jsonReply(R"([{"version":"121.0-beta"}])");
        return jsonReply(R"({"version":"122.0"})");
    });
    const std::vector<ApplicationModel> candidates{
        makeApp("com.google.Chrome", "119.0.6045.199"),
        makeApp("com.google.chrome", "120.0.6099.71"), makeApp("com.google.chrome.beta", "1"),
        makeApp("com.google.chrome.dev", "1"), makeApp("com.google.chrome.canary", "1")};
    const auto updates = chromeOver(transport).checkForUpdates(candidates, {});
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].app.bundleID, "com.google.Chrome");
    EXPECT_EQ(updates[0].availableVersion, "120.0.6099.71");
    EXPECT_EQ(updates[0].source,
              ApplicationUpdate::UpdateSource::vendorManifest(
                  webURL("https://dash.example/fetch_releases?channel=Stable&platform=Mac&num=1")));
    // Four for five applications, because both spellings of the Chrome identifier share the Stable
    // channel.
    EXPECT_EQ(transport->requests().size(), 4u);
    for (const auto& request : transport->requests())
        EXPECT_EQ(request.headers, (platform::HttpHeaders{{"User-Agent", "Brivane/1.0"},
                                                          {"Accept", "application/json"}}));
}

TEST(ChromeUpdateCheckerTest, AHangingChannelDoesNotStopTheOtherAnsweringInTime) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        if (channelOf(request) == "Canary")
            return testing::hangingReply();
        return jsonReply(R"([{"version":"120.0"}])");
    });
    ChromeUpdateChecker checker = chromeOver(transport);
    // The answering channel has seconds for its reply; the phase far longer than the
    // hanging one's wait, so only that wait can end the call within the bound.
    checker.perRequestTimeout = 2;
    checker.aggregateTimeout = 120;
    std::mutex lock;
    std::vector<std::string> progress;
    const auto start = std::chrono::steady_clock::now();
    const auto updates = checker.checkForUpdates(
        {makeApp("com.google.chrome.canary", "1"), makeApp("com.google.chrome", "119.0")},
        [&](const std::string& text) {
            std::lock_guard guard(lock);
            progress.push_back(text);
        });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].app.bundleID, "com.google.chrome");
    // The hanging request is given up by its own wait, not held to the phase's deadline.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2000 + 500));
    EXPECT_LT(elapsed, std::chrono::seconds(60));
    std::lock_guard guard(lock);
    // The opening text and two more; only the opening one has a fixed place, so the order of the
    // others is left open.
    EXPECT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0], "Checking 2 Chrome apps for updates...");
}

TEST(ChromeUpdateCheckerTest, ANegativeDeadlineDispatchesNothing) {
    auto transport = replying(jsonReply(R"([{"version":"120.0"}])"));
    ChromeUpdateChecker checker = chromeOver(transport);
    // The deadline has passed before the first channel is asked, so no request is sent. The
    // opening text still goes out, which accounts for the single progress entry.
    checker.aggregateTimeout = -1;
    std::vector<std::string> progress;
    EXPECT_TRUE(checker
                    .checkForUpdates({makeApp("com.google.chrome", "1")},
                                     [&](const std::string& text) { progress.push_back(text); })
                    .empty());
    EXPECT_TRUE(transport->requests().empty());
    EXPECT_EQ(progress.size(), 1u);
}

}  // namespace
}  // namespace brivane
