/*
 * Pins down two separate judgements about cache paths: whether a cache rule may name a path, and
 * whether a path counts as a cache location. The first is a predicate fed with a table of near
 * misses, beside a narrower check for the Dropbox cache; both run under a scoped home. The second
 * is a list of compiled patterns, tried on literal paths that need no home. A path can be a
 * location and still be refused as a rule.
 */
#include "scan/app_cache_rule_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace brivane {
namespace {

TEST(AppCacheRulePaths, EveryCacheLocationPatternCompiles) {
    for (const std::string& text : cacheLocationRegexTexts()) {
        EXPECT_TRUE(platform::Regex::compile(text).isValid()) << text;
    }
    // Compiling drops invalid texts, so a broken pattern would otherwise just shorten the list;
    // adding or removing a pattern means changing this number too.
    EXPECT_EQ(cacheLocationRegexes().size(), 15u);
    // The middle text has an unclosed group and is left out without failing its neighbours: three
    // texts in, two patterns out.
    const auto compiled = compileCacheLocationRegexes({"^/a$", "(?<", "^/b$"});
    // Fatal, since the next line reads index 1.
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_FALSE(compiled[1].matches("/B"));  // case-sensitive
}

TEST(AppCacheRulePaths, AllowedShapes) {
    testing::ScopedHome home;
    struct Case {
        std::string path;
        bool allowed;
    };
    // Dot segments are resolved before judging: "~/Library/Caches/../Logs/x" counts as
    // "~/Library/Logs/x" and is refused, while "~/Library/Logs/../Caches/x" counts as
    // "~/Library/Caches/x" and passes. A protected part such as "Cookies" or "Local Storage"
    // outweighs a "Cache" below it.
    const Case cases[] = {
        {"~/Library/Application Support/Spotify/PersistentCache/Storage", true},
        {"~/Library/Caches", false},
        {"~/Library/Caches/com.example", true},
        {"/Library/Caches/com.example", true},
        {"~/Library/Containers/com.tencent.QQMusicMac/Data/Library/Application "
         "Support/QQMusicMac/iMusic",
         true},
        {"~/Library/Containers/com.tencent.QQMusicMac/Data/Library/Application "
         "Support/QQMusicMac/Music",
         false},
        {"~/Library/Containers/com.tencent.tenvideo/Data/Library/Application "
         "Support/Download/video",
         true},
        {"~/Library/Application Support/WeType/Kingfisher.ImageCache.WeType", true},
        {"~/Library/Application Support/Adobe/Common/Media Cache Files", true},
        {"~/Library/Application Support/Adobe/Common/Media Cache", false},
        {"~/.dropbox/cache", true},
        {"~/.dropbox/cache/x", true},
        {"~/.dropbox/instance1", false},
        {"~/Library/Application Support/Chrome/Local Storage/Cache", false},
        {"~/Library/Application Support/Slack/Cookies/Cache", false},
        {"~/Library/Application Support/Code/User/settings.json", false},
        {"~/Library/Application Support/Code/Cache/settings.json", false},
        {"~/Library/Application Support/Slack/Crashpad/completed", true},
        {"~/Library/Application Support/Slack/CRASHPAD/Completed", true},
        {"~/Library/Application Support/Slack/Crashpad/reports", false},
        {"~/Library/Application Support/Slack/Crashpad", false},
        {"~/Library/Application Support/Chrome/Default/DawnWebGPUCache", true},
        {"~/Library/Application Support/Chrome/Default/DawnSomethingCache2", true},
        {"~/Library/Application Support/Chrome", false},
        {"~/Library/Application Support/Chrome/Default", false},
        {"~/Library/Containers/com.a/Data/Library/Caches", true},
        {"~/Library/Containers/com.a/Data/Library/Preferences", false},
        {"~/Library/Containers/com.a/Data/Library", false},
        {"~/Library/Containers/com.a/Data/Caches/x", false},
        {"~/Library/Group Containers/group.a/Library/Caches", true},
        {"~/Library/Group Containers/group.a/Library/Application Support/App/GPUCache", true},
        {"~/Library/Group Containers/group.a/Caches/x", false},
        {"~/Library/Logs/com.example", false},
        {"~/Library", false},
        {"~/Library/Caches/../Logs/x", false},
        {"~/Library/Logs/../Caches/x", true},
        {"~/Library/library/Caches/x", false},
        {"~/Library/Caches/JetBrains/*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedCacheRulePath(c.path), c.allowed) << c.path;
}

TEST(AppCacheRulePaths, DropboxCacheIsMatchedOnStandardisedPaths) {
    testing::ScopedHome home;
    EXPECT_TRUE(isDropboxCachePath(home.path() + "/.dropbox/cache"));
    // The "." segment and the trailing slash drop out first, leaving the same path as above.
    EXPECT_TRUE(isDropboxCachePath(home.path() + "/.dropbox/./cache/"));
    // The folder name must match whole; a shared prefix is not enough.
    EXPECT_FALSE(isDropboxCachePath(home.path() + "/.dropbox/cache2"));
    EXPECT_FALSE(isDropboxCachePath("/elsewhere/.dropbox/cache"));
}

TEST(AppCacheRulePaths, CacheLocationsIncludeTheCrashpadReportsFolder) {
    const auto isCacheLocation = [](const std::string& path) {
        for (const auto& regex : cacheLocationRegexes()) {
            if (regex.search(path))
                return true;
        }
        return false;
    };
    // The table in AllowedShapes refuses this folder as a rule path, yet it is still a cache
    // location.
    EXPECT_TRUE(isCacheLocation("/Users/a/Library/Application Support/Slack/Crashpad/reports"));
    EXPECT_TRUE(isCacheLocation("/Users/a/Library/Caches"));
    EXPECT_TRUE(
        isCacheLocation("/Users/a/Library/Containers/com.a/Data/Library/HTTPStorages/com.a"));
    // Only an entry below this folder matches, such as "com.a" above, not the folder itself.
    EXPECT_FALSE(isCacheLocation("/Users/a/Library/Containers/com.a/Data/Library/HTTPStorages"));
    EXPECT_FALSE(isCacheLocation("/Users/a/Library/caches/x"));
    EXPECT_FALSE(isCacheLocation("/Users/a/Library/Application Support/Slack/Local Storage"));
}

}  // namespace
}  // namespace brivane
