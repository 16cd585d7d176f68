#include "app/preferences/release_feed.h"

#include <gtest/gtest.h>

#include "applications/updates/sparkle_feed_fetcher.h"
#include "platform/core/error.h"
#include "platform/plist/user_defaults.h"
#include "support/temp_dir.h"
#include "support_net/loopback_https_server.h"

namespace brivane {
namespace {

SparkleLatestRelease release(std::string version, std::optional<std::string> build,
                             std::optional<std::string> notes) {
    SparkleLatestRelease latest;
    latest.shortVersionString = std::move(version);
    latest.buildVersion = std::move(build);
    if (notes) {
        latest.releaseNotesURL = platform::WebURL::parse(*notes);
    }
    return latest;
}

TEST(ReleaseFeed, OnlyANewerReleaseIsOffered) {
    const AppVersion running{"1.4.2", "87"};
    const struct {
        const char* name;
        std::optional<SparkleLatestRelease> latest;
        std::optional<AvailableRelease> offered;
    } cases[] = {
        {"nothing in the feed", std::nullopt, std::nullopt},
        {"a newer version", release("1.10", "90", "https://brivane.com/notes/1.10"),
         AvailableRelease{"1.10", "https://brivane.com/notes/1.10", {}}},
        {"the running version", release("1.4.2", "87", std::nullopt), std::nullopt},
        {"an older version", release("1.4.1", "99", std::nullopt), std::nullopt},
        {"the same version, a later build", release("1.4.2", "88", std::nullopt),
         AvailableRelease{"1.4.2 (88)", "", {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(releaseNewerThan(c.latest, running), c.offered) << c.name;
    }
}

// Brivane's own check reads its feed as the publisher means it, like every application's:
// by build, patches and betas aside, only items for the system it runs on.
TEST(ReleaseFeed, TheOwnFeedIsReadByBuildForThisSystem) {
    std::string body;
    testing::LoopbackHttpsServer server([&](const testing::LoopbackRequest&) {
        testing::LoopbackResponse response;
        response.body =
            "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" +
            body + "</channel></rss>";
        return response;
    });
    const auto item = [](const std::string& build, const std::string& shortVersion,
                         const std::string& extra = {}) {
        return "<item>" + extra + "<sparkle:version>" + build +
               "</sparkle:version><sparkle:shortVersionString>" + shortVersion +
               "</sparkle:shortVersionString>"
               "<sparkle:releaseNotesLink>https://brivane.com/notes/" +
               build + "</sparkle:releaseNotesLink></item>";
    };
    const struct {
        const char* name;
        std::string items;
        std::optional<std::string> offered;
    } cases[] = {
        {"a later build of the running version", item("1234", "2.3") + item("1235", "2.3"),
         "2.3 (1235)"},
        {"a build alone, the running one", "<item><sparkle:version>1234</sparkle:version></item>",
         std::nullopt},
        {"a beta on top of the running version", item("1300", "2.4-beta") + item("1234", "2.3"),
         std::nullopt},
        {"a beta on top of a stable release", item("1300", "2.4-beta") + item("1250", "2.3.1"),
         "2.3.1"},
        {"another system's release",
         "<item><sparkle:version>1400</sparkle:version><enclosure sparkle:os=\"macos\" "
         "url=\"https://brivane.com/B.dmg\"/></item>" +
             item("1260", "2.3.2"),
         "2.3.2"},
        {"a release for a newer system",
         item("1500", "3.0", "<sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion>"),
         std::nullopt},
    };
    const ReleaseLookup lookup =
        appcastReleaseLookup({[&] { return server.baseURL() + "/a.xml"; },
                              [] {
                                  return AppVersion{"2.3", "1234"};
                              },
                              server.caFile(), AppcastSystem{"linux", "6.1.0"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        body = c.items;
        const auto release = lookup();
        ASSERT_EQ(release.has_value(), c.offered.has_value());
        if (release) {
            EXPECT_EQ(release->version, *c.offered);
        }
    }
    // Only betas: up to date, not a failure.
    body = item("1300", "2.4", "<sparkle:channel>beta</sparkle:channel>");
    EXPECT_EQ(lookup(), std::nullopt);
}

// The notes page is offered only on the feed's host or the publisher's.
TEST(ReleaseFeed, TheNotesPageIsTheFeedsOrThePublishers) {
    std::string link;
    testing::LoopbackHttpsServer server([&](const testing::LoopbackRequest&) {
        testing::LoopbackResponse response;
        response.body =
            "<rss><item><sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
            "<sparkle:releaseNotesLink>" +
            link + "</sparkle:releaseNotesLink></item></rss>";
        return response;
    });
    const ReleaseLookup lookup = appcastReleaseLookup({[&] { return server.baseURL() + "/a.xml"; },
                                                       [] {
                                                           return AppVersion{"1.0", "1"};
                                                       },
                                                       server.caFile()});
    const struct {
        std::string link;
        bool offered;
    } cases[] = {
        {server.baseURL() + "/notes/2.0", true},
        {"https://brivane.com/notes/2.0", true},
        {"https://www.brivane.com/notes/2.0", true},
        {"https://brivane.com:443@evil.example/notes/2.0", false},
        {"https:///etc/passwd", false},
        {"https://evil.example/notes/2.0", false},
        {"https://brivane.com/Brivane-2.0.iso", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        link = c.link;
        const auto release = lookup();
        ASSERT_TRUE(release);
        EXPECT_EQ(releasePageToOpen(*release).has_value(), c.offered);
    }
}

TEST(ReleaseFeed, TheAddressIsASettingWithABuiltInDefault) {
    testing::TempDir dir;
    platform::UserDefaults defaults(dir / "defaults.plist");
    EXPECT_EQ(releaseFeedURL(defaults), kDefaultReleaseFeedURL);
    EXPECT_TRUE(std::string(kDefaultReleaseFeedURL).starts_with("https://"));
    defaults.setString(kReleaseFeedURLKey, "");
    EXPECT_EQ(releaseFeedURL(defaults), kDefaultReleaseFeedURL);
    defaults.setString(kReleaseFeedURLKey, "https://updates.example.com/appcast.xml");
    EXPECT_EQ(releaseFeedURL(defaults), "https://updates.example.com/appcast.xml");
}

TEST(ReleaseFeed, ALookupReadsTheFeedOverHttpsOnly) {
    testing::LoopbackHttpsServer server([](const testing::LoopbackRequest&) {
        testing::LoopbackResponse response;
        response.body =
            "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
            "<item><sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
            "<sparkle:releaseNotesLink>https://brivane.com/notes/2.0</sparkle:releaseNotesLink>"
            "</item></channel></rss>";
        return response;
    });
    std::string address = server.baseURL() + "/appcast.xml";
    const ReleaseLookup lookup = appcastReleaseLookup({[&] { return address; },
                                                       [] {
                                                           return AppVersion{"1.0", "1"};
                                                       },
                                                       server.caFile()});
    EXPECT_EQ(lookup(), (AvailableRelease{"2.0",
                                          "https://brivane.com/notes/2.0",
                                          {"127.0.0.1", "brivane.com", "www.brivane.com"}}));
    // The setting is read at each check; a plain address is never asked, and the check
    // says why it could not look.
    for (const std::string& refused :
         {server.plainBaseURL() + "/appcast.xml", std::string("not an address")}) {
        address = refused;
        try {
            (void)lookup();
            ADD_FAILURE() << refused << " was asked";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), "The update feed's address is not an https address.");
        }
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ReleaseFeed, ALookupThatFindsNothingSaysWhyAndOneThatFindsTheRunningVersionDoesNot) {
    std::string body;
    testing::LoopbackHttpsServer server([&](const testing::LoopbackRequest& request) {
        testing::LoopbackResponse response;
        if (request.target == "/missing.xml") {
            response.status = 404;
            response.body = "<html>Not Found</html>";
        } else {
            response.body = body;
        }
        return response;
    });
    std::string address = server.baseURL() + "/appcast.xml";
    const ReleaseLookup lookup = appcastReleaseLookup({[&] { return address; },
                                                       [] {
                                                           return AppVersion{"2.0", "1"};
                                                       },
                                                       server.caFile()});
    body = "<rss><item><sparkle:shortVersionString>2.0</sparkle:shortVersionString></item></rss>";
    EXPECT_EQ(lookup(), std::nullopt);  // up to date
    address = server.baseURL() + "/missing.xml";
    EXPECT_THROW((void)lookup(), Error);
    address = server.baseURL() + "/appcast.xml";
    body = "<rss></rss>";
    EXPECT_THROW((void)lookup(), Error);
}

}  // namespace
}  // namespace brivane
