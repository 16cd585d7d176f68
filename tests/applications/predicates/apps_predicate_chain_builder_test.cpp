/*
 * Runs paths through the predicate chain that decides what an applications scan may keep. Links
 * are asked in order: a reject ends the walk, while a soft reject is noted and the walk goes on.
 * Each link counts its answers in statistics shared by the chain, so the tests check both the
 * verdict for a path and how many paths got as far as each link. The chain is built from two
 * applications that share one group container, under a temporary home and system root.
 */
#include "applications/predicates/apps_predicate_chain_builder.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_dir.h"

namespace brivane {
namespace {

// The outcome of one walk. Soft rejects alone leave firstReject empty, so such a path still counts
// as kept.
struct Verdict {
    std::string firstReject;  // empty: kept
    std::vector<std::string> softRejects;
    bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& verdict) {
    out << (verdict.firstReject.empty() ? "kept" : "rejected by " + verdict.firstReject);
    for (const std::string& soft : verdict.softRejects)
        out << " soft:" << soft;
    return out;
}

// As the applications scan asks: link by link, stopping at the first reject.
Verdict ask(const AppsPredicateChain& chain, const std::string& path) {
    ScanItem item;
    item.url = platform::FileURL(path);
    Verdict verdict;
    for (const auto& link : chain.links) {
        // The cast is unchecked: each link of the built chain must be a LoggingPredicate, or
        // reading its name is undefined.
        const auto& logging = static_cast<const LoggingPredicate&>(*link);
        const PredicateResult result = link->evaluate(item);
        if (result == PredicateResult::reject) {
            verdict.firstReject = logging.name;
            // Later links must not see a rejected path, or the counts in the summary below would
            // no longer add up.
            break;
        }
        if (result == PredicateResult::softReject)
            verdict.softRejects.push_back(logging.name);
    }
    return verdict;
}

class AppsPredicateChainTest : public ::testing::Test {
  protected:
    // "group.shared" belongs to both applications and "group.own" to one, which is the difference
    // the appGroup link acts on.
    AppsPredicateChain build() const {
        ApplicationModel one;
        one.bundleID = "com.example.one";
        one.securityApplicationGroupIdentifiers = {"group.shared", "group.own"};
        ApplicationModel two;
        two.bundleID = "com.example.two";
        two.securityApplicationGroupIdentifiers = {"group.shared"};
        return buildAppsPredicateChain({one, two});
    }

    testing::ScopedSystemRoot root_;
    testing::ScopedHome home_;
};

TEST_F(AppsPredicateChainTest, FirstRejectingLinkAndSoftRejects) {
    const AppsPredicateChain chain = build();
    const std::string r = root_.path();
    const std::string h = home_.path();
    const Verdict kept{};
    const Verdict system{"system", {}};
    const Verdict self{"selfProtect", {}};
    const Verdict kb{"kb", {}};
    const Verdict process{"activeProc", {}};
    // A container is soft-rejected when several applications claim it or when none does; with
    // exactly one owner it is kept.
    const Verdict shared{"", {"appGroup"}};
    // Near misses mark the edges: the installer extension ".DMG" in Downloads is matched without
    // regard to case, and "Brivane.appX" is not taken for "Brivane.app".
    const struct {
        std::string path;
        Verdict verdict;
    } cases[] = {
        {r + "/System/Library/Caches/x", system},
        {r + "/System", system},
        {r + "/usr/local/x", system},
        {r + "/private/var/db/x", system},
        {r + "/var/db/receipts/x.bom", system},
        {r + "/var/folders/zz/x", system},
        {h + "/Documents/a.txt", system},
        {h + "/Documents", system},
        {h + "/Downloads", system},
        {h + "/Downloads/notes.txt", system},
        {h + "/Downloads/Foo.DMG", kept},
        {h + "/Library/Keychains/login.keychain-db", system},
        {r + "/Applications/Brivane.app/Contents/Info.plist", self},
        {r + "/Applications/Brivane.app", self},
        {r + "/Applications/Brivane.appX", kept},
        {h + "/Library/Caches/com.brivane.mac", self},
        {h + "/Library/Preferences/com.brivane.other.plist", self},
        {h + "/elsewhere/com.brivane", self},
        {h + "/Library/Preferences/com.tarnwick.cleaner.plist", self},
        // The name without its extension is "com.tarnwick": no marker.
        {h + "/Library/Caches/com.tarnwick.cleaner", kept},
        {h + "/Library/Caches/x/.DS_Store", kb},
        {h + "/Library/Caches/Parallels", kb},
        {h + "/Library/Caches/com.apple.finder", process},
        {h + "/Library/Group Containers/group.shared/x", shared},
        {h + "/Library/Group Containers/group.unknown", shared},
        {h + "/Library/Group Containers/group.own/x", kept},
        {h + "/Library/Group Containers", kept},
        {h + "/Library/Caches/com.example.one", kept},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(chain, c.path), c.verdict) << c.path;
    // Here a, r and s count accepts, rejects and soft rejects. All 28 paths reach system, which
    // rejects 11 and passes 17; selfProtect rejects 6 and passes 11, kb rejects 2 and passes 9,
    // activeProc rejects 1, and of the last 8 appGroup accepts 6 and soft-rejects 2.
    EXPECT_EQ(chain.stats->drainSummary(),
              "system[a=17 r=11 s=0] selfProtect[a=11 r=6 s=0] kb[a=9 r=2 s=0] "
              "activeProc[a=8 r=1 s=0] appGroup[a=6 r=0 s=2]");
    // Draining also resets the counters, so a second call finds nothing.
    EXPECT_EQ(chain.stats->drainSummary(), "(no evaluations)");
}

TEST_F(AppsPredicateChainTest, SystemPathsCompareBelowTheRootAndNotOutsideIt) {
    // The first argument lists exceptions: this path is accepted although its neighbour under
    // "/usr/local" is rejected.
    const SystemComponentPredicate predicate({root_.path() + "/usr/local/allowed"}, home_.path());
    EXPECT_EQ(predicate.evaluate(platform::FileURL(root_.path() + "/usr/local/allowed")),
              PredicateResult::accept);
    EXPECT_EQ(predicate.evaluate(platform::FileURL(root_.path() + "/usr/local/other")),
              PredicateResult::reject);
    EXPECT_EQ(predicate.evaluate(platform::FileURL("/tmp/not-below-the-root/usr/x")),
              PredicateResult::accept);
    // The list sizes are fixed on purpose of comparison, so adding or dropping an entry must be
    // matched here.
    EXPECT_EQ(SystemComponentPredicate::systemPrefixes().size(), 23u);
    EXPECT_EQ(SystemComponentPredicate::personalFolders().size(), 13u);
    EXPECT_EQ(SelfProtectionPredicate::defaultBlockedPrefixes().size(), 15u);
}

TEST_F(AppsPredicateChainTest, CountsFromManyThreadsAddUp) {
    const AppsPredicateChain chain = build();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share one chain by reference and must be joined before the summary is
        // drained, or late counts would be missing.
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                ask(chain, home_.path() + "/Library/Caches/com.example.one");
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Equal reject counts come in no particular order.
    const std::string summary = chain.stats->drainSummary();
    // Four threads with 250 walks each make 1000, and the path passes all five links, so each
    // shows the full number.
    for (const char* name : {"system", "selfProtect", "kb", "activeProc", "appGroup"})
        EXPECT_NE(summary.find(std::string(name) + "[a=1000 r=0 s=0]"), std::string::npos)
            << summary;
}

}  // namespace
}  // namespace brivane
