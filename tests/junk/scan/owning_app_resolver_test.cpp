/*
 * Checks how a path is traced to the bundle identifiers of the apps that own it. The entries are
 * built once from a knowledge base with three rules, and the owners lambda then looks up one path
 * after another in them. The home is replaced first, so that rules starting with ~ and the paths
 * asked about mean the same folder.
 */
#include "junk/scan/owning_app_resolver.h"

#include <gtest/gtest.h>

#include "platform/core/bundle.h"
#include "scan/knowledge_base.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Owners = std::set<std::string>;

TEST(OwningAppResolver, MatchesAtComponentBoundariesInEitherDirection) {
    testing::ScopedHome home;
    testing::TempDir empty;
    KnowledgeBase kb{platform::Bundle(empty.path())};
    // NoID has no bundle identifier, so it yields no entry.
    kb.appCacheRules = {
        {"Tool", std::nullopt, "/var/tool/cache", std::string("com.example.tool"), true},
        {"NoID", std::nullopt, "~/Library/Caches/noid", std::nullopt, true},
        {"Glob", std::nullopt, "~/Library/Caches/g*", std::string("com.example.g"), true}};
    const auto entries = OwningAppResolver::buildEntries(kb);
    ASSERT_EQ(entries.size(), 18u);  // 16 browser paths and two rules with identifiers
    const auto owners = [&](const std::string& path) {
        return OwningAppResolver::owningBundleIDs(path, entries);
    };
    const std::string caches = home.path() + "/Library/Caches";
    EXPECT_EQ(owners(caches + "/com.apple.Safari/WebKitCache/x"), Owners{"com.apple.Safari"});
    // The name goes on past com.apple.Safari within the same component, so it is no match.
    EXPECT_EQ(owners(caches + "/com.apple.SafariTechnologyPreview"), Owners{});
    EXPECT_EQ(owners(home.path() + "/library/caches/google/chrome"), Owners{"com.google.Chrome"});
    // A parent folder has the owners of what lies below it. Presence is checked rather than
    // equality, since the Glob rule's owner is in this set too.
    const Owners all = owners(caches);
    for (const char* id : {"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox",
                           "com.microsoft.edgemac", "company.thebrowser.Browser"}) {
        EXPECT_TRUE(all.contains(id)) << id;
    }
    EXPECT_EQ(owners("/private/var/tool/cache/x"), Owners{"com.example.tool"});
    EXPECT_EQ(owners("/var/tool"), Owners{"com.example.tool"});
    EXPECT_EQ(owners(caches + "/noid"), Owners{});
    EXPECT_EQ(owners(caches + "/g*/x"), Owners{"com.example.g"});
    EXPECT_EQ(owners(caches + "/gx"), Owners{});
    EXPECT_EQ(owners(""), Owners{});
    EXPECT_EQ(owners("/elsewhere"), Owners{});
}

}  // namespace
}  // namespace brivane
