#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "applications/updates/sparkle_app_validator.h"
#include "applications/updates/sparkle_feed_fetcher.h"
#include "applications/updates/update_test_support.h"
#include "support/app_bundle_fixture.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using testing::makeApp;
using testing::ScriptedReply;
using testing::ScriptedTransport;
using testing::webURL;

std::string feed(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
           "<channel><title>Editor</title><description>The channel's own text</description>" +
           items + "</channel></rss>";
}

TEST(AppcastParserTest, SelectionRules) {
    struct Case {
        const char* name;
        std::string items;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"channels are lower-cased and 10 > 9",
         "<item><sparkle:version>2.0</sparkle:version><sparkle:channel>beta</sparkle:channel></"
         "item>"
         "<item><sparkle:version>1.9</sparkle:version></item>"
         "<item><sparkle:version>1.10</sparkle:version><sparkle:channel>Stable</sparkle:channel></"
         "item>",
         "1.10"},
        {"an empty channel counts as stable",
         "<item><sparkle:version>3.0</sparkle:version><sparkle:channel> </sparkle:channel></item>",
         "3.0"},
        {"an empty short version discards the item, the build is not tried",
         R"(<item><enclosure url="https://e.com/a.zip" sparkle:shortVersionString="" sparkle:version="99"/></item>)",
         std::nullopt},
        {"a build alone is the version",
         R"(<item><enclosure url="https://e.com/a.zip" sparkle:version="1234"/></item>)", "1234"},
        {"no version at all", "<item><title>Nothing</title></item>", std::nullopt},
        {"an item still open is replaced by the next start",
         "<item><sparkle:version>5.0</sparkle:version><item><sparkle:version>4.0</"
         "sparkle:version></item>",
         "4.0"},
        {"the channel's own elements outside items are ignored",
         "<sparkle:version>9.9</sparkle:version><item><sparkle:version>1.0</sparkle:version></"
         "item>",
         "1.0"},
        {"a later element replaces the enclosure's attribute",
         R"(<item><enclosure url="https://e.com/a.zip" sparkle:shortVersionString="1.0"/>)"
         "<sparkle:shortVersionString>2.5</sparkle:shortVersionString></item>",
         "2.5"},
        {"items committed before a parse error count",
         "<item><sparkle:version>1.5</sparkle:version></item><item><broken></item>", "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto release = parseAppcast(feed(c.items));
        ASSERT_EQ(release.has_value(), c.version.has_value());
        if (release) {
            EXPECT_EQ(release->shortVersionString, *c.version);
        }
    }
}

TEST(AppcastParserTest, EqualVersionsKeepTheFirstItemAndFieldsComeFromIt) {
    const auto release = parseAppcast(feed(
        "<item><title>First</title><pubDate>Tue, 05 Mar 2024 10:00:00 +0000</pubDate>"
        "<description><![CDATA[  Fixes.  ]]></description>"
        "<sparkle:releaseNotesLink>https://e.com/notes-1</sparkle:releaseNotesLink>"
        R"(<enclosure url="https://e.com/1.zip" length="+2048" sparkle:shortVersionString="2.0" sparkle:version="200"/>)"
        "</item>"
        "<item><title>Second</title>"
        R"(<enclosure url="https://e.com/2.zip" length="1" sparkle:shortVersionString="2.0.0"/></item>)"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->shortVersionString, "2.0");
    EXPECT_EQ(release->buildVersion, "200");
    EXPECT_EQ(release->updateSizeBytes, 2048);
    // The enclosure's address is the download: the link stays the release notes.
    EXPECT_EQ(release->releaseNotesURL, webURL("https://e.com/notes-1"));
    EXPECT_EQ(release->releaseNotesText, "Fixes.");
    ASSERT_TRUE(release->releasedAt);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*release->releasedAt), 1709632800);

    SparkleLatestRelease other = *release;
    EXPECT_EQ(std::hash<SparkleLatestRelease>{}(other),
              std::hash<SparkleLatestRelease>{}(*release));
    other.releaseNotesText.reset();
    EXPECT_NE(other, *release);
    EXPECT_NE(std::hash<SparkleLatestRelease>{}(other),
              std::hash<SparkleLatestRelease>{}(*release));
}

TEST(AppcastParserTest, LengthsLinksAndDates) {
    struct Case {
        const char* name;
        std::string item;
        std::optional<std::int64_t> size;
        std::optional<std::string> link;
        bool dated;
    };
    const Case cases[] = {
        {"letters after the digits", R"(<enclosure length="12ab" sparkle:version="2"/>)",
         std::nullopt, std::nullopt, false},
        {"a negative length", R"(<enclosure length="-5" sparkle:version="2"/>)", -5, std::nullopt,
         false},
        // An enclosure is a download, never the page: an opener would fetch or run it.
        {"a link that does not parse leaves no page",
         R"(<enclosure url="https://e.com/a.zip" sparkle:version="2"/>)"
         "<sparkle:releaseNotesLink>not a link</sparkle:releaseNotesLink>",
         std::nullopt, std::nullopt, false},
        {"no link: the enclosure is not taken",
         R"(<enclosure url="https://e.com/Tool-2.AppImage" sparkle:version="2"/>)", std::nullopt,
         std::nullopt, false},
        {"a link before the enclosure stays",
         "<sparkle:releaseNotesLink>https://e.com/notes</sparkle:releaseNotesLink>"
         R"(<enclosure url="https://e.com/a.zip" sparkle:version="2"/>)",
         std::nullopt, "https://e.com/notes", false},
        {"a link after the enclosure",
         R"(<enclosure url="https://e.com/a.zip" sparkle:version="2"/>)"
         "<sparkle:releaseNotesLink>https://e.com/notes</sparkle:releaseNotesLink>",
         std::nullopt, "https://e.com/notes", false},
        {"a year-month-day date",
         "<sparkle:version>2</sparkle:version><pubDate>2024-03-05</pubDate>", std::nullopt,
         std::nullopt, false},
        {"an RFC 822 date with an offset",
         "<sparkle:version>2</sparkle:version><pubDate>Fri, 01 Mar 2024 23:30:00 -0130</pubDate>",
         std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto release = parseAppcast(feed("<item>" + c.item + "</item>"));
        ASSERT_TRUE(release);
        EXPECT_EQ(release->updateSizeBytes, c.size);
        EXPECT_EQ(release->releaseNotesURL.has_value(), c.link.has_value());
        if (c.link && release->releaseNotesURL) {
            EXPECT_EQ(release->releaseNotesURL->absoluteString(), *c.link);
        }
        EXPECT_EQ(release->releasedAt.has_value(), c.dated);
    }
}

TEST(AppcastParserTest, HostileFeedsGiveNoRelease) {
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
        "<rss><channel><item><sparkle:version>&c;</sparkle:version></item></channel></rss>";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY v SYSTEM "file:///etc/hostname">]>)"
        "<rss><channel><item><sparkle:version>&v;</sparkle:version></item></channel></rss>";
    EXPECT_FALSE(parseAppcast(laughs));
    EXPECT_FALSE(parseAppcast(external));
    EXPECT_FALSE(parseAppcast("<html><body>Not Found</body></html>"));
}

TEST(SparkleFeedFetcherTest, AskAsAnAppcastClientAndReadAnyStatus) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        ScriptedReply reply;
        if (request.url.path() == "/missing.xml") {
            reply.status = 404;
            reply.body = "<html><body>Not Found</body></html>";
        } else {
            reply.body = feed("<item><sparkle:version>3.1</sparkle:version></item>");
        }
        return reply;
    });
    SparkleFeedFetcher fetcher{0.5, false, transport};
    const auto release = fetcher.fetchLatestRelease(webURL("https://e.com/appcast.xml"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->shortVersionString, "3.1");
    EXPECT_FALSE(fetcher.fetchLatestRelease(webURL("https://e.com/missing.xml")));
    EXPECT_FALSE(fetcher.fetchLatestRelease(webURL("http://e.com/appcast.xml")));
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers,
              (platform::HttpHeaders{{"User-Agent", "Brivane/1.0 Sparkle/2.0"}}));
    EXPECT_EQ(requests[0].timeout, platform::Seconds(0.5));
}

TEST(SparkleFeedFetcherTest, ATransportErrorGivesNoRelease) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest&) {
        ScriptedReply reply;
        reply.error = platform::HttpError{platform::HttpErrorCode::dataLengthExceedsMaximum, "cap"};
        return reply;
    });
    SparkleFeedFetcher fetcher{0.5, false, transport};
    EXPECT_FALSE(fetcher.fetchLatestRelease(webURL("https://e.com/appcast.xml")));
}

TEST(SparkleFeedFetcherTest, AFetchWithoutAReleaseSaysWhy) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest& request) {
        ScriptedReply reply;
        const std::string path = request.url.path();
        if (path == "/missing.xml") {
            reply.status = 404;
            reply.body = "<html><body>Not Found</body></html>";
        } else if (path == "/refused.xml") {
            reply.error =
                platform::HttpError{platform::HttpErrorCode::cannotConnectToHost, "refused"};
        } else if (path == "/empty.xml") {
            reply.body = feed("");
        } else if (path == "/error-with-items.xml") {
            reply.status = 500;
            reply.body = feed("<item><sparkle:version>3.1</sparkle:version></item>");
        }
        return reply;
    });
    SparkleFeedFetcher fetcher{0.5, false, transport};
    const struct {
        const char* url;
        std::optional<std::string> failure;
    } cases[] = {
        {"https://e.com/missing.xml", "The update server answered with status 404."},
        {"https://e.com/refused.xml", "The update feed could not be read: refused"},
        {"https://e.com/empty.xml", "The update feed lists no release."},
        {"http://e.com/appcast.xml", "The update feed's address is not an https address."},
        // The status alone decides nothing: items count.
        {"https://e.com/error-with-items.xml", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const SparkleFeedFetch fetch = fetcher.fetchFeed(webURL(c.url));
        EXPECT_EQ(fetch.failure, c.failure);
        EXPECT_EQ(fetch.latest.has_value(), !c.failure.has_value());
    }
}

class SparkleAppValidatorTest : public ::testing::Test {
  protected:
    ApplicationModel bundle(const platform::PlistDictionary& info, bool withFramework = true) {
        const std::string path =
            testing::writeAppBundle(root.path(), "App" + std::to_string(++count) + ".app", info);
        if (withFramework)
            std::filesystem::create_directories(path + "/Contents/Frameworks/Sparkle.framework");
        ApplicationModel app = makeApp("com.example.app", "1.0");
        app.url = platform::FileURL(path, true);
        return app;
    }

    testing::TempDir root;
    int count = 0;
};

TEST_F(SparkleAppValidatorTest, FeedKeysAndTheirForms) {
    using platform::PlistArray;
    using platform::PlistDictionary;
    using platform::PlistValue;
    struct Case {
        const char* name;
        PlistDictionary info;
        std::optional<std::string> feed;
    };
    const Case cases[] = {
        {"a single feed", {{"SUFeedURL", "https://e.com/a.xml"}}, "https://e.com/a.xml"},
        {"an upper-case scheme", {{"SUFeedURL", "HTTPS://e.com/a.xml"}}, "https://e.com/a.xml"},
        {"the plain scheme", {{"SUFeedURL", "http://e.com/a.xml"}}, std::nullopt},
        {"a feed text with a space", {{"SUFeedURL", " https://e.com/a.xml"}}, std::nullopt},
        {"a one-element list",
         {{"SUFeedURLs", PlistArray{PlistValue("https://e.com/l.xml")}}},
         "https://e.com/l.xml"},
        {"an empty list", {{"SUFeedURLs", PlistArray{}}}, std::nullopt},
        {"a dictionary of texts",
         {{"SUFeedURLs", PlistDictionary{{"main", PlistValue("https://e.com/d.xml")}}}},
         "https://e.com/d.xml"},
        {"no feed key", {{"CFBundleIdentifier", "com.example.app"}}, std::nullopt},
        {"a feed that is not text", {{"SUFeedURL", PlistValue(7)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manifest = SparkleAppValidator{}.manifest(bundle(c.info));
        ASSERT_EQ(manifest.has_value(), c.feed.has_value());
        if (manifest) {
            EXPECT_EQ(manifest->feedURL.absoluteString(), *c.feed);
        }
    }
}

TEST_F(SparkleAppValidatorTest, SettingsAndRefusals) {
    platform::PlistDictionary info{{"SUFeedURL", "https://e.com/a.xml"},
                                   {"SUAllowsAutomaticUpdates", "NO"},
                                   {"SUPublicEDKey", "key"}};
    const auto manifest = SparkleAppValidator{}.manifest(bundle(info));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->allowsAutomaticUpdates);
    EXPECT_EQ(manifest->edPublicKey, "key");
    EXPECT_FALSE(manifest->dsaPublicKeyFile);

    info["SUAllowsAutomaticUpdates"] = false;
    EXPECT_FALSE(SparkleAppValidator{}.manifest(bundle(info))->allowsAutomaticUpdates);

    EXPECT_FALSE(SparkleAppValidator{}.manifest(bundle(info, false)));
    ApplicationModel store = bundle(info);
    store.isFromAppStore = true;
    EXPECT_FALSE(SparkleAppValidator{}.manifest(store));
    ApplicationModel restricted = bundle(info);
    restricted.isRestricted = true;
    EXPECT_FALSE(SparkleAppValidator{}.manifest(restricted));
    ApplicationModel broken = bundle(info);
    std::filesystem::remove(broken.url.path() + "/Contents/Info.plist");
    root.write(broken.url.path().substr(root.path().size() + 1) + "/Contents/Info.plist",
               "<plist><dict><key>");
    EXPECT_FALSE(SparkleAppValidator{}.manifest(broken));
}

}  // namespace
}  // namespace brivane
