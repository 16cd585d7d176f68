/*
 * Pins down how web addresses are parsed, compared, split into path components and extended with
 * paths and query items. Parsing gives an optional, so bad text yields no value, and the appending
 * calls return a new address and leave their base as it was.
 */
#include "platform/net/web_url.h"

#include <gtest/gtest.h>

namespace brivane::platform {
namespace {

TEST(WebURLTest, ParsesOnlyAbsoluteAddresses) {
    struct Case {
        const char* text;
        bool parses;
        const char* scheme;
    };
    // Relative paths, bare words and empty text have no scheme to stand on. A space is refused
    // both in front and inside the host; it is not trimmed or encoded.
    const Case cases[] = {
        {"https://example.com/feed.xml", true, "https"},
        {"HTTPS://Example.com/feed.xml", true, "https"},
        {"http://example.com/", true, "http"},
        {"/client/latest/Zoom.pkg", false, ""},
        {"latest", false, ""},
        {"", false, ""},
        {" https://example.com/", false, ""},
        {"https://exa mple.com/", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = WebURL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.parses);
        if (url) {
            EXPECT_EQ(url->scheme(), c.scheme);
        }
    }
}

TEST(WebURLTest, UpperCaseSchemeAndHostCompareEqualToLowerCase) {
    // The path is the same on both sides, so this speaks for scheme and host alone.
    EXPECT_EQ(WebURL::parse("HTTPS://EXAMPLE.com/a"), WebURL::parse("https://example.com/a"));
    EXPECT_TRUE(WebURL::parse("HTTPS://example.com/a")->isHTTPS());
}

TEST(WebURLTest, PathComponentsStartWithTheRootAndAreDecoded) {
    const auto url = WebURL::parse("https://zoom.example/client/6.1.0.12345/Zoom%20X.pkg?x=1");
    ASSERT_TRUE(url);
    // The root counts as a component of its own, %20 comes back as a space and the query is left
    // out. An address without a path still gives the root.
    EXPECT_EQ(url->pathComponents(),
              (std::vector<std::string>{"/", "client", "6.1.0.12345", "Zoom X.pkg"}));
    EXPECT_EQ(WebURL::parse("https://zoom.example")->pathComponents(),
              std::vector<std::string>{"/"});
}

TEST(WebURLTest, QueryItemsKeepTheirOrderAndAreEncoded) {
    const auto base = WebURL::parse("https://dash.example/fetch_releases");
    // The last value holds the characters that would break a query apart: unencoded, "a&b=c d"
    // would read as two items.
    const auto url = base->appendingQueryItems(
        {{"channel", "Stable"}, {"platform", "Mac"}, {"num", "1"}, {"q", "a&b=c d"}});
    ASSERT_TRUE(url);
    EXPECT_EQ(
        url->absoluteString(),
        "https://dash.example/fetch_releases?channel=Stable&platform=Mac&num=1&q=a%26b%3dc%20d");
}

TEST(WebURLTest, AppendingPathJoinsWithOneSlash) {
    const auto base = WebURL::parse("https://api.example/");
    // The base ends in a slash and the path begins with one, yet one remains. The slash inside
    // "w/n" is encoded beforehand so that it stays within its segment, and appending must not
    // encode the percent sign again.
    const auto url =
        base->appendingPath("/repos/" + percentEncodedPathSegment("o w/n") + "/r/releases/latest");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://api.example/repos/o%20w%2fn/r/releases/latest");
    EXPECT_EQ(WebURL::parse("https://api.example/v3")->appendingPath("/x")->path(), "/v3/x");
}

}  // namespace
}  // namespace brivane::platform
