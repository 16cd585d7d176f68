/*
 * Checks the way from an installed application to an update offer, in three stages.
 * SparkleAppValidator reads the feed address and update settings from a bundle on disk,
 * SparkleFeedFetcher gets the feed and returns a release or a reason for having none, and
 * parseAppcast picks one release from the feed's text. appcastOffer then weighs that release
 * against the installed versions. The fetcher tests answer requests from lambdas instead of the
 * network, and the validator tests write real bundles into a temporary directory. The larger tests
 * walk tables whose row names go into the failure trace.
 */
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

// Wraps the items in a channel that has a title and description of its own, so a parser that reads
// outside the items would pick up the wrong text. The namespace declaration is what gives the
// "sparkle:" prefix a meaning; without it a namespace-aware parser would reject or misread the
// items.
std::string feed(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
           "<channel><title>Editor</title><description>The channel's own text</description>" +
           items + "</channel></rss>";
}

// Covers which item wins and where its version comes from. An absent short version falls back to
// the build, as with 1234, but one that is present and empty drops the item even though build 99
// is there.
TEST(AppcastParserTest, SelectionRules) {
    struct Case {
        const char* name;
        std::string items;
        // No value means that parseAppcast must return no release at all.
        std::optional<std::string> version;
    };
    // In the first row 2.0 is out because of its beta channel, and "Stable" counts as stable once
    // lower-cased; 1.10 then beats 1.9 because the parts compare as numbers, 10 against 9. In the
    // row with the open item, 5.0 is dropped when the second start tag arrives. That document also
    // breaks at the channel's end tag, since the outer item is not closed, but 4.0 was committed
    // by then and is kept.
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
        // A mismatch here leaves the whole test, not just this row, so later rows go unchecked
        // until it is mended. The test below it then skips the value check for rows that rightly
        // expect no release.
        ASSERT_EQ(release.has_value(), c.version.has_value());
        if (release) {
            EXPECT_EQ(release->shortVersionString, *c.version);
        }
    }
}

// 2.0 and 2.0.0 compare as equal, since a missing part counts as zero, and a tie must not replace
// the item already held. The second item has no build and a length of 1, so build 200 and size
// 2048 show that the fields come from the first item as a set.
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
    // The length is written "+2048" in the feed, so a leading plus sign has to be accepted.
    EXPECT_EQ(release->updateSizeBytes, 2048);
    // The enclosure's address is the download: the link stays the release notes.
    EXPECT_EQ(release->releaseNotesURL, webURL("https://e.com/notes-1"));
    // The description arrives as CDATA with spaces around it, which are trimmed.
    EXPECT_EQ(release->releaseNotesText, "Fixes.");
    ASSERT_TRUE(release->releasedAt);
    // Midnight UTC on 5 March 2024 is 1709596800, and ten hours add 36000 seconds. The comparison
    // is in UTC, so the time zone of the machine does not matter.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*release->releasedAt), 1709632800);

    // Equal copies must hash alike. Dropping the optional notes text from one copy must then show
    // up in both the comparison and the hash.
    SparkleLatestRelease other = *release;
    EXPECT_EQ(std::hash<SparkleLatestRelease>{}(other),
              std::hash<SparkleLatestRelease>{}(*release));
    other.releaseNotesText.reset();
    EXPECT_NE(other, *release);
    EXPECT_NE(std::hash<SparkleLatestRelease>{}(other),
              std::hash<SparkleLatestRelease>{}(*release));
}

// Each item carries a usable version, so a release is expected in every row and a malformed
// length, link or date costs that one field, not the item.
TEST(AppcastParserTest, LengthsLinksAndDates) {
    struct Case {
        const char* name;
        std::string item;
        std::optional<std::int64_t> size;
        std::optional<std::string> link;
        // Says just whether a date was read; the exact instant is checked in the test above.
        bool dated;
    };
    // "12ab" gives no size rather than 12, because the whole text has to be a number, while "-5"
    // is a number and is passed on with its sign. The link rows put the release notes on either
    // side of the enclosure to show that the order of the elements does not matter. The plain
    // year-month-day date is not read, whereas the RFC 822 form is, including an offset with
    // minutes such as -0130.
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
        // The expectation above does not stop the test when it fails, so the address is tested
        // again before it is dereferenced.
        if (c.link && release->releaseNotesURL) {
            EXPECT_EQ(release->releaseNotesURL->absoluteString(), *c.link);
        }
        EXPECT_EQ(release->releasedAt.has_value(), c.dated);
    }
}

TEST(AppcastParserTest, HostileFeedsGiveNoRelease) {
    // Entities nested in two levels: a is 10 letters, b is ten times a, and c is ten times b, so
    // one reference to c would grow to 1000 letters.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
        "<rss><channel><item><sparkle:version>&c;</sparkle:version></item></channel></rss>";
    // The entity's value would have to be loaded from a local file, so a release here would mean
    // that file content had entered the feed's version.
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY v SYSTEM "file:///etc/hostname">]>)"
        "<rss><channel><item><sparkle:version>&v;</sparkle:version></item></channel></rss>";
    EXPECT_FALSE(parseAppcast(laughs));
    EXPECT_FALSE(parseAppcast(external));
    // Well-formed markup that is no feed has no items, and so gives no release.
    EXPECT_FALSE(parseAppcast("<html><body>Not Found</body></html>"));
}

// Feeds in the shapes publishers write them: attributes on the enclosure (the older
// form) or elements in the item, newest first or not, with patches in "sparkle:deltas",
// items for another system, for a newer system, betas by channel or by name. The update is
// the item with the highest build ("sparkle:version") among those for this system, and it
// is offered when that build is above the installed CFBundleVersion.
TEST(AppcastParserTest, PublishersFeedsGiveTheirNewestBuildForThisSystem) {
    // Two patches for use inside an item, each with a version, size or system of its own. If one
    // leaked into the item, the update would show build 5000, short version 4.9 or a size of
    // 2097152 instead of the real 5100, 5.1 and 52428800. The windows mark on the second must not
    // rule out the item around it either.
    const std::string deltas =
        "<sparkle:deltas>"
        R"(<enclosure url="https://e.com/5.1-5.0.delta" sparkle:version="5000" sparkle:deltaFrom="4900" length="2097152" type="application/octet-stream"/>)"
        R"(<enclosure url="https://e.com/5.1-4.9.delta" sparkle:shortVersionString="4.9" sparkle:deltaFrom="4800" sparkle:os="windows" length="3145728"/>)"
        "</sparkle:deltas>";
    struct Case {
        const char* name;
        std::string items;
        std::optional<std::string> build;  // the chosen item's, none when no item is kept
        // Empty when no item is kept, and this field, not build, tells the loop so. A feed with
        // short versions alone yields a release whose build is also absent.
        std::string shown;
        std::optional<std::int64_t> size;
        // The installed short version and build, and what the update then offers.
        std::optional<std::string> installedShort, installedBuild;
        // No value means there is nothing to offer, even though the feed may have given a release.
        std::optional<AppcastOffer> offer;
    };
    const Case cases[] = {
        {"enclosure attributes, newest first",
         R"(<item><title>Version 2.4</title><enclosure url="https://e.com/E-2.4.zip" sparkle:version="2400" sparkle:shortVersionString="2.4" length="8000000" type="application/octet-stream"/></item>)"
         R"(<item><title>Version 2.3</title><enclosure url="https://e.com/E-2.3.zip" sparkle:version="2300" sparkle:shortVersionString="2.3" length="7900000"/></item>)",
         "2400", "2.4", 8000000, "2.3", "2300", AppcastOffer{"2.4", "2.3"}},
        {"elements, oldest first",
         "<item><sparkle:version>118</sparkle:version><sparkle:shortVersionString>1.1.8</"
         "sparkle:shortVersionString>"
         R"(<enclosure url="https://e.com/a.dmg" length="10"/></item>)"
         "<item><sparkle:version>120</sparkle:version><sparkle:shortVersionString>1.2</"
         "sparkle:shortVersionString>"
         R"(<enclosure url="https://e.com/b.dmg" length="20"/></item>)",
         "120", "1.2", 20, "1.1.8", "118", AppcastOffer{"1.2", "1.1.8"}},
        {"patches after the update are not the update",
         "<item><sparkle:version>5100</sparkle:version><sparkle:shortVersionString>5.1</"
         "sparkle:shortVersionString>"
         R"(<enclosure url="https://e.com/E-5.1.zip" length="52428800"/>)" +
             deltas + "</item>",
         "5100", "5.1", 52428800, "5.0", "5000", AppcastOffer{"5.1", "5.0"}},
        {"patches before the update are not the update either",
         "<item>" + deltas +
             R"(<enclosure url="https://e.com/E-5.1.zip" sparkle:version="5100" sparkle:shortVersionString="5.1" length="52428800"/></item>)",
         "5100", "5.1", 52428800, "5.0", "5000", AppcastOffer{"5.1", "5.0"}},
        {"a build alone, the one installed",
         R"(<item><enclosure url="https://e.com/a.zip" sparkle:version="1234"/></item>)", "1234",
         "1234", std::nullopt, "2.3", "1234", std::nullopt},
        {"one short version, two builds",
         R"(<item><enclosure url="https://e.com/a.zip" sparkle:version="300" sparkle:shortVersionString="3.0"/></item>)"
         R"(<item><enclosure url="https://e.com/b.zip" sparkle:version="301" sparkle:shortVersionString="3.0"/></item>)",
         "301", "3.0", std::nullopt, "3.0", "300", AppcastOffer{"3.0 (301)", "3.0 (300)"}},
        {"builds compare as numbers, not as text",
         "<item><sparkle:version>19</sparkle:version><sparkle:shortVersionString>1.9 Final</"
         "sparkle:shortVersionString></item>"
         "<item><sparkle:version>110</sparkle:version><sparkle:shortVersionString>1.10</"
         "sparkle:shortVersionString></item>",
         "110", "1.10", std::nullopt, "1.9 Final", "19", AppcastOffer{"1.10", "1.9 Final"}},
        {"dotted builds",
         R"(<item><enclosure sparkle:version="4.2.1.100" sparkle:shortVersionString="4.2.1"/></item>)"
         R"(<item><enclosure sparkle:version="4.2.1.99" sparkle:shortVersionString="4.2.1"/></item>)",
         "4.2.1.100", "4.2.1", std::nullopt, "4.2.1", "4.2.1.99",
         AppcastOffer{"4.2.1 (4.2.1.100)", "4.2.1 (4.2.1.99)"}},
        {"dated builds",
         R"(<item><enclosure sparkle:version="20231201" sparkle:shortVersionString="2023.12"/></item>)"
         R"(<item><enclosure sparkle:version="20240301" sparkle:shortVersionString="2024.3"/></item>)",
         "20240301", "2024.3", std::nullopt, "2024.3", "20240301", std::nullopt},
        {"a pre-release on top hides no stable release",
         R"(<item><enclosure sparkle:version="2000" sparkle:shortVersionString="2.0-beta"/></item>)"
         R"(<item><enclosure sparkle:version="1905" sparkle:shortVersionString="1.9.5"/></item>)",
         "1905", "1.9.5", std::nullopt, "1.9.4", "1904", AppcastOffer{"1.9.5", "1.9.4"}},
        {"a beta channel on top",
         "<item><sparkle:channel>beta</sparkle:channel>"
         R"(<enclosure sparkle:version="700" sparkle:shortVersionString="7.0"/></item>)"
         R"(<item><enclosure sparkle:version="650" sparkle:shortVersionString="6.5"/></item>)",
         "650", "6.5", std::nullopt, "6.5", "650", std::nullopt},
        {"another system's build on top",
         R"(<item><enclosure url="https://e.com/E.msi" sparkle:os="windows" sparkle:version="900" sparkle:shortVersionString="9.0"/></item>)"
         R"(<item><enclosure url="https://e.com/E.zip" sparkle:os="macos" sparkle:version="850" sparkle:shortVersionString="8.5"/></item>)",
         "850", "8.5", std::nullopt, "8.0", "800", AppcastOffer{"8.5", "8.0"}},
        {"only another system's builds",
         R"(<item><enclosure sparkle:os="windows-x64" sparkle:version="900" sparkle:shortVersionString="9.0"/></item>)",
         std::nullopt, "", std::nullopt, "8.0", "800", std::nullopt},
        {"a newer system needed on top",
         "<item><sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion>"
         R"(<enclosure sparkle:version="41" sparkle:shortVersionString="4.1"/></item>)"
         "<item><sparkle:minimumSystemVersion>10.13</sparkle:minimumSystemVersion>"
         R"(<enclosure sparkle:version="40" sparkle:shortVersionString="4.0"/></item>)",
         "40", "4.0", std::nullopt, "3.9", "39", AppcastOffer{"4.0", "3.9"}},
        {"this system's own version is enough",
         "<item><sparkle:minimumSystemVersion>14.0</sparkle:minimumSystemVersion>"
         R"(<enclosure sparkle:version="41" sparkle:shortVersionString="4.1"/></item>)",
         "41", "4.1", std::nullopt, "4.0", "40", AppcastOffer{"4.1", "4.0"}},
        {"a bracketed build in the short version, no builds installed",
         "<item><sparkle:shortVersionString>5.2 (5200)</sparkle:shortVersionString></item>",
         std::nullopt, "5.2 (5200)", std::nullopt, "5.1", std::nullopt,
         AppcastOffer{"5.2 (5200)", "5.1"}},
        {"a critical update marked, phased rollout, informational fields",
         "<item><sparkle:version>12</sparkle:version><sparkle:shortVersionString>1.2</"
         "sparkle:shortVersionString><sparkle:criticalUpdate sparkle:version=\"10\"/>"
         "<sparkle:phasedRolloutInterval>86400</sparkle:phasedRolloutInterval>"
         R"(<enclosure url="https://e.com/E.zip" length="99" type="application/octet-stream"/></item>)",
         "12", "1.2", 99, "1.1", "11", AppcastOffer{"1.2", "1.1"}},
        {"an installed build above the feed's newest",
         R"(<item><enclosure sparkle:version="500" sparkle:shortVersionString="5.0"/></item>)",
         "500", "5.0", std::nullopt, "5.0", "501", std::nullopt},
        {"no installed build: the short versions decide",
         R"(<item><enclosure sparkle:version="500" sparkle:shortVersionString="5.0"/></item>)",
         "500", "5.0", std::nullopt, "4.9", std::nullopt, AppcastOffer{"5.0", "4.9"}},
        {"no build in the feed: the short versions decide",
         "<item><sparkle:shortVersionString>2.1</sparkle:shortVersionString></item>", std::nullopt,
         "2.1", std::nullopt, "2.0", "77", AppcastOffer{"2.1", "2.0"}},
        {"a release candidate by name above a stable channel item",
         "<item><sparkle:channel>Stable</sparkle:channel>"
         R"(<enclosure sparkle:version="31" sparkle:shortVersionString="3.1"/></item>)"
         R"(<item><enclosure sparkle:version="32" sparkle:shortVersionString="3.2 RC"/></item>)",
         "31", "3.1", std::nullopt, "3.0", "30", AppcastOffer{"3.1", "3.0"}},
        {"a delta's version outside its list is still no item's",
         "<item><sparkle:version>8</sparkle:version>"
         R"(<sparkle:deltas><enclosure sparkle:version="99" sparkle:deltaFrom="7" length="1"/></sparkle:deltas>)"
         "<sparkle:shortVersionString>0.8</sparkle:shortVersionString></item>",
         "8", "0.8", std::nullopt, "0.7", "7", AppcastOffer{"0.8", "0.7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto release = parseAppcast(feed(c.items));
        // The expected result is read from shown, so a new row that expects a release must fill in
        // that field.
        ASSERT_EQ(release.has_value(), !c.shown.empty());
        // Rows without a release end here, because there is nothing to hand to appcastOffer; their
        // offer column is not checked.
        if (!release)
            continue;
        EXPECT_EQ(release->buildVersion, c.build);
        EXPECT_EQ(release->shortVersionString, c.shown);
        EXPECT_EQ(release->updateSizeBytes, c.size);
        // Uses the release just parsed, not a hand-made one, so a wrong choice of item also
        // surfaces as a wrong offer.
        EXPECT_EQ(appcastOffer(*release, c.installedShort, c.installedBuild), c.offer);
    }
}

// The system a feed is read for decides which of its items count.
TEST(AppcastParserTest, TheSystemIsTheReadersOwn) {
    // Build 40 names no system and asks just for version 6.2, so it is open to both readers.
    // Builds 30 and 50 are each tied to one system.
    const std::string items =
        R"(<item><enclosure sparkle:os="linux" sparkle:version="30" sparkle:shortVersionString="3.0"/></item>)"
        "<item><sparkle:minimumSystemVersion>6.2</sparkle:minimumSystemVersion>"
        R"(<enclosure sparkle:version="40" sparkle:shortVersionString="4.0"/></item>)"
        R"(<item><enclosure sparkle:os="macos" sparkle:version="50" sparkle:shortVersionString="5.0"/></item>)";
    // 6.1 is below the required 6.2, which rules out build 40 and leaves 30. The text after the
    // kernel's version number must not upset the comparison.
    EXPECT_EQ(parseAppcast(feed(items), {"linux", "6.1.0-18-amd64"})->buildVersion, "30");
    // 6.2.0 satisfies a minimum of 6.2, so 40 is now allowed and beats 30.
    EXPECT_EQ(parseAppcast(feed(items), {"linux", "6.2.0"})->buildVersion, "40");
    // Version 14.0 satisfies the 6.2 minimum too, so 40 is a candidate here as well and loses to
    // 50 on its build.
    EXPECT_EQ(parseAppcast(feed(items), {"macos", "14.0"})->buildVersion, "50");
    // The pair matches the table above, where macos items are kept, a minimum of 14.0 is met and
    // one of 99.0 is not.
    EXPECT_EQ(AppcastSystem::applicationBundles(), (AppcastSystem{"macos", "14.0"}));
    // Holds on a Linux host, so this test depends on the platform it runs on.
    EXPECT_EQ(AppcastSystem::running().os, "linux");
}

// Follows one fetch that succeeds and two that do not, then looks at what was really sent. The 404
// yields no release because its body has no items.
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
    // A plain http address is turned down before the transport is asked, which is why three
    // fetches leave two recorded requests.
    EXPECT_FALSE(fetcher.fetchLatestRelease(webURL("http://e.com/appcast.xml")));
    const auto requests = transport->requests();
    // Must come before the indexing below, which would run past the end if nothing had been sent.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The header list is compared as a whole, so an added header fails this as surely as a changed
    // one.
    EXPECT_EQ(requests[0].headers,
              (platform::HttpHeaders{{"User-Agent", "Brivane/1.0 Sparkle/2.0"}}));
    EXPECT_EQ(requests[0].timeout, platform::Seconds(0.5));
}

// The transport's error has to end as an empty result, with no exception reaching the caller.
TEST(SparkleFeedFetcherTest, ATransportErrorGivesNoRelease) {
    auto transport = std::make_shared<ScriptedTransport>([](const platform::HttpRequest&) {
        ScriptedReply reply;
        reply.error = platform::HttpError{platform::HttpErrorCode::dataLengthExceedsMaximum, "cap"};
        return reply;
    });
    SparkleFeedFetcher fetcher{0.5, false, transport};
    EXPECT_FALSE(fetcher.fetchLatestRelease(webURL("https://e.com/appcast.xml")));
}

// fetchFeed gives the reason that fetchLatestRelease leaves out. The replies are chosen by path,
// so each row of the table reaches one kind of outcome.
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
            // A valid channel without items, which is reported differently from an error page.
            reply.body = feed("");
        } else if (path == "/windows-only.xml") {
            // Both items are read and then passed over, one for its system and one for its beta
            // channel. That has to stay distinct from a feed that lists nothing.
            reply.body =
                feed(R"(<item><enclosure sparkle:os="windows" sparkle:version="9"/></item>)"
                     "<item><sparkle:channel>beta</sparkle:channel><sparkle:version>8</"
                     "sparkle:version></item>");
        } else if (path == "/error-with-items.xml") {
            reply.status = 500;
            reply.body = feed("<item><sparkle:version>3.1</sparkle:version></item>");
        }
        return reply;
    });
    SparkleFeedFetcher fetcher{0.5, false, transport};
    // The messages are compared word for word, so a change of wording in the fetcher has to be
    // made here too. The refused row also shows that the transport's own text is appended after
    // the colon.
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
        // In these rows there is either a failure or a release. The feed checked after the loop is
        // the case with neither, so callers cannot take a missing release for a failure.
        EXPECT_EQ(fetch.latest.has_value(), !c.failure.has_value());
    }
    // Read whole, with items for no one here: nothing to update to, and nothing failed.
    const SparkleFeedFetch nothingHere =
        fetcher.fetchFeed(webURL("https://e.com/windows-only.xml"));
    EXPECT_EQ(nothingHere.failure, std::nullopt);
    EXPECT_EQ(nothingHere.latest, std::nullopt);
}

// Builds application bundles on disk for the validator, which looks at both the property list and
// the embedded framework. GoogleTest makes a new fixture for each test, so the directory and the
// counter start afresh.
class SparkleAppValidatorTest : public ::testing::Test {
  protected:
    // Writes a new bundle and returns a model that points at it. The counter is raised first,
    // giving App1.app, App2.app and so on, so repeated calls in one test do not overwrite each
    // other. An empty Sparkle.framework directory is enough for the validator to accept the
    // bundle.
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

// A feed may be given as a single text, a list or a dictionary, and it must be an https address.
// Anything else gives no manifest rather than a manifest without a feed.
TEST_F(SparkleAppValidatorTest, FeedKeysAndTheirForms) {
    using platform::PlistArray;
    using platform::PlistDictionary;
    using platform::PlistValue;
    struct Case {
        const char* name;
        PlistDictionary info;
        std::optional<std::string> feed;
    };
    // The upper-case scheme is accepted and comes back in lower case. The leading space is not
    // trimmed, so that text is refused, and a number in place of text is refused instead of being
    // converted.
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

// Starts from an accepted bundle and then breaks one condition at a time, so each refusal has a
// single cause.
TEST_F(SparkleAppValidatorTest, SettingsAndRefusals) {
    // "NO" is a text here, not a boolean, and does not switch automatic updates off; the setting
    // stays true until a real false replaces it below.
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

    // The feed key alone is not enough: without the framework directory there is no manifest.
    EXPECT_FALSE(SparkleAppValidator{}.manifest(bundle(info, false)));
    // The bundle on disk is still acceptable, so the refusal comes from the model's flag alone;
    // the restricted case below works the same way.
    ApplicationModel store = bundle(info);
    store.isFromAppStore = true;
    EXPECT_FALSE(SparkleAppValidator{}.manifest(store));
    ApplicationModel restricted = bundle(info);
    restricted.isRestricted = true;
    EXPECT_FALSE(SparkleAppValidator{}.manifest(restricted));
    ApplicationModel broken = bundle(info);
    std::filesystem::remove(broken.url.path() + "/Contents/Info.plist");
    // The write takes a path relative to the temporary directory, so the root and the slash after
    // it are cut off. This is the sixth bundle of the test, which leaves "App6.app" in front of
    // the rest. The new content stops inside a key and cannot be parsed, and the validator must
    // answer with no manifest.
    root.write(broken.url.path().substr(root.path().size() + 1) + "/Contents/Info.plist",
               "<plist><dict><key>");
    EXPECT_FALSE(SparkleAppValidator{}.manifest(broken));
}

}  // namespace
}  // namespace brivane
