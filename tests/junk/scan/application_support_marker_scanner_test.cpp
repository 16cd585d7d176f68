/*
 * Checks a scan of Application Support that reports cache folders recognised by marker names, and
 * generic cache folders only where a marker lies beside them. It also covers linked roots,
 * cancellation, and how an owner's display name is derived from a path and an alias table. Trees
 * are built in the fixture's home before scan() reads them.
 */
#include "junk/scan/application_support_marker_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "junk/scan/cache_owner_name.h"
#include "junk/scan/junk_scan_fixture.h"
#include "platform/core/bundle.h"
#include "scan/cancellation_error.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::itemPaths;

class MarkerScannerTest : public testing::JunkScanTest {
  protected:
    MarkerScannerTest() : knowledgeBase(platform::Bundle::main()) {}

    // Builds a new scanner on each call, so it works on the tree and knowledge base as they stand
    // at that moment.
    std::vector<ScanItem> scan() {
        return ApplicationSupportMarkerScanner(platform::FileURL(homePath(kSupport), true), adapter,
                                               knowledgeBase)
            .scan("User Cache Files", {});
    }
    // Puts a 4096-byte file in the folder, because an empty one is not reported, as the empty
    // ShaderCache below shows.
    void fill(std::string_view relative) {
        homeTree.file(std::string(kSupport) + "/" + std::string(relative) + "/data").size(4096);
    }

    static constexpr std::string_view kSupport = "Library/Application Support";
    KnowledgeBase knowledgeBase;
};

TEST_F(MarkerScannerTest, FindsMarkersAndGenericCachesOnlyBesideAMarker) {
    fill("App10/GPUCache");
    // Counts only because GPUCache lies beside it; Plain has the same kind of folder without a
    // marker and yields nothing.
    fill("App10/Cache");
    fill("App2/DawnBlobCACHE");
    fill("App2/Crashpad/completed");
    fill("App2/Service Worker/CacheStorage");
    fill("Plain/Cache");
    fill("Plain/CachedData");
    // Letter case matters here: dawnCache and gpucache are not markers, although DawnBlobCACHE
    // above is accepted.
    fill("Wrong/dawnCache");
    fill("Wrong/gpucache");
    homeTree.folder(std::string(kSupport) + "/App10/ShaderCache");  // empty
    fill(".Hidden/GPUCache");
    fill("Linked/Crashpad-real/completed");
    // Links are not followed at any of three levels: a marker's parent folder, a whole application
    // folder, and the marker itself. Target is therefore listed once, under its own path.
    homeTree.symlink(std::string(kSupport) + "/Linked/Crashpad",
                     homePath(std::string(kSupport) + "/Linked/Crashpad-real"));
    fill("Target/GPUCache");
    homeTree.symlink(std::string(kSupport) + "/LinkedApp",
                     homePath(std::string(kSupport) + "/Target"));
    homeTree.symlink(std::string(kSupport) + "/Wrong/Code Cache",
                     homePath(std::string(kSupport) + "/Target/GPUCache"));

    const auto items = scan();

    const std::string s = homePath(kSupport) + "/";
    // Digits in names sort by value, so App2 comes before App10, which a plain character
    // comparison would reverse.
    EXPECT_THAT(itemPaths(items),
                ElementsAre(s + "App2/Crashpad/completed", s + "App2/DawnBlobCACHE",
                            s + "App2/Service Worker/CacheStorage", s + "App10/Cache",
                            s + "App10/GPUCache", s + "Target/GPUCache"));
    // A marker nested one level down takes its display name from both folder names, while a direct
    // one such as Cache uses its own.
    EXPECT_EQ(items[0].displayName, "Crashpad Completed");
    EXPECT_EQ(items[2].displayName, "Service Worker CacheStorage");
    EXPECT_EQ(items[3].displayName, "Cache");
    EXPECT_EQ(items[3].subCategory, "App10");
    EXPECT_EQ(items[3].containerURL->path(), s + "App10");
    EXPECT_EQ(items[3].category, "User Cache Files");
    EXPECT_EQ(items[3].classification->reason, RemovalReason::applicationSupportMarker);
}

TEST_F(MarkerScannerTest, ARootThatIsALinkGivesNothingAndCancellationThrows) {
    fill("App/GPUCache");
    // The link leads to a folder with a valid marker, so the empty result comes from the root
    // being a link and not from a lack of content.
    homeTree.symlink("Support-link", homePath(kSupport));
    EXPECT_THAT(ApplicationSupportMarkerScanner(platform::FileURL(homePath("Support-link"), true),
                                                adapter, knowledgeBase)
                    .scan("c", {}),
                IsEmpty());

    auto token = ScanCancellationToken::make();
    token->cancel();
    // Installed after the link check because it stays in force until the test ends. The token is
    // already cancelled, so scan() throws and returns no partial list.
    const ScopedScanCancellationToken installed(token);
    EXPECT_THROW(scan(), CancellationError);
}

TEST_F(MarkerScannerTest, OwnerNamesComeFromThePathAndTheAliases) {
    // The container name in the first check ends with both the first and the second key, and the
    // full key wins, giving "Slack". The group container ends only with the shorter key and gives
    // "Short".
    knowledgeBase.appCacheOwnerAliases = {{"com.tinyspeck.slackmacgap", "Slack"},
                                          {"slackmacgap", "Short"},
                                          {"code", "Visual Studio Code"}};
    const auto owner = [&](const std::string& path) {
        return ownerDisplayName(platform::FileURL(path), std::nullopt, knowledgeBase);
    };
    EXPECT_EQ(owner("/h/Library/Containers/com.tinyspeck.slackmacgap/Data/Library/Caches"),
              "Slack");
    EXPECT_EQ(owner("/h/Library/Group Containers/group.x.slackmacgap/Library/Caches"), "Short");
    // The folder "Code" matches the key "code", so case is ignored when looking up an alias.
    EXPECT_EQ(owner("/h/Library/Application Support/Code/GPUCache"), "Visual Studio Code");
    // No alias fits, so the folder below Library/Caches is the name, with its case kept; the
    // trailing Caches is not used.
    EXPECT_EQ(owner("/h/Library/Caches/com.example.App/Caches"), "com.example.App");
    EXPECT_EQ(owner("/h/Library/Caches/codec"),
              "codec");  // contains a key but does not end with it
    // A name passed in by the caller is returned as it is.
    EXPECT_EQ(ownerDisplayName(platform::FileURL("/x"), std::string("Given"), knowledgeBase),
              "Given");
}

}  // namespace
}  // namespace brivane
